/*
 * Maps customers, customer groups and customer pages to the keys of the module's JSON. Each
 * overload of tavo_json_kind is chosen by pointer type alone and returns a constant table, built
 * once on first use and shared by all callers. A page puts its customers under "items" and can
 * bring groups along with them.
 */
#include "tavo_connector/customer_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const CustomerRow*) {
  // No entry is marked as defaulted, not even the last order or the company. The default group has
  // an entry of its own beside the list of group ids, so neither is derived from the other here.
  static const json::Record<CustomerRow> kind{"CustomerRow",
                                              json::field("id", &CustomerRow::id),
                                              json::field("firstname", &CustomerRow::firstname),
                                              json::field("lastname", &CustomerRow::lastname),
                                              json::field("email", &CustomerRow::email),
                                              json::field("company", &CustomerRow::company),
                                              json::field("active", &CustomerRow::active),
                                              json::field("guest", &CustomerRow::guest),
                                              json::field("newsletter", &CustomerRow::newsletter),
                                              json::field("defaultGroupId", &CustomerRow::default_group_id),
                                              json::field("groupIds", &CustomerRow::group_ids),
                                              json::field("orders", &CustomerRow::orders),
                                              json::field("spent", &CustomerRow::spent),
                                              json::field("lastOrder", &CustomerRow::last_order),
                                              json::field("since", &CustomerRow::since)};
  return kind;
}

const json::Kind& tavo_json_kind(const GroupRow*) {
  // ShopConnector::customer_groups returns these rows as a plain vector, without the paging that
  // customers have.
  static const json::Record<GroupRow> kind{"GroupRow",
                                           json::field("id", &GroupRow::id),
                                           json::field("name", &GroupRow::name),
                                           json::field("reduction", &GroupRow::reduction),
                                           json::field("taxIncluded", &GroupRow::tax_included),
                                           json::field("showPrices", &GroupRow::show_prices),
                                           json::field("system", &GroupRow::system)};
  return kind;
}

const json::Kind& tavo_json_kind(const CustomersPage*) {
  // For keyset paging the caller passes nextAfterId back to customers_page while hasMore holds.
  // customers_by_ids returns rows alone, so the paging entries and the groups do not reach its
  // callers. Everything except the rows is marked as defaulted.
  static const json::Record<CustomersPage> kind{"CustomersPage", json::field("items", &CustomersPage::items),
                                                json::defaulted("nextAfterId", &CustomersPage::next_after_id),
                                                json::defaulted("hasMore", &CustomersPage::has_more),
                                                json::defaulted("groups", &CustomersPage::groups)};
  return kind;
}

}  // namespace tavo_connector
