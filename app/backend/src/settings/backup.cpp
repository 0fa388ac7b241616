// "settings_backup": a copy of the journal database in the Downloads folder.

#include "settings/settings.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"

namespace tavo_app_lib::settings {

namespace fs = std::filesystem;

// Writes a timestamped copy of the journal database into the downloads folder, shows it and
// answers its path. The copy runs inside journal.with, and the file is shown only once it
// succeeds.
std::expected<std::string, AppError> settings_backup(Host& host, bulk::JournalState& journal) {
  const auto folder = downloads(host);
  if (!folder) return std::unexpected(folder.error());
  // At clock second 1700000000 the file is settings-1700000000.db.
  const fs::path path = *folder / ("settings-" + std::to_string(host.clock().unix_seconds()) + ".db");
  auto written = journal.with([&](tavo_store::journal::Journal& j) { return j.backup_to(path); });
  if (!written) return std::unexpected(written.error());
  reveal(host, path);
  return path.string();
}

}  // namespace tavo_app_lib::settings
