// The order plans: state moves (with or without the shop's e-mail) and
// tracking numbers, previewed from fresh shop values and stored as the
// session's pending plan for "bulk_apply".

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "bulk/distinct_ids.hpp"
#include "bulk/plan_store.hpp"
#include "orders/orders.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::orders {

namespace json = tavo_base::json;
namespace unicode = tavo_base::unicode;
using tavo_connector::OrderRow;
using tavo_connector::OrderState;
using tavo_store::journal::Change;

// Turns order requests into pending plans without changing the shop. The state preview judges each
// chosen order, the tracking preview matches pasted lines to orders, and the single tracking plan
// handles one order. Each reads the orders from the session, collects Change records with the old
// and new values, and ends in store_plan, whose id the page needs to apply the plan. The previews
// also return lines and counters, which explain what is left out and why.
const json::Kind& tavo_json_kind(const OrderPreviewLine*) {
  static const json::Record<OrderPreviewLine> kind{"OrderPreviewLine",
                                                   json::field("id", &OrderPreviewLine::id),
                                                   json::field("reference", &OrderPreviewLine::reference),
                                                   json::field("customer", &OrderPreviewLine::customer),
                                                   json::field("stateId", &OrderPreviewLine::state_id),
                                                   json::field("newStateId", &OrderPreviewLine::new_state_id),
                                                   json::field("tracking", &OrderPreviewLine::tracking),
                                                   json::field("note", &OrderPreviewLine::note),
                                                   json::field("level", &OrderPreviewLine::level)};
  return kind;
}

const json::Kind& tavo_json_kind(const StatePreview*) {
  static const json::Record<StatePreview> kind{"StatePreview",
                                               json::field("planId", &StatePreview::plan_id),
                                               json::field("label", &StatePreview::label),
                                               json::field("changed", &StatePreview::changed),
                                               json::field("emails", &StatePreview::emails),
                                               json::field("excluded", &StatePreview::excluded),
                                               json::field("alreadyShipped", &StatePreview::already_shipped),
                                               json::field("locked", &StatePreview::locked),
                                               json::field("noTracking", &StatePreview::no_tracking),
                                               json::field("lines", &StatePreview::lines)};
  return kind;
}

const json::Kind& tavo_json_kind(const TrackingLine*) {
  static const json::Record<TrackingLine> kind{"TrackingLine",
                                               json::field("line", &TrackingLine::line),
                                               json::field("input", &TrackingLine::input),
                                               json::field("orderId", &TrackingLine::order_id),
                                               json::field("reference", &TrackingLine::reference),
                                               json::field("customer", &TrackingLine::customer),
                                               json::field("tracking", &TrackingLine::tracking),
                                               json::field("carrier", &TrackingLine::carrier),
                                               json::field("status", &TrackingLine::status)};
  return kind;
}

const json::Kind& tavo_json_kind(const TrackingPreview*) {
  static const json::Record<TrackingPreview> kind{"TrackingPreview",
                                                  json::field("planId", &TrackingPreview::plan_id),
                                                  json::field("label", &TrackingPreview::label),
                                                  json::field("read", &TrackingPreview::read),
                                                  json::field("matched", &TrackingPreview::matched),
                                                  json::field("hasTracking", &TrackingPreview::has_tracking),
                                                  json::field("errors", &TrackingPreview::errors),
                                                  json::field("lines", &TrackingPreview::lines)};
  return kind;
}

namespace {

constexpr unsigned kOrderPlanRotation = 28;

// An order without a lock, or locked by this very station, counts as free.
bool held_elsewhere(const OrderRow& order, const catalog::Session& session) {
  return order.locked_by && *order.locked_by != session.shop_profile.station;
}

// The field name carries the e-mail choice into the plan. Order 12 going from state 3 to 5 without
// e-mail gives {12, "stateQuiet", "3", "5"}.
Change state_change(const OrderRow& order, std::uint64_t target, bool email) {
  return Change{order.id, email ? "state" : "stateQuiet", std::to_string(order.state_id), std::to_string(target)};
}

using tavo_base::plural;

}  // namespace

