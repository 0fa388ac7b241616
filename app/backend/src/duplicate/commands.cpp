// Product duplication and image copy previews.

#include "command.hpp"
#include "duplicate/duplicate.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_duplicate_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::string name_suffix,
                           std::string reference_suffix, bool images) {
    return duplicate::products_duplicate_preview(*state.host, state.current, ids, name_suffix, reference_suffix,
                                                 images);
  }>("products_duplicate_preview", Runs::Task, "ids", "nameSuffix", "referenceSuffix", "images"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::uint64_t source) {
    return duplicate::products_copy_images_preview(*state.host, state.current, ids, source);
  }>("products_copy_images_preview", Runs::Task, "ids", "source"));
}
// clang-format on

}  // namespace tavo_app_lib
