// Product texts: languages, one product's texts, and the bulk preview.

#include "command.hpp"
#include "texts/texts.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_text_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) { return texts::texts_languages(state.current); }>("texts_languages",
                                                                                           Runs::Task));
  out.push_back(command<[](State& state, std::uint64_t id) {
    return texts::product_texts(state.current, id);
  }>("product_texts", Runs::Task, "id"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, tavo_core::texts::TextOp op) {
    return texts::texts_preview(*state.host, state.current, ids, op);
  }>("texts_preview", Runs::Task, "ids", "op"));
}
// clang-format on

}  // namespace tavo_app_lib
