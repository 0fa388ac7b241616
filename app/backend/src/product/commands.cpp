// The product card's read, the extra fields and the cell edits.

#include "command.hpp"
#include "product/cells.hpp"
#include "product/extra.hpp"
#include "product/product.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_product_commands(std::vector<Command>& out) {
  out.push_back(
      command<[](State& state, std::uint64_t id) { return product::product_detail(state.current, state.journal, id); }>(
          "product_detail", Runs::Task, "id"));
  out.push_back(command<[](State& state) { return extra::extra_fields(state.current); }>("extra_fields", Runs::Task));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::string field, std::string value,
                           bool only_if_empty) {
    return extra::extra_preview(*state.host, state.current, ids, field, value, only_if_empty);
  }>("extra_preview", Runs::Task, "ids", "field", "value", "onlyIfEmpty"));
  out.push_back(command<[](State& state, std::vector<cells::CellEdit> edits) {
    return cells::cells_preview(*state.host, state.current, edits);
  }>("cells_preview", Runs::Task, "edits"));
}
// clang-format on

}  // namespace tavo_app_lib
