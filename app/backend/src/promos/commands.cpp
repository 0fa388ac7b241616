// Promotions: specific prices and campaigns, their plans, and cart rules.

#include "command.hpp"
#include "promos/promos.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_promo_commands(std::vector<Command>& out) {
  // The lambda is a template argument, so it can't capture anything: whatever a command needs
  // comes through State or its named arguments.
  out.push_back(
      command<[](State& state) { return promos::promos_overview(state.current); }>("promos_overview", Runs::Task));
  // The trailing names pair by position with the parameters after State: "ids" with ids, "op" with
  // op. Reordering one list means reordering the other.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, tavo_core::promo::PromoOp op) {
    return promos::promo_preview(*state.host, state.current, ids, op);
  }>("promo_preview", Runs::Task, "ids", "op"));
  out.push_back(command<[](State& state, std::string label) { return promos::campaign_prices(state.current, label); }>(
      "campaign_prices", Runs::Task, "label"));
  // Previews also take the host, whose clock goes into their plan; the plain reads need only
  // state.current.
  out.push_back(command<[](State& state, std::string label) {
    return promos::campaign_delete_preview(*state.host, state.current, label);
  }>("campaign_delete_preview", Runs::Task, "label"));
  out.push_back(command<[](State& state, std::string label, std::string from, std::string to) {
    return promos::campaign_dates_preview(*state.host, state.current, label, from, to);
  }>("campaign_dates_preview", Runs::Task, "label", "from", "to"));
  // The argument name is camelCase, "newLabel", though the parameter is new_label.
  out.push_back(command<[](State& state, std::string label, std::string new_label, std::string from, std::string to) {
    return promos::campaign_duplicate_preview(*state.host, state.current, label, new_label, from, to);
  }>("campaign_duplicate_preview", Runs::Task, "label", "newLabel", "from", "to"));
  // Without an id the empty optional is passed on, the same request the purge preview makes for
  // the whole list.
  out.push_back(
      command<[](State& state, std::optional<std::uint64_t> id) { return promos::cart_rules(state.current, id); }>(
          "cart_rules", Runs::Task, "id"));
  // The caller supplies the local time; the host's clock isn't used to decide which codes have
  // expired.
  out.push_back(command<[](State& state, std::string now_local) {
    return promos::cart_rules_purge_preview(*state.host, state.current, now_local);
  }>("cart_rules_purge_preview", Runs::Task, "nowLocal"));
}
// clang-format on

}  // namespace tavo_app_lib
