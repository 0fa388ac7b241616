#pragma once
// What the page knows of the open catalog (which shop, how many cached
// products, when the cache was last synchronised, whether it must be
// rebuilt before it can be trusted), and the catalog synchronisation
// command that brings the cache up to date and answers with it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_engine/sync_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {

class Host;

namespace catalog {

struct Session;
class Current;
class CatalogStores;

struct CatalogInfo {
  std::string profile_id;
  std::string name;
  std::string url;  // as stored in the profile
  std::string station;
  std::uint64_t count = 0;
  // The cache's "last_sync_at"; none when absent or not a whole number.
  std::optional<std::int64_t> last_sync_at;
  bool needs_full_sync = false;

  bool operator==(const CatalogInfo&) const = default;
};

struct SyncResult {
  tavo_engine::SyncReport report;
  CatalogInfo info;
};

// A stored "last_sync_at": an optional sign and decimal digits within the
// signed 64-bit range; anything else is none.
std::optional<std::int64_t> parse_sync_seconds(std::string_view text);

// Reads the count and "last_sync_at" under the catalog cache's lock.
std::expected<CatalogInfo, tavo_core::AppError> info(const Session& session);

// "catalog_open": the saved profile's shop becomes the open one, with its
// catalog cache (shared with the profile's other sessions), sales cache and
// thumbnail folder.
std::expected<CatalogInfo, tavo_core::AppError> catalog_open(Host& host, Current& current, CatalogStores& stores,
                                                             const std::string& profile_id);

// "catalog_sync": one synchronisation at a time per session, and one full
// rebuild at a time per profile whichever session asks ("une
// synchronisation est déjà en cours"), incremental unless `full` asks for a
// rebuild or the session needs one; "sync-progress" events while it runs.
// A successful run clears the session's needs-full-sync flag.
std::expected<SyncResult, tavo_core::AppError> catalog_sync(Host& host, const Current& current, bool full);

const tavo_base::json::Kind& tavo_json_kind(const CatalogInfo*);
const tavo_base::json::Kind& tavo_json_kind(const SyncResult*);

}  // namespace catalog
}  // namespace tavo_app_lib
