// The working list of orders, details and lines. None of these changes the
// shop or the cache.

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "orders/orders.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_written.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_store/sales_store.hpp"

namespace tavo_app_lib::orders {

namespace json = tavo_base::json;
using tavo_connector::NamedRef;
using tavo_connector::OrderRow;
using tavo_connector::OrderState;
using tavo_store::sales::SalesStore;

// "items" has to stay the first member: cached_orders splits the written list at its first
// sequence and puts the stored rows there.
const json::Kind& tavo_json_kind(const OrdersList*) {
  static const json::Record<OrdersList> kind{"OrdersList",
                                             json::field("items", &OrdersList::items),
                                             json::field("states", &OrdersList::states),
                                             json::field("carriers", &OrdersList::carriers),
                                             json::field("station", &OrdersList::station),
                                             json::field("cachedAt", &OrdersList::cached_at)};
  return kind;
}

// The whole text must be one number: "1700000000" and "+5" are read, while "+", "+-5", "12x" and a
// number beyond 64 signed bits give none.
std::optional<std::int64_t> cached_at(const std::optional<std::string>& synced_at) {
  if (!synced_at || synced_at->empty()) return std::nullopt;
  std::string_view text = *synced_at;
  // from_chars takes a "-" but not a "+"; one sign of either is allowed.
  if (text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-5" would lose its plus sign and be read as -5.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A stop before the end of the text means trailing characters, so "12x" is refused rather than
  // read as 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// cached_orders passes these ids to the store so that orders still in progress stay listed however
// old they are. A state with either flag set is left out.
std::vector<std::uint64_t> open_state_ids(std::span<const OrderState> states) {
  std::vector<std::uint64_t> out;
  for (const auto& state : states) {
    if (!state.shipped && !state.closed) out.push_back(state.id);
  }
  return out;
}

// Follows the shop's pages by id: each request asks for what comes after the last id given,
// starting from 0. The pages are joined in the order they arrive and turned round once at the end.
// An error on a later page drops the rows already read, so a caller never takes a partial list for
// a whole one. cached_at stays empty, which marks the list as read live.
OrdersResult<OrdersList> all_orders(catalog::Session& session) {
  OrdersList out;
  out.station = session.shop_profile.station;
  std::uint64_t after = 0;
  for (bool first = true;; first = false) {
    auto page = session.shop_connector->orders_page(after, kLivePageSize, kLiveWindowDays);
    if (!page) return std::unexpected(std::move(page.error()));
    std::move(page->items.begin(), page->items.end(), std::back_inserter(out.items));
    // The states and carriers are taken from the first page alone; those of later pages are
    // ignored.
    if (first) {
      out.states = std::move(page->states);
      out.carriers = std::move(page->carriers);
    }
    // A page announcing more without a next id ends the read with its rows;
    // one whose next id does not move forward would repeat for ever.
    const std::optional<std::uint64_t> next = page->has_more ? page->next_after_id : std::nullopt;
    if (!next) break;
    // With after at 500, a next id of 500 or 320 ends the read with an error, while 1000 goes on.
    if (*next <= after) return std::unexpected(tavo_engine::paging_stalled("tavo_orders"));
    after = *next;
  }
  // The paging moves up through the ids, but the list is promised highest id first.
  std::reverse(out.items.begin(), out.items.end());
  return out;
}

// For 1200 ids this makes three requests, of 500, 500 and 200. No ids means no request and an
// empty result. The rows follow the order of the requests and are not sorted here, and one failed
// request fails the whole call.
OrdersResult<std::vector<OrderRow>> by_ids(catalog::Session& session, std::span<const std::uint64_t> ids) {
  std::vector<OrderRow> out;
  out.reserve(ids.size());
  for (std::size_t first = 0; first < ids.size(); first += kByIdChunk) {
    auto rows = session.shop_connector->orders_by_ids(ids.subspan(first, std::min(kByIdChunk, ids.size() - first)));
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::move(rows->begin(), rows->end(), std::back_inserter(out));
  }
  return out;
}

// Builds the answer as text inside one use of the store: the head is written with no items, then
// the stored rows are put between its two halves. If a step fails, the error is returned and the
// half-built text is dropped with it.
OrdersResult<json::Written<OrdersList>> cached_orders(catalog::Session& session,
                                                      const std::optional<std::string>& since) {
  json::Written<OrdersList> out;
  auto read = session.sales_store->with([&](SalesStore& store) -> OrdersResult<void> {
    OrdersList head;
    head.station = session.shop_profile.station;
    auto states = store.list<OrderState>("states");
    if (!states) return std::unexpected(std::move(states.error()));
    // The states have to be in the head before the rows are joined, since the open state ids are
    // worked out from them.
    head.states = std::move(*states);
    auto carriers = store.list<NamedRef>("carriers");
    if (!carriers) return std::unexpected(std::move(carriers.error()));
    head.carriers = std::move(*carriers);
    auto synced_at = store.state("synced_at");
    if (!synced_at) return std::unexpected(std::move(synced_at.error()));
    head.cached_at = cached_at(*synced_at);
    // The stored rows joined in place of the empty items (the first member).
    json::WrittenAround around = json::written_around_first_sequence(head);
    out.text = std::move(around.before);
    if (auto joined = store.append_orders_json(out.text, since, open_state_ids(head.states), around.after.size());
        !joined) {
      return std::unexpected(std::move(joined.error()));
    }
    out.text += around.after;
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Both ways give the same written form, so the caller need not know which one was used. `since`
// counts only for the cached list; the live read keeps to its fixed window of days.
OrdersResult<json::Written<OrdersList>> orders_list(const catalog::Current& current,
                                                    const std::optional<std::string>& since) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  if ((*session)->sales_ready()) return cached_orders(**session, since);
  auto live = all_orders(**session);
  if (!live) return std::unexpected(std::move(live.error()));
  return json::Written<OrdersList>{json::write(*live)};
}

OrdersResult<OrdersList> orders_list_live(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return all_orders(**session);
}

namespace {

// The module answers a refusal with an object holding an "error" text; an
// "error" of another type is part of the data.
std::optional<AppError> refusal(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto error = answer.find("error");
  // The type is checked before the text is taken, because get<std::string>() throws on a value of
  // another type.
  if (error == answer.end() || !error->is_string()) return std::nullopt;
  return AppError::validation(error->get<std::string>());
}

}  // namespace

// Adds this workstation's name to the shop's answer, so that the page can compare it with the
// holder of a lock. A refusal is looked for first, so that the shop's own message reaches the
// user.
OrdersResult<tavo_connector::JsonValue> order_detail(const catalog::Current& current, std::uint64_t id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto answer = (*session)->shop_connector->order_detail(id);
  if (!answer) return std::unexpected(std::move(answer.error()));
  nlohmann::json& detail = answer->get();
  if (auto error = refusal(detail)) return std::unexpected(std::move(*error));
  // Null is let through because nlohmann turns it into an object when a key is set, giving just
  // {"station": ...}. An array or a plain value would make that assignment throw.
  if (!detail.is_object() && !detail.is_null()) {
    return std::unexpected(AppError::server("détail de commande illisible : objet attendu"));
  }
  detail["station"] = (*session)->shop_profile.station;
  // `detail` refers into `answer`, so the station just set goes out with it.
  return std::move(*answer);
}

OrdersResult<tavo_connector::JsonValue> customer_detail(const catalog::Current& current, std::uint64_t id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto answer = (*session)->shop_connector->customer_detail(id);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Unlike order_detail, nothing is added here, so an answer that is not an object is passed on
  // unchanged.
  if (auto error = refusal(answer->get())) return std::unexpected(std::move(*error));
  return std::move(*answer);
}

// Asks in the same portions as by_ids and joins the lines in the order of the requests; one failed
// request fails the whole call.
OrdersResult<std::vector<tavo_connector::OrderLine>> order_lines(const catalog::Current& current,
                                                                 std::span<const std::uint64_t> ids) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  std::vector<tavo_connector::OrderLine> out;
  for (std::size_t first = 0; first < ids.size(); first += kByIdChunk) {
    auto lines = (*session)->shop_connector->order_lines(ids.subspan(first, std::min(kByIdChunk, ids.size() - first)));
    if (!lines) return std::unexpected(std::move(lines.error()));
    std::move(lines->begin(), lines->end(), std::back_inserter(out));
  }
  return out;
}

}  // namespace tavo_app_lib::orders
