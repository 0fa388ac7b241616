#pragma once
// Customers: the list (from the sales cache once it is filled, else live),
// one customer, the buyers of a product, and the group membership and
// newsletter plans. Also the plan storage shared by the previews that build
// their changes themselves: customer, group and import plans, and the
// category edits, product duplication and image copy of the catalog.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_base/json_written.hpp"
#include "tavo_connector/customer_records.hpp"
#include "tavo_connector/json_value.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
namespace catalog {
struct Session;
class Current;
}  // namespace catalog
}  // namespace tavo_app_lib

namespace tavo_app_lib::customers {

using tavo_core::AppError;
template <class T>
using CustomersResult = std::expected<T, AppError>;

inline constexpr std::uint32_t kLivePageSize = 1000;
inline constexpr std::size_t kByIdChunk = 500;

struct CustomersList {
  std::vector<tavo_connector::CustomerRow> items;  // highest id first
  std::vector<tavo_connector::NamedRef> groups;
  std::optional<std::int64_t> cached_at;  // none: read live
};
const tavo_base::json::Kind& tavo_json_kind(const CustomersList*);

// The answer of the membership and newsletter previews.
struct CustomersPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t kept_default = 0;  // default groups asked out and kept
  std::uint64_t adds = 0;
  std::uint64_t removes = 0;
};
const tavo_base::json::Kind& tavo_json_kind(const CustomersPreview*);

// Replaces the session's pending plan with {id, kind, label, no parameters,
// the changes} and returns its id: the current seconds XOR 0x5C XOR the
// number of changes rotated left by 26 bits, as the process's register
// issues it (`bulk::store_plan`). The plan's shop object is the kind's
// (`plan_entity`). Stores a plan without changes like any other.
std::uint64_t store_plan(const Host& host, const catalog::Current& current, catalog::Session& session,
                         std::string_view kind, std::string label, std::vector<tavo_store::journal::Change> changes);

// Ids (sorted by the caller) in decimal joined by ",": how plans write sets.
std::string set_text(std::span<const std::uint64_t> ids);

// Every customer: cached once the sales copy is ready, else read live 1000
// at a time. Highest id first either way. Written as the answer carries it:
// the cached rows are stored in that form and are joined, not decoded.
CustomersResult<tavo_base::json::Written<CustomersList>> all_customers(catalog::Session& session);
// The shop's current rows of these customers, 500 ids per request, in the
// shop's order; unknown ids give no row.
CustomersResult<std::vector<tavo_connector::CustomerRow>> fresh(catalog::Session& session,
                                                                std::span<const std::uint64_t> ids);

CustomersResult<tavo_base::json::Written<CustomersList>> customers_list(const catalog::Current& current);
// `from` and `to` are sent only when they look like YYYY-MM-DD.
CustomersResult<tavo_connector::JsonValue> customers_by_product(const catalog::Current& current,
                                                                std::uint64_t product_id, std::uint64_t attribute_id,
                                                                std::string_view from, std::string_view to,
                                                                bool valid_only);

CustomersResult<CustomersPreview> customers_groups_preview(const Host& host, const catalog::Current& current,
                                                           std::span<const std::uint64_t> ids,
                                                           std::span<const std::uint64_t> add,
                                                           std::span<const std::uint64_t> remove);
CustomersResult<CustomersPreview> customers_newsletter_preview(const Host& host, const catalog::Current& current,
                                                               std::span<const std::uint64_t> ids, bool on);

}  // namespace tavo_app_lib::customers
