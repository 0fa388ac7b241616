// The categories screen: the tree, one category's texts, and the previews
// of tree, texts and image edits.

#include "categories/categories.hpp"
#include "command.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_category_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state) { return categories::categories_list(state.current); }>(
      "categories_list", Runs::Task));
  out.push_back(command<[](State& state, std::uint64_t id) {
    return categories::category_texts(state.current, id);
  }>("category_texts", Runs::Task, "id"));
  out.push_back(command<[](State& state, categories::CategoryEdit edit) {
    return categories::category_edit_preview(*state.host, state.current, state.category_stamps, edit);
  }>("category_edit_preview", Runs::Task, "edit"));
  out.push_back(command<[](State& state, std::uint64_t id, categories::TextsByLanguage texts) {
    return categories::category_texts_preview(*state.host, state.current, id, texts);
  }>("category_texts_preview", Runs::Task, "id", "texts"));
  out.push_back(command<[](State& state, std::uint64_t id, std::optional<std::string> data) {
    return categories::category_image_preview(*state.host, state.current, id, data);
  }>("category_image_preview", Runs::Task, "id", "data"));
}
// clang-format on

}  // namespace tavo_app_lib
