// The customer import preview: rows matched to the shop's customers by
// e-mail become group and newsletter writes, stored as the pending plan.

#include <algorithm>

#include "customers/customers.hpp"
#include "import/import.hpp"
#include "shown_lines.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_import/table.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_app_lib::import {

namespace json = tavo_base::json;
namespace customers = tavo_import::customers;

namespace {

// Customers per page of a live read.
constexpr std::uint32_t kLivePage = 500;

// The one shape both sources are brought to, so that the preview goes on the same way whether the
// customers came from the sales cache or from the shop.
struct ShopCustomers {
  std::vector<tavo_connector::CustomerRow> rows;
  std::vector<tavo_connector::NamedRef> groups;
};

// From the sales cache once it is ready (no shop call), else live.
std::expected<ShopCustomers, AppError> shop_customers(catalog::Session& session) {
  ShopCustomers out;
  if (session.sales_ready()) {
    // Customers and groups are read in one hold of the store, so both come from one state of it. A
    // failure of either gives up the whole read: `out` is returned only once both are in.
    auto read = session.sales_store->with([&](tavo_store::sales::SalesStore& store) -> std::expected<void, AppError> {
      auto rows = store.customers();
      if (!rows) return std::unexpected(rows.error());
      auto groups = store.list<tavo_connector::NamedRef>("groups");
      if (!groups) return std::unexpected(groups.error());
      out.rows = std::move(*rows);
      out.groups = std::move(*groups);
      return {};
    });
    if (!read) return std::unexpected(read.error());
    return out;
  }
  // The cursor of the live read: the id after which the next page starts, 0 for the first.
  std::uint64_t after = 0;
  while (true) {
    auto page = session.shop_connector->customers_page(after, kLivePage);
    if (!page) return std::unexpected(page.error());
    // The first page that carries groups gives them; the lists of later pages are left aside.
    if (out.groups.empty()) out.groups = page->groups;
    // An empty page ends the loop even when the shop announces more: the cursor could otherwise
    // stay where it is and the same page be asked for without end.
    const bool more = page->has_more && !page->items.empty();
    // Taken before the rows are moved out of the page. A page whose last customer is 812 and that
    // names no next id is followed by the customers after 812.
    const std::uint64_t last = page->items.empty() ? after : page->items.back().id;
    std::ranges::move(page->items, std::back_inserter(out.rows));
    if (!more) break;
    after = page->next_after_id.value_or(last);
  }
  // No page carried a group, which is also the case for a shop without customers: the groups are
  // asked for on their own, since the planner is handed their ids with their names.
  if (out.groups.empty()) {
    auto groups = session.shop_connector->customer_groups();
    if (!groups) return std::unexpected(groups.error());
    for (const auto& group : *groups) out.groups.push_back({group.id, group.name});
  }
  return out;
}

}  // namespace

// The pointer only selects the overload and is not read. The record is built on the first call and
// shared after that; its texts are the JSON names, which differ from the members' ("planId" for
// plan_id).
const json::Kind& tavo_json_kind(const CustomerImportPreview*) {
  static const json::Record<CustomerImportPreview> kind{
      "CustomerImportPreview",
      json::field("planId", &CustomerImportPreview::plan_id),
      json::field("label", &CustomerImportPreview::label),
      json::field("counts", &CustomerImportPreview::counts),
      json::field("sent", &CustomerImportPreview::sent),
      json::field("lines", &CustomerImportPreview::lines),
  };
  return kind;
}

std::expected<CustomerImportPreview, AppError> customer_import_preview(const Host& host,
                                                                       const catalog::Current& current,
                                                                       const customers::Mapping& mapping) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // A copy is taken out of the session, so that its hold is not kept during the shop reads below.
  auto file = (*session)->open_import.with([](const std::optional<OpenFile>& open) { return open; });
  if (!file) return std::unexpected(AppError::validation("aucun fichier ouvert"));
  // Entry i of the mapping speaks for column i, so the two lengths must agree before anything is
  // looked up by position.
  if (mapping.size() != file->table->headers().size())
    return std::unexpected(AppError::validation("mapping incomplet"));
  if (std::ranges::find(mapping, std::optional(CustomerField::Email)) == mapping.end())
    return std::unexpected(AppError::validation("choisissez la colonne « E-mail » (clé de rapprochement)"));

  auto shop = shop_customers(**session);
  if (!shop) return std::unexpected(shop.error());
  std::vector<customers::Customer> people;
  people.reserve(shop->rows.size());
  for (auto& row : shop->rows) {
    // Sorted so that the order in which a source lists a customer's groups has no effect from here
    // on.
    std::ranges::sort(row.group_ids);
    // The trim takes away the blank left by a missing part: no first name and "Durand" give
    // "Durand", not " Durand".
    people.push_back(customers::Customer{row.email,
                                         std::string(tavo_base::unicode::trim(row.firstname + " " + row.lastname)),
                                         std::move(row.group_ids), row.id, row.newsletter});
  }
  std::vector<customers::Group> groups;
  for (auto& group : shop->groups) groups.emplace_back(group.id, std::move(group.name));

  customers::Planned planned = customers::plan(*file->table, mapping, people, groups);
  std::vector<tavo_store::journal::Change> changes;
  changes.reserve(planned.writes.size());
  // The first member of a change, a product id in the product import, holds the customer's id
  // here; the kind "customer_import" given to the stored plan tells the two apart.
  for (auto& write : planned.writes)
    changes.push_back({write.id, std::move(write.field), std::move(write.before), std::move(write.after)});
  const std::uint64_t updated = planned.counts.update;
  std::string label = "Import clients " + file->name + " : " + std::to_string(updated) + " client" +
                      tavo_base::plural(updated) + " mis à jour";
  // The label is passed without being moved, as the answer below still needs it; the changes are
  // handed over for good.
  const std::uint64_t id =
      tavo_app_lib::customers::store_plan(host, current, **session, "customer_import", label, std::move(changes));

  return CustomerImportPreview{id, std::move(label), planned.counts, updated, shown_lines(std::move(planned.lines))};
}

}  // namespace tavo_app_lib::import
