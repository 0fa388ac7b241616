// The catalog grid: pages, positions, selections and the category tree.

#include "command.hpp"
#include "grid/grid.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_grid_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, tavo_store::GridQuery query) {
    return catalog::catalog_query(state.current, query);
  }>("catalog_query", Runs::Task, "query"));
  out.push_back(command<[](State& state, tavo_store::GridQuery query, std::vector<std::uint64_t> ids) {
    return bulk::catalog_positions(state.current, query, ids);
  }>("catalog_positions", Runs::Task, "query", "ids"));
  out.push_back(command<[](State& state, tavo_store::GridQuery query, args::Ranges ranges,
                           std::vector<std::uint64_t> hidden) {
    return bulk::catalog_selection(state.current, query, ranges, std::move(hidden));
  }>("catalog_selection", Runs::Task, "query", "ranges", "hidden"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids) {
    return bulk::category_tree(state.current, ids);
  }>("category_tree", Runs::Task, "ids"));
}
// clang-format on

}  // namespace tavo_app_lib