// Callers must hand out the id returned here, which is the one bulk::store_plan answers, not the
// formula's id. The label and changes are moved into the plan.
std::uint64_t store_plan(const catalog::Current& current, catalog::Session& session, std::string_view kind,
                         std::string label, std::vector<Change> changes, std::string params_json,
                         std::uint64_t now_seconds) {
  // Computed before the plan is built because it needs the number of changes, and `changes` is
  // moved from just below.
  const std::uint64_t formula_id = bulk::plan_id(now_seconds, kind.size(), changes.size(), kOrderPlanRotation);
  return bulk::store_plan(current, session, formula_id,
                          {.kind = std::string(kind),
                           .label = std::move(label),
                           .params = std::move(params_json),
                           .changes = std::move(changes)});
}

// Shortens the last name to its initial: "Marie" and "Dupont" give "Marie D.". The initial is read
// as a whole code point, so "Émile" gives "É" and not half of its bytes. An empty last name has no
// first letter to read, hence the test.
std::string customer(const OrderRow& order) {
  std::string out = order.firstname;
  if (!order.lastname.empty()) {
    out += ' ';
    unicode::CodePoints letters(order.lastname);
    unicode::append_utf8(out, *letters.begin());
    out += '.';
  }
  return out;
}

// Splits a pasted line into an order key and a tracking number, or answers none for a blank line.
// Semicolons and tabs separate first: "A1; 6A 12" gives "A1" and "6A 12", inner space kept. White
// space is used only when a single piece is found.
std::optional<std::pair<std::string, std::string>> split_pair(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final piece is closed too; the size
  // test comes first and keeps line[i] in range.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ';' || line[i] == '\t') {
      const std::string_view piece = unicode::trim(line.substr(start, i - start));
      // Empty pieces are dropped, so "A1;;6A12" reads like "A1;6A12". Pieces after the second are
      // ignored.
      if (!piece.empty()) pieces.push_back(piece);
      start = i + 1;
    }
  }
  if (pieces.empty()) return std::nullopt;
  if (pieces.size() >= 2) return std::pair{std::string(pieces[0]), std::string(pieces[1])};
  const auto words = unicode::split_white_space(pieces[0]);
  std::string tracking;
  // The words after the first are joined without spaces, as a number is often pasted in groups:
  // "A1 6A 123 456" gives "6A123456". A key alone leaves the tracking empty.
  for (std::size_t i = 1; i < words.size(); ++i) tracking += words[i];
  return std::pair{std::string(words.front()), std::move(tracking)};
}

