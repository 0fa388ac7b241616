/*
 * Builds the summary of an open session and describes it, along with the synchronisation result,
 * to the JSON layer. The summary joins profile fields copied from the session, two values read
 * from its catalog store and the session's rebuild flag. The stored time is text, so it goes
 * through a strict parser first. A failed store read ends the summary with that error, while
 * unreadable time text only leaves the time empty.
 */
#include "catalog/catalog_info.hpp"

#include <charconv>
#include <string_view>

#include "catalog/catalog.hpp"
#include "tavo_base/json.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::catalog {

namespace json = tavo_base::json;

// Anything unexpected is no time at all rather than a wrong one.
std::optional<std::int64_t> parse_sync_seconds(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // Checking after one sign is removed refuses "+-5", which would otherwise reach from_chars as
  // "-5" and be accepted.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes a "-" but not a "+".
  const std::string_view number = text.starts_with('+') ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Digits alone can still overflow: "9223372036854775808" is one past the maximum and gives none.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::expected<CatalogInfo, tavo_core::AppError> info(const Session& session) {
  // Both store reads share one `with` call, so no other user of the lock can change the store
  // between them.
  return session.catalog_store->with([&](tavo_store::Store& store) -> std::expected<CatalogInfo, tavo_core::AppError> {
    CatalogInfo out;
    out.profile_id = session.shop_profile.id;
    out.name = session.shop_profile.name;
    out.url = session.shop_profile.url;
    out.station = session.shop_profile.station;
    auto count = store.count();
    if (!count) return std::unexpected(std::move(count.error()));
    out.count = *count;
    auto last = store.state("last_sync_at");
    if (!last) return std::unexpected(std::move(last.error()));
    // A missing entry is not an error: `last_sync_at` stays empty.
    if (*last) out.last_sync_at = parse_sync_seconds(**last);
    out.needs_full_sync = session.needs_full_sync.load();
    return out;
  });
}

// The pointer only selects the overload and is never read. The static is built on the first call,
// so the returned reference stays valid afterwards.
const json::Kind& tavo_json_kind(const CatalogInfo*) {
  static const json::Record<CatalogInfo> kind{"CatalogInfo",
                                              json::field("profileId", &CatalogInfo::profile_id),
                                              json::field("name", &CatalogInfo::name),
                                              json::field("url", &CatalogInfo::url),
                                              json::field("station", &CatalogInfo::station),
                                              json::field("count", &CatalogInfo::count),
                                              json::field("lastSyncAt", &CatalogInfo::last_sync_at),
                                              json::field("needsFullSync", &CatalogInfo::needs_full_sync)};
  return kind;
}

const json::Kind& tavo_json_kind(const SyncResult*) {
  static const json::Record<SyncResult> kind{"SyncResult", json::field("report", &SyncResult::report),
                                             json::field("info", &SyncResult::info)};
  return kind;
}

}  // namespace tavo_app_lib::catalog
