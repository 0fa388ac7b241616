// The customers list, the buyers of a product, and the membership and
// newsletter plans. Plans are computed against the shop's current rows,
// never against the cache, so that a stale copy never writes old values.

#include "customers/customers.hpp"

#include <algorithm>
#include <set>

#include "bulk/distinct_ids.hpp"
#include "catalog/catalog.hpp"
#include "orders/orders.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_app_lib::customers {

namespace json = tavo_base::json;
using tavo_connector::CustomerRow;
using tavo_connector::NamedRef;
using tavo_store::journal::Change;
using tavo_store::sales::SalesStore;

namespace {

using tavo_base::plural;

// Follows the shop's cursor from id 0: each page is asked for the customers after the last id
// reached, until a page gives no next id. A failed page discards the rows already read, so the
// caller gets the whole list or an error. cached_at stays empty, which marks the list as read
// live.
CustomersResult<json::Written<CustomersList>> live_customers(catalog::Session& session) {
  CustomersList out;
  std::uint64_t after = 0;
  for (bool first = true;; first = false) {
    auto page = session.shop_connector->customers_page(after, kLivePageSize);
    if (!page) return std::unexpected(std::move(page.error()));
    std::move(page->items.begin(), page->items.end(), std::back_inserter(out.items));
    // The groups are taken from the first page alone; whatever later pages carry there is ignored.
    if (first) out.groups = std::move(page->groups);
    // A page announcing more without a next id ends the read with its rows;
    // one whose next id does not move forward would repeat for ever.
    const std::optional<std::uint64_t> next = page->has_more ? page->next_after_id : std::nullopt;
    if (!next) break;
    // Requiring a strictly larger id bounds the loop: after 1000, a next id of 1000 or 900 is an
    // error, while 1001 goes on.
    if (*next <= after) return std::unexpected(tavo_engine::paging_stalled("tavo_customers"));
    after = *next;
  }
  // The cursor climbs through the ids, so the rows are turned round to put the highest id first,
  // as the cached list has them.
  std::reverse(out.items.begin(), out.items.end());
  return json::Written<CustomersList>{json::write(out)};
}

// Builds the answer's text without decoding a customer: a list with empty items is written as
// JSON, split around that empty sequence, and the stored rows are appended between the two halves.
// An error inside the callback leaves a partial text in `out`, which is then dropped because the
// error is returned instead.
CustomersResult<json::Written<CustomersList>> cached_customers(catalog::Session& session) {
  json::Written<CustomersList> out;
  auto read = session.sales_store->with([&](SalesStore& store) -> CustomersResult<void> {
    CustomersList head;
    auto groups = store.list<NamedRef>("groups");
    if (!groups) return std::unexpected(std::move(groups.error()));
    head.groups = std::move(*groups);
    auto synced_at = store.state("synced_at");
    if (!synced_at) return std::unexpected(std::move(synced_at.error()));
    // Must be set before the head is written below, as the text is taken from it there.
    head.cached_at = orders::cached_at(*synced_at);
    // The stored rows joined in place of the empty items (the first member).
    json::WrittenAround around = json::written_around_first_sequence(head);
    out.text = std::move(around.before);
    // The rows go straight onto the end of the text; the length passed is that of the closing half
    // added just after.
    if (auto joined = store.append_customers_json(out.text, around.after.size()); !joined) {
      return std::unexpected(std::move(joined.error()));
    }
    out.text += around.after;
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Kept as sent when it has the shape of a day; anything else is not sent.
std::string_view day_or_empty(std::string_view text) {
  // Checks the shape only, not the calendar: "2024-01-31" is kept, "2024-1-31" has nine characters
  // and gives an empty view. Since digits and dashes are all that can pass, the text cannot bring
  // an '&' or '=' into the query built from it.
  if (text.size() != 10) return {};
  const bool day_like =
      std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  return day_like ? text : std::string_view();
}

}  // namespace

// "items" has to remain the first sequence declared: cached_customers() inserts the stored rows at
// the first one, so putting "groups" ahead would place customers under the wrong key. The static
// is built on the first call and lives to the end of the process, so the reference stays valid.
const json::Kind& tavo_json_kind(const CustomersList*) {
  static const json::Record<CustomersList> kind{"CustomersList", json::field("items", &CustomersList::items),
                                                json::field("groups", &CustomersList::groups),
                                                json::field("cachedAt", &CustomersList::cached_at)};
  return kind;
}

const json::Kind& tavo_json_kind(const CustomersPreview*) {
  static const json::Record<CustomersPreview> kind{"CustomersPreview",
                                                   json::field("planId", &CustomersPreview::plan_id),
                                                   json::field("label", &CustomersPreview::label),
                                                   json::field("changed", &CustomersPreview::changed),
                                                   json::field("unchanged", &CustomersPreview::unchanged),
                                                   json::field("keptDefault", &CustomersPreview::kept_default),
                                                   json::field("adds", &CustomersPreview::adds),
                                                   json::field("removes", &CustomersPreview::removes)};
  return kind;
}

// Keeps the order given: {3, 7} gives "3,7" and an empty span gives "". Two equal sets compare
// equal as text only if both were sorted first.
std::string set_text(std::span<const std::uint64_t> ids) {
  std::string out;
  for (const std::uint64_t id : ids) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

CustomersResult<json::Written<CustomersList>> all_customers(catalog::Session& session) {
  if (session.sales_ready()) return cached_customers(session);
  return live_customers(session);
}

// Splits the ids so that no request exceeds kByIdChunk: 1200 ids make requests of 500, 500 and
// 200, and an empty span makes none. The first request that fails ends the read, and the rows of
// the earlier ones are not returned.
CustomersResult<std::vector<CustomerRow>> fresh(catalog::Session& session, std::span<const std::uint64_t> ids) {
  std::vector<CustomerRow> out;
  for (std::size_t first = 0; first < ids.size(); first += kByIdChunk) {
    auto rows = session.shop_connector->customers_by_ids(ids.subspan(first, std::min(kByIdChunk, ids.size() - first)));
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::move(rows->begin(), rows->end(), std::back_inserter(out));
  }
  return out;
}

CustomersResult<json::Written<CustomersList>> customers_list(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return all_customers(**session);
}

CustomersResult<tavo_connector::JsonValue> customers_by_product(const catalog::Current& current,
                                                                std::uint64_t product_id, std::uint64_t attribute_id,
                                                                std::string_view from, std::string_view to,
                                                                bool valid_only) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // All five parameters are present in the query whatever the input: a rejected day leaves
  // "&from=" or "&to=" with nothing after it, and valid is written as 1 or 0.
  std::string query = "product=" + std::to_string(product_id) + "&attribute=" + std::to_string(attribute_id);
  query += "&from=";
  query += day_or_empty(from);
  query += "&to=";
  query += day_or_empty(to);
  query += valid_only ? "&valid=1" : "&valid=0";
  return (*session)->shop_connector->customers_by_product(query);
}

// Works out each customer's groups after the edit and keeps a change only where the set differs.
// With groups {1, 3}, default 3, add {3, 5} and remove {1, 3}: 5 is added, 1 is removed, 3 is kept
// as the default, and the change reads "1,3" to "3,5" with adds 1, removes 1 and kept_default 1.
CustomersResult<CustomersPreview> customers_groups_preview(const Host& host, const catalog::Current& current,
                                                           std::span<const std::uint64_t> ids,
                                                           std::span<const std::uint64_t> add,
                                                           std::span<const std::uint64_t> remove) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto rows = fresh(**session, distinct_ids(ids));
  if (!rows) return std::unexpected(std::move(rows.error()));

  CustomersPreview out;
  std::vector<Change> changes;
  for (const CustomerRow& row : *rows) {
    // Sorted because the binary search and the comparison with `after`, which comes out of a
    // std::set in ascending order, both depend on it. Without the sort, a mere difference of order
    // would become a change.
    std::vector<std::uint64_t> before = row.group_ids;
    std::sort(before.begin(), before.end());
    std::set<std::uint64_t> groups(before.begin(), before.end());
    // Additions run before removals, so an id in both lists ends up removed. If the customer did
    // not have it, it counts once in adds and once in removes yet produces no change.
    for (const std::uint64_t id : add) {
      if (groups.insert(id).second) ++out.adds;
    }
    for (const std::uint64_t id : remove) {
      // A customer always keeps his default group.
      if (id == row.default_group_id) {
        // Looks in the original groups, not the edited set, so a default group the customer did
        // not belong to is not counted as kept.
        if (std::binary_search(before.begin(), before.end(), id)) ++out.kept_default;
      } else if (groups.erase(id) != 0) {
        ++out.removes;
      }
    }
    const std::vector<std::uint64_t> after(groups.begin(), groups.end());
    if (after != before) {
      changes.push_back(Change{row.id, "groups", set_text(before), set_text(after)});
      ++out.changed;
    }
  }
  // Counted from the rows the shop returned, not the ids asked: a customer it does not know is in
  // neither total.
  out.unchanged = rows->size() - out.changed;
  out.label = "Groupes clients : " + std::to_string(out.changed) + " client" + plural(out.changed) + " (" +
              std::to_string(out.adds) + " ajout" + plural(out.adds) + ", " + std::to_string(out.removes) + " retrait" +
              plural(out.removes) + ")";
  out.plan_id = store_plan(host, current, **session, "customer_groups", out.label, std::move(changes));
  return out;
}

// Customers whose flag already equals `on` get no change. If that is the case for all of them, a
// plan with an empty change list is still stored and its id returned.
CustomersResult<CustomersPreview> customers_newsletter_preview(const Host& host, const catalog::Current& current,
                                                               std::span<const std::uint64_t> ids, bool on) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto rows = fresh(**session, distinct_ids(ids));
  if (!rows) return std::unexpected(std::move(rows.error()));

  CustomersPreview out;
  std::vector<Change> changes;
  for (const CustomerRow& row : *rows) {
    if (row.newsletter != on) changes.push_back(Change{row.id, "newsletter", bool_text(row.newsletter), bool_text(on)});
  }
  // Both counts are taken before the changes are moved into the plan, after which the vector can
  // no longer be relied on for its size.
  out.changed = changes.size();
  out.unchanged = rows->size() - out.changed;
  out.label = std::string("Newsletter ") + (on ? "activée" : "désactivée") + " : " + std::to_string(out.changed) +
              " client" + plural(out.changed);
  out.plan_id = store_plan(host, current, **session, "customer_newsletter", out.label, std::move(changes));
  return out;
}

}  // namespace tavo_app_lib::customers