namespace {

using StatesById = std::map<std::uint64_t, OrderState>;

// The shop's order states, read fresh with the smallest orders page.
OrdersResult<StatesById> shop_states(catalog::Session& session) {
  auto page = session.shop_connector->orders_page(0, 1, kLiveWindowDays);
  if (!page) return std::unexpected(std::move(page.error()));
  StatesById states;
  // emplace keeps the first state if an id comes twice.
  for (auto& state : page->states) states.emplace(state.id, std::move(state));
  return states;
}

// The settings of one preview, the same for all its orders. `target_shipped` is copied from the
// target state, so the judging code needs no lookup of its own.
struct StateMove {
  std::uint64_t state_id = 0;
  bool target_shipped = false;
  bool email = false;
  bool skip_shipped = false;
};

// Notes on the order's line why the move leaves it out or needs a look, and
// counts it; true when the order moves.
bool judge_state_move(const OrderRow& order, bool current_shipped, const StateMove& move,
                      const catalog::Session& session, OrderPreviewLine& line, StatePreview& out) {
  // The tests run in this order and the first that excludes an order decides its note. An order
  // locked elsewhere and already at the target state is thus counted as locked.
  if (held_elsewhere(order, session)) {
    line.note = "Verrou " + order.locked_by.value_or(std::string()) + " · exclue";
    line.level = "off";
    ++out.locked;
    return false;
  }
  // This case has no counter of its own; the order shows up only in the caller's `excluded`.
  if (order.state_id == move.state_id) {
    line.note = "Déjà à ce statut";
    line.level = "off";
    return false;
  }
  // Counted whether or not the order is left out. With skip_shipped it is excluded as "off";
  // without it, it moves with a "warn" note.
  if (current_shipped && move.target_shipped) {
    ++out.already_shipped;
    line.note = move.skip_shipped ? "Déjà expédiée · exclue" : "Déjà expédiée";
    line.level = move.skip_shipped ? "off" : "warn";
    return !move.skip_shipped;
  }
  // A missing tracking number is marked "err" but does not hold the order back: it still moves,
  // and is counted both here and in `changed`.
  if (move.target_shipped && order.tracking.empty()) {
    line.note = "Sans suivi";
    line.level = "err";
    ++out.no_tracking;
  }
  return true;
}

void preview_state_move(const OrderRow& order, const StatesById& states, const StateMove& move,
                        const catalog::Session& session, StatePreview& out, std::vector<Change>& changes) {
  const auto current_state = states.find(order.state_id);
  // A current state that the shop did not list counts as not shipped.
  const bool current_shipped = current_state != states.end() && current_state->second.shipped;
  OrderPreviewLine line{order.id,     order.reference, customer(order), order.state_id,
                        std::nullopt, order.tracking,  std::nullopt,    std::nullopt};
  // An order gives either one change or one exclusion, so `changed` plus `excluded` equals the
  // number of lines. new_state_id stays empty on an excluded line.
  if (judge_state_move(order, current_shipped, move, session, line, out)) {
    changes.push_back(state_change(order, move.state_id, move.email));
    line.new_state_id = move.state_id;
  } else {
    ++out.excluded;
  }
  out.lines.push_back(std::move(line));
}

// Noted lines first, then the highest id first.
void sort_noted_first(std::vector<OrderPreviewLine>& lines) {
  // Orders 5 and 9 without a note and 3 with one come out as 3, 9, 5: whether there is a note
  // decides before the id does.
  std::stable_sort(lines.begin(), lines.end(), [](const OrderPreviewLine& a, const OrderPreviewLine& b) {
    if (a.note.has_value() != b.note.has_value()) return a.note.has_value();
    return a.id > b.id;
  });
}

std::string state_label(const OrderState& target, std::uint64_t changed, bool email) {
  return "Statut « " + target.name + " » : " + std::to_string(changed) + " commande" + plural(changed) +
         (email ? "" : " (sans e-mail)");
}

}  // namespace

OrdersResult<StatePreview> orders_state_preview(const Host& host, const catalog::Current& current,
                                                std::span<const std::uint64_t> ids, std::uint64_t state_id, bool email,
                                                bool skip_shipped) {
  auto opened = catalog::session(current);
  if (!opened) return std::unexpected(std::move(opened.error()));
  catalog::Session& session = **opened;

  auto states = shop_states(session);
  if (!states) return std::unexpected(std::move(states.error()));
  const auto target = states->find(state_id);
  // An unknown target ends the preview before any order is read and before a plan is stored.
  if (target == states->end()) return std::unexpected(AppError::validation("statut inconnu"));
  const StateMove move{
      .state_id = state_id, .target_shipped = target->second.shipped, .email = email, .skip_shipped = skip_shipped};

  // Repeated ids go through distinct_ids first, as the same order twice would mean two changes and
  // a wrong count.
  auto orders = by_ids(session, distinct_ids(ids));
  if (!orders) return std::unexpected(std::move(orders.error()));

  StatePreview out;
  std::vector<Change> changes;
  for (const OrderRow& order : *orders) preview_state_move(order, *states, move, session, out, changes);

  // Read before `changes` is moved into the plan below; the label and the e-mail count both rest
  // on it.
  out.changed = changes.size();
  // E-mails need both the user's choice and a target state that sends one. Four moves to a state
  // without send_email count 0.
  out.emails = email && target->second.send_email ? out.changed : 0;
  sort_noted_first(out.lines);
  out.label = state_label(target->second, out.changed, email);
  // Keeps the request's choices with the plan, for example {"email":true,"stateId":5}.
  const std::string params = nlohmann::json{{"email", email}, {"stateId", state_id}}.dump();
  out.plan_id =
      store_plan(current, session, "order_state", out.label, std::move(changes), params, host.clock().unix_seconds());
  return out;
}

