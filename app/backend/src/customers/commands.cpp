// Customers and customer groups: the list, one customer, a product's
// buyers, and the membership, newsletter and group plans.

#include "command.hpp"
#include "customers/customers.hpp"
#include "customers/groups.hpp"
#include "orders/orders.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_customer_commands(std::vector<Command>& out) {
  // No keys follow Runs::Task because the body takes nothing after State&.
  out.push_back(
      command<[](State& state) { return customers::customers_list(state.current); }>("customers_list", Runs::Task));
  out.push_back(command<[](State& state, std::uint64_t id) { return orders::customer_detail(state.current, id); }>(
      "customer_detail", Runs::Task, "id"));
  // Keys pair with the parameters by position. The number of keys is checked at compile time but
  // not their order: exchanging "from" and "to" would still build and swap the two strings. No
  // parameter is a std::optional, so a call lacking one of the five is refused before the body
  // runs.
  out.push_back(command<[](State& state, std::uint64_t product_id, std::uint64_t attribute_id, std::string from,
                           std::string to, bool valid_only) {
    return customers::customers_by_product(state.current, product_id, attribute_id, from, to, valid_only);
  }>("customers_by_product", Runs::Task, "productId", "attributeId", "from", "to", "validOnly"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, std::vector<std::uint64_t> add,
                           std::vector<std::uint64_t> remove) {
    // Unlike the plain reads, a preview also takes the host, which it needs to store its plan.
    return customers::customers_groups_preview(*state.host, state.current, ids, add, remove);
  }>("customers_groups_preview", Runs::Task, "ids", "add", "remove"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> ids, bool on) {
    return customers::customers_newsletter_preview(*state.host, state.current, ids, on);
  }>("customers_newsletter_preview", Runs::Task, "ids", "on"));
  out.push_back(command<[](State& state) { return groups::groups_list(state.current); }>("groups_list", Runs::Task));
  // One argument carries all three kinds of edit; groups::plan picks create, update or delete from
  // the variant inside it.
  out.push_back(command<[](State& state, groups::GroupEdit edit) {
    return groups::group_edit_preview(*state.host, state.current, edit);
  }>("group_edit_preview", Runs::Task, "edit"));
}
// clang-format on

}  // namespace tavo_app_lib
