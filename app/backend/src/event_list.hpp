/*
 * Ties each event name to its payload type, so emit refuses another type at compile time; sync and
 * sales progress share a payload and differ by name.
 */
#pragma once
// The declared events; include where one is emitted.

#include "events.hpp"
#include "tavo_engine/bulk_run.hpp"
#include "tavo_engine/sync_records.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib::events {

inline constexpr Event<tavo_engine::Progress> kSyncProgress{"sync-progress"};
inline constexpr Event<tavo_engine::Progress> kSalesProgress{"sales-progress"};
inline constexpr Event<tavo_engine::BulkProgress> kBulkProgress{"bulk-progress"};
inline constexpr Event<updates::UpdateInfo> kUpdateAvailable{"update-available"};

}  // namespace tavo_app_lib::events