namespace {

// Orders by reference (in capitals) and by id. Entered in list order, so a
// repeated key points to the later order (the lower id, the list being
// highest id first).
std::map<std::string, const OrderRow*> orders_by_key(const std::vector<OrderRow>& orders) {
  // The pointers lead into `orders`, so that vector must outlive the map and must not grow or be
  // reordered meanwhile. Both kinds of key share one map: a reference made of digits can meet
  // another order's id, and the one entered last wins.
  std::map<std::string, const OrderRow*> by_key;
  for (const OrderRow& order : orders) {
    by_key[unicode::to_upper(order.reference)] = &order;
    by_key[std::to_string(order.id)] = &order;
  }
  return by_key;
}

// Capitals on both sides make the search ignore case: "abcd" finds the reference "ABCD". Digits
// are unchanged, so ids work too. Answers null when nothing matches.
const OrderRow* order_for(const std::map<std::string, const OrderRow*>& by_key, const std::string& key) {
  const auto found = by_key.find(unicode::to_upper(key));
  return found == by_key.end() ? nullptr : found->second;
}

std::map<std::uint64_t, std::string> carrier_names(const std::vector<tavo_connector::NamedRef>& carriers) {
  std::map<std::uint64_t, std::string> names;
  for (const auto& carrier : carriers) names[carrier.id] = carrier.name;
  return names;
}

// The pasted text's lines without their "\r"; no line after a final newline.
std::vector<std::string_view> pasted_lines(std::string_view text) {
  // Blank lines are kept so that the caller's numbering follows the pasted text: "A 1\r\n\nB 2\n"
  // gives "A 1", "" and "B 2". The results are views and live only as long as `text`.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines.push_back(raw);
  }
  return lines;
}

// A first line that names no order and holds no digit is a column header.
bool is_column_header(std::uint64_t number, const OrderRow* order, const std::string& key) {
  return number == 1 && order == nullptr &&
         std::none_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first test that fits names the status. An empty number comes first, so a pasted line cannot
// erase a tracking number. "same" comes before the overwrite test: with overwrite on, an unchanged
// number still gives no change.
const char* tracking_status(const OrderRow& order, const std::string& tracking, const catalog::Session& session,
                            bool overwrite) {
  if (tracking.empty()) return "empty";
  if (held_elsewhere(order, session)) return "locked";
  if (order.tracking == tracking) return "same";
  if (!order.tracking.empty() && !overwrite) return "has_tracking";
  return "found";
}

// Builds the line shown for one pasted row. `input` holds the key alone, not the whole row.
// Without an order the status is "missing" and the order's own fields keep their defaults; the
// carrier stays unset when its id is not among the names.
TrackingLine tracking_line(std::uint64_t number, const std::string& key, const std::string& tracking,
                           const OrderRow* order, const std::map<std::uint64_t, std::string>& carriers,
                           const catalog::Session& session, bool overwrite) {
  TrackingLine line;
  line.line = number;
  line.input = key;
  line.tracking = tracking;
  if (!order) {
    line.status = "missing";
    return line;
  }
  line.order_id = order->id;
  line.reference = order->reference;
  line.customer = customer(*order);
  if (const auto carrier = carriers.find(order->carrier_id); carrier != carriers.end()) line.carrier = carrier->second;
  line.status = tracking_status(*order, tracking, session, overwrite);
  return line;
}

// The new tracking number, then the move to the shipped state when asked and
// not already there.
void plan_tracking(const OrderRow& order, const std::string& tracking, std::optional<std::uint64_t> ship_state,
                   bool email, std::vector<Change>& changes) {
  // One order gives one or two changes. An order in state 3 with ship state 4 gets both the
  // tracking and the state change; one already in 4 gets the tracking only.
  changes.push_back(Change{order.id, "tracking", order.tracking, tracking});
  if (ship_state && *ship_state != order.state_id) changes.push_back(state_change(order, *ship_state, email));
}

// "empty", "locked" and "missing" all fall under errors. Each listed line is counted once, so the
// three counters add up to `read`.
void count_status(TrackingPreview& out, std::string_view status) {
  if (status == "found") {
    ++out.matched;
  } else if (status == "same" || status == "has_tracking") {
    ++out.has_tracking;
  } else {
    ++out.errors;
  }
}

}  // namespace

