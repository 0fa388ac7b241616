// Cart rules (promo codes): the shop's list and usage, passed through, and
// the purge of the expired codes that no order used.

#include <bit>
#include <nlohmann/json.hpp>

#include "bulk/plan_store.hpp"
#include "catalog/catalog.hpp"
#include "promos/promos.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::promos {

namespace json = tavo_base::json;
using tavo_store::journal::Change;

namespace {

constexpr std::uint64_t kPurgePlanMixing = 0xC0DE;
constexpr unsigned kPurgePlanRotation = 30;

using tavo_base::plural;

// A missing key, a null or a value of another type gives an empty string; calling get on the wrong
// type without this check would throw.
std::string text_member(const nlohmann::json& rule, const char* key) {
  const auto it = rule.find(key);
  return it != rule.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Signed negatives, decimals and numbers sent as text all give 0, the same as a missing key, so a
// caller can't tell 0 from absent.
std::uint64_t unsigned_member(const nlohmann::json& rule, const char* key) {
  const auto it = rule.find(key);
  return it != rule.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

// The pointer argument is unnamed and unread: its type alone selects the overload. The static is
// built on the first call and shared afterwards.
const json::Kind& tavo_json_kind(const PurgeLine*) {
  static const json::Record<PurgeLine> kind{"PurgeLine",
                                            json::field("id", &PurgeLine::id),
                                            json::field("code", &PurgeLine::code),
                                            json::field("name", &PurgeLine::name),
                                            json::field("to", &PurgeLine::to),
                                            json::field("carts", &PurgeLine::carts)};
  return kind;
}

const json::Kind& tavo_json_kind(const PurgePreview*) {
  static const json::Record<PurgePreview> kind{"PurgePreview", json::field("planId", &PurgePreview::plan_id),
                                               json::field("label", &PurgePreview::label),
                                               json::field("lines", &PurgePreview::lines)};
  return kind;
}

// Filters in one pass and keeps the input order. Anything malformed is skipped rather than
// reported, so a doubtful rule stays out of the purge. An empty now_local selects nothing, since
// no text sorts before an empty one.
std::vector<PurgeLine> expired_unused(const nlohmann::json& rules, std::string_view now_local) {
  std::vector<PurgeLine> out;
  if (!rules.is_array()) return out;
  for (const nlohmann::json& rule : rules) {
    if (!rule.is_object()) continue;
    const auto to = rule.find("to");
    if (to == rule.end() || !to->is_string()) continue;
    // Text order equals time order only because both sides are zero-padded from year to second:
    // "2025-06-30 23:59:59" sorts before "2025-07-01 00:00:00".
    const std::string& end = to->get_ref<const std::string&>();
    // "0000…" is a rule without an end; a rule ending exactly now is still valid.
    if (end.empty() || end.starts_with("0000") || !(std::string_view(end) < now_local)) continue;
    const auto orders = rule.find("orders");
    // Unused must be proven: a missing count, or one that isn't an unsigned number, keeps the rule
    // out just as a count above zero does.
    if (orders == rule.end() || !orders->is_number_unsigned() || orders->get<std::uint64_t>() != 0) continue;
    // The cart count is carried for display only; a rule still sitting in carts is listed all the
    // same.
    PurgeLine line{unsigned_member(rule, "id"), text_member(rule, "code"), text_member(rule, "name"), end,
                   unsigned_member(rule, "carts")};
    // Zero is what unsigned_member returns for an unreadable id, and a deletion needs a real one
    // to target.
    if (line.id != 0) out.push_back(std::move(line));
  }
  return out;
}

PromosResult<tavo_connector::JsonValue> cart_rules(const catalog::Current& current, std::optional<std::uint64_t> id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return (*session)->shop_connector->cart_rules(id);
}

// Reads every rule from the shop, filters them with expired_unused, then stores one deletion per
// kept line as a plan. Nothing is deleted here.
PromosResult<PurgePreview> cart_rules_purge_preview(const Host& host, const catalog::Current& current,
                                                    std::string_view now_local) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto answer = (*session)->shop_connector->cart_rules(std::nullopt);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A reference into answer, as is the items pointer below, so answer has to stay alive until the
  // lines are built.
  const nlohmann::json& list = answer->get();
  static const nlohmann::json kNone = nlohmann::json::array();
  // Starts on an empty array, so an answer that isn't an object, or has no "items", yields an
  // empty preview instead of an error.
  const nlohmann::json* items = &kNone;
  if (list.is_object()) {
    const auto found = list.find("items");
    if (found != list.end()) items = &*found;
  }
  PurgePreview out;
  out.lines = expired_unused(*items, now_local);
  const std::size_t n = out.lines.size();
  out.label = "Suppression de " + std::to_string(n) + " code" + plural(n) + " promo périmé" + plural(n) +
              " non utilisé" + plural(n);
  std::vector<Change> changes;
  changes.reserve(n);
  for (const PurgeLine& line : out.lines)
    changes.push_back(Change{line.id, "cartRuleDelete", line.code, std::string()});
  // Runs even when no rule qualifies; the stored plan then holds no changes.
  out.plan_id = bulk::store_plan(current, **session,
                                 bulk::plan_id(host.clock().unix_seconds(), kPurgePlanMixing, n, kPurgePlanRotation),
                                 {.kind = "cart_rules_purge", .label = out.label, .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::promos
