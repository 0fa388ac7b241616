#pragma once
// The two records shared by the catalog synchronisations (and by the sales
// one for its progress): the payload of the "sync-progress" event and the
// report of a run. Both are written to the page, keys in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavo_base::json {
class Kind;
}

namespace tavo_engine {

enum class SyncMode { Full, Delta };  // "full", "delta"

struct Progress {
  SyncMode mode = SyncMode::Full;
  std::uint64_t done = 0;   // products written (or re-read) so far in this run
  std::uint64_t total = 0;  // expected; never below `done`

  bool operator==(const Progress&) const = default;
};

// Why a full rebuild ran, as the page shows it.
inline constexpr std::string_view kReasonAsked = "resynchronisation demandée";
inline constexpr std::string_view kReasonNewCache = "cache absent ou schéma modifié";
inline constexpr std::string_view kReasonFeedPurged = "journal des changements purgé depuis la dernière synchro";

struct SyncReport {
  SyncMode mode = SyncMode::Full;
  std::optional<std::string> full_reason;  // none for an incremental run
  std::uint64_t upserted = 0;
  std::uint64_t deleted = 0;      // always 0 after a full rebuild
  std::uint64_t total_local = 0;  // products cached after the run
  // [shop's count, total_local] when they differ.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> mismatch;

  bool operator==(const SyncReport&) const = default;
};

const tavo_base::json::Kind& tavo_json_kind(const SyncMode*);
const tavo_base::json::Kind& tavo_json_kind(const Progress*);
const tavo_base::json::Kind& tavo_json_kind(const SyncReport*);

}  // namespace tavo_engine