OrdersResult<TrackingPreview> orders_tracking_preview(const Host& host, const catalog::Current& current,
                                                      std::string_view text, std::optional<std::uint64_t> ship_state,
                                                      bool email, bool overwrite) {
  auto opened = catalog::session(current);
  if (!opened) return std::unexpected(std::move(opened.error()));
  catalog::Session& session = **opened;

  auto recent = all_orders(session);
  if (!recent) return std::unexpected(std::move(recent.error()));
  const std::map<std::uint64_t, std::string> carriers = carrier_names(recent->carriers);
  // Points into recent->items, which stays alive and unchanged until the end of this function.
  const std::map<std::string, const OrderRow*> by_key = orders_by_key(recent->items);

  TrackingPreview out;
  std::vector<Change> changes;
  std::uint64_t number = 0;
  for (const std::string_view raw : pasted_lines(text)) {
    // Counts blank and header lines too, before they are skipped, so the number shown is the one
    // in the user's text.
    ++number;
    const auto pair = split_pair(raw);
    if (!pair) continue;
    const auto& [key, tracking] = *pair;
    const OrderRow* order = order_for(by_key, key);
    if (is_column_header(number, order, key)) continue;
    TrackingLine line = tracking_line(number, key, tracking, order, carriers, session, overwrite);
    // "found" is given only to a line with an order, which is what allows *order here. The other
    // statuses are listed without entering the plan.
    if (line.status == "found") plan_tracking(*order, tracking, ship_state, email, changes);
    count_status(out, line.status);
    out.lines.push_back(std::move(line));
  }
  // Blank lines and the header have been skipped by now and are not part of `read`.
  out.read = out.lines.size();
  // Counts matched lines rather than changes, since a ship state can add a second change for the
  // same order.
  out.label = "Suivi : " + std::to_string(out.matched) + " commande" + plural(out.matched) +
              (ship_state ? " et passage en expédiée" : "");
  // `shipState` is written as null when no move was asked, so the key is present either way.
  const std::string params =
      nlohmann::json{{"shipState", ship_state ? nlohmann::json(*ship_state) : nlohmann::json(nullptr)}}.dump();
  out.plan_id = store_plan(current, session, "order_tracking", out.label, std::move(changes), params,
                           host.clock().unix_seconds());
  return out;
}

OrdersResult<std::uint64_t> order_tracking_plan(const Host& host, const catalog::Current& current, std::uint64_t id,
                                                std::string_view tracking) {
  auto opened = catalog::session(current);
  if (!opened) return std::unexpected(std::move(opened.error()));
  catalog::Session& session = **opened;
  // Trimmed first so that a field holding only spaces counts as empty.
  const std::string trimmed(unicode::trim(tracking));

  const std::uint64_t one[] = {id};
  auto orders = by_ids(session, one);
  if (!orders) return std::unexpected(std::move(orders.error()));
  // An id the shop does not answer for ends here, before front() reads the first order.
  if (orders->empty()) return std::unexpected(AppError::validation("commande introuvable"));
  const OrderRow& order = orders->front();
  // Another station's lock refuses the whole request, as there is no preview line on which to note
  // an exclusion.
  if (held_elsewhere(order, session)) {
    return std::unexpected(
        AppError::validation("commande en préparation sur " + order.locked_by.value_or(std::string())));
  }
  // Unlike the pasted list, an empty number is accepted here and clears the tracking, and an
  // existing number is replaced without an overwrite choice. The old value goes into the change
  // beside the new one.
  std::vector<Change> changes = {Change{order.id, "tracking", order.tracking, trimmed}};
  // Reference "ABCD" with "6A12" reads "Suivi ABCD : 6A12", and with an empty number "Suivi ABCD :
  // effacé".
  std::string label = "Suivi " + order.reference + " : " + (trimmed.empty() ? std::string("effacé") : trimmed);
  const std::string params = nlohmann::json{{"orderId", id}}.dump();
  return store_plan(current, session, "order_tracking", std::move(label), std::move(changes), params,
                    host.clock().unix_seconds());
}

}  // namespace tavo_app_lib::orders
