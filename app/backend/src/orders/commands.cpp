// Orders: lists, details and lines, the sales synchronisation, state and
// tracking plans, preparation locks and the shop's PDFs.

#include "command.hpp"
#include "orders/orders.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_order_commands(std::vector<Command>& out) {
  // Registers the order commands by name. Each lambda takes the shared State, then the page's
  // arguments, and hands them to one function of the orders namespace; the names after Runs::Task
  // stand in the same order as the lambda's parameters.
  out.push_back(command<[](State& state, std::optional<std::string> since) {
    return orders::orders_list(state.current, since);
  }>("orders_list", Runs::Task, "since"));
  out.push_back(command<[](State& state) { return orders::orders_list_live(state.current); }>("orders_list_live",
                                                                                              Runs::Task));
  out.push_back(command<[](State& state, std::uint64_t id) { return orders::order_detail(state.current, id); }>(
      "order_detail", Runs::Task, "id"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids) {
    return orders::order_lines(state.current, ids);
  }>("order_lines", Runs::Task, "ids"));
  // Commands that need the clock, folders or other services of the application also pass
  // *state.host; the plain reads do without it.
  out.push_back(command<[](State& state, bool full) { return orders::sales_sync(*state.host, state.current, full); }>(
      "sales_sync", Runs::Task, "full"));
  // `email` and `skip_shipped` are both bool, so swapping them or their names would still compile.
  // The page's names are in camel case, such as "stateId" for state_id.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::uint64_t state_id, bool email,
                           bool skip_shipped) {
    return orders::orders_state_preview(*state.host, state.current, ids, state_id, email, skip_shipped);
  }>("orders_state_preview", Runs::Task, "ids", "stateId", "email", "skipShipped"));
  // Here `ship_state` is optional: without it the plan holds tracking numbers only.
  out.push_back(command<[](State& state, std::string text, std::optional<std::uint64_t> ship_state, bool email,
                           bool overwrite) {
    return orders::orders_tracking_preview(*state.host, state.current, text, ship_state, email, overwrite);
  }>("orders_tracking_preview", Runs::Task, "text", "shipState", "email", "overwrite"));
  out.push_back(command<[](State& state, std::uint64_t id, std::string tracking) {
    return orders::order_tracking_plan(*state.host, state.current, id, tracking);
  }>("order_tracking_plan", Runs::Task, "id", "tracking"));
  // No host is passed, since locks are set at once and no plan needs a time for its id.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::string op) {
    return orders::orders_lock(state.current, ids, op);
  }>("orders_lock", Runs::Task, "ids", "op"));
  // `from` and `to` count only as a pair; with one of them missing, orders_pdf sets no period.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::string kind, std::string mode,
                           std::optional<std::string> from, std::optional<std::string> to) {
    return orders::orders_pdf(*state.host, state.current, ids, kind, mode, from, to);
  }>("orders_pdf", Runs::Task, "ids", "kind", "mode", "from", "to"));
}
// clang-format on

}  // namespace tavo_app_lib
