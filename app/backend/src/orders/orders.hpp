#pragma once
// Orders: the working list (from the sales cache once it is filled, else
// live from the shop), details and lines, the sales synchronisation, the
// state and tracking plans, the preparation locks and the shop's PDFs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/json_written.hpp"
#include "tavo_connector/json_value.hpp"
#include "tavo_connector/order_records.hpp"
#include "tavo_engine/sales_sync.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::orders {

using tavo_core::AppError;
template <class T>
using OrdersResult = std::expected<T, AppError>;

inline constexpr std::uint32_t kLivePageSize = 500;
inline constexpr std::uint32_t kLiveWindowDays = 90;
inline constexpr std::size_t kByIdChunk = 500;

struct OrdersList {
  std::vector<tavo_connector::OrderRow> items;  // highest id first
  std::vector<tavo_connector::OrderState> states;
  std::vector<tavo_connector::NamedRef> carriers;
  std::string station;                    // this workstation, to compare with lockedBy
  std::optional<std::int64_t> cached_at;  // none: read live
};
const tavo_base::json::Kind& tavo_json_kind(const OrdersList*);

// "synced_at" as a time: decimal digits with an optional sign, within 64
// signed bits; anything else is none.
std::optional<std::int64_t> cached_at(const std::optional<std::string>& synced_at);

// The open states: neither shipped nor closed.
std::vector<std::uint64_t> open_state_ids(std::span<const tavo_connector::OrderState> states);

// The last 90 days read live, 500 orders per request; highest id first.
OrdersResult<OrdersList> all_orders(catalog::Session& session);
// The given orders read from the shop, 500 ids per request; ids the shop no
// longer has are simply missing.
OrdersResult<std::vector<tavo_connector::OrderRow>> by_ids(catalog::Session& session,
                                                           std::span<const std::uint64_t> ids);
// The cached list: `since` and later, plus every order in an open state.
// Written as the answer carries it: the cached rows are stored in that form
// and are joined, not decoded.
OrdersResult<tavo_base::json::Written<OrdersList>> cached_orders(catalog::Session& session,
                                                                 const std::optional<std::string>& since);

OrdersResult<tavo_base::json::Written<OrdersList>> orders_list(const catalog::Current& current,
                                                               const std::optional<std::string>& since);
OrdersResult<OrdersList> orders_list_live(const catalog::Current& current);
OrdersResult<tavo_connector::JsonValue> order_detail(const catalog::Current& current, std::uint64_t id);
// The shop's customer object as it came; an "error" text in it is refused.
OrdersResult<tavo_connector::JsonValue> customer_detail(const catalog::Current& current, std::uint64_t id);
OrdersResult<std::vector<tavo_connector::OrderLine>> order_lines(const catalog::Current& current,
                                                                 std::span<const std::uint64_t> ids);

// Null when the shop does not offer the sales copy.
OrdersResult<std::optional<tavo_engine::sales::SalesReport>> sales_sync(Host& host, const catalog::Current& current,
                                                                        bool full);

// --- plans ------------------------------------------------------------------

struct OrderPreviewLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string customer;
  std::uint64_t state_id = 0;
  std::optional<std::uint64_t> new_state_id;
  std::string tracking;
  std::optional<std::string> note;
  std::optional<std::string> level;  // "off", "warn", "err"
};
const tavo_base::json::Kind& tavo_json_kind(const OrderPreviewLine*);

struct StatePreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t changed = 0;
  std::uint64_t emails = 0;
  std::uint64_t excluded = 0;
  std::uint64_t already_shipped = 0;
  std::uint64_t locked = 0;
  std::uint64_t no_tracking = 0;
  std::vector<OrderPreviewLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const StatePreview*);

struct TrackingLine {
  std::uint64_t line = 0;
  std::string input;
  std::optional<std::uint64_t> order_id;
  std::string reference;
  std::string customer;
  std::string tracking;
  std::string carrier;
  std::string status;  // found, same, has_tracking, empty, locked, missing
};
const tavo_base::json::Kind& tavo_json_kind(const TrackingLine*);

struct TrackingPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t read = 0;
  std::uint64_t matched = 0;
  std::uint64_t has_tracking = 0;
  std::uint64_t errors = 0;
  std::vector<TrackingLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const TrackingPreview*);

// Stores an order plan as the session's pending plan (`bulk::store_plan`);
// returns its id.
std::uint64_t store_plan(const catalog::Current& current, catalog::Session& session, std::string_view kind,
                         std::string label, std::vector<tavo_store::journal::Change> changes, std::string params_json,
                         std::uint64_t now_seconds);
// "Zoé M.": the first name and the last name's initial.
std::string customer(const tavo_connector::OrderRow& order);
// One pasted line as (order key, tracking number); none when it is blank.
std::optional<std::pair<std::string, std::string>> split_pair(std::string_view line);

OrdersResult<StatePreview> orders_state_preview(const Host& host, const catalog::Current& current,
                                                std::span<const std::uint64_t> ids, std::uint64_t state_id, bool email,
                                                bool skip_shipped);
OrdersResult<TrackingPreview> orders_tracking_preview(const Host& host, const catalog::Current& current,
                                                      std::string_view text, std::optional<std::uint64_t> ship_state,
                                                      bool email, bool overwrite);
OrdersResult<std::uint64_t> order_tracking_plan(const Host& host, const catalog::Current& current, std::uint64_t id,
                                                std::string_view tracking);

// --- locks and documents ----------------------------------------------------

struct LockResult {
  std::vector<std::uint64_t> taken;
  std::vector<std::pair<std::uint64_t, std::string>> refused;
};
const tavo_base::json::Kind& tavo_json_kind(const LockResult*);

OrdersResult<LockResult> orders_lock(const catalog::Current& current, std::span<const std::uint64_t> ids,
                                     std::string_view op);

struct PdfResult {
  std::optional<std::string> path;
  std::uint64_t files = 0;
  std::vector<std::uint64_t> missing;
};
const tavo_base::json::Kind& tavo_json_kind(const PdfResult*);

// A file-system failure as a Server error with the system's text.
AppError io(const std::error_code& error);
// A document name made safe as a file name; "document" when nothing stays.
std::string file_name(std::string_view name);

OrdersResult<PdfResult> orders_pdf(Host& host, const catalog::Current& current, std::span<const std::uint64_t> ids,
                                   std::string_view kind, std::string_view mode, const std::optional<std::string>& from,
                                   const std::optional<std::string>& to);

}  // namespace tavo_app_lib::orders
