#pragma once
// The accounting export: the chart of accounts of the open shop, the preview
// of a period's journals, and the files written for the accountant. Nothing
// here changes the shop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/accounting_records.hpp"
#include "tavo_core/accounting_format.hpp"
#include "tavo_core/accounting_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::catalog {
class Current;
}

namespace tavo_app_lib::accounting {

using tavo_core::AppError;
using tavo_core::accounting::Format;
using tavo_core::accounting::Journal;
using tavo_core::accounting::Settings;

// How many entries of each journal the preview sends; its totals still cover
// the whole journal.
inline constexpr std::size_t kPreviewEntries = 400;

// A period end as the page sends it: 10 bytes, "-" as the 5th and 8th,
// digits elsewhere once the dashes are dropped. Month and day ranges are
// the shop's to judge.
bool valid_date(std::string_view text);

// A period read from the open shop, with the profile it was read from: the
// export journals under that profile and station even if another shop is
// opened meanwhile.
struct Period {
  tavo_connector::PeriodData data;
  std::string profile_id;
  std::string station;
};

// Checks the dates ("période invalide", before anything else), then reads the
// period from the open shop.
std::expected<Period, AppError> period(const catalog::Current& current, std::string_view from, std::string_view to);

// Shows the file in the file manager; a failure is ignored.
void open_in_folder(Host& host, const std::filesystem::path& path);

struct AccountingPreview {
  std::uint64_t invoices = 0;
  std::uint64_t slips = 0;
  std::uint64_t payments = 0;
  Journal sales;
  Journal bank;
};
const tavo_base::json::Kind& tavo_json_kind(const AccountingPreview*);

// The stored chart of the open profile; the defaults when none was saved or
// the stored text no longer reads (it stays until the next save).
std::expected<Settings, AppError> accounting_settings(const catalog::Current& current, bulk::JournalState& journal);
std::expected<void, AppError> accounting_settings_save(const catalog::Current& current, bulk::JournalState& journal,
                                                       const Settings& settings);
std::expected<AccountingPreview, AppError> accounting_preview(const catalog::Current& current, std::string_view from,
                                                              std::string_view to, const Settings& settings);
// Writes the sales or payments journal, or the documents listing, into the
// "Comptabilité" folder of the downloads, journals the export, shows the
// file; answers its path. An unbalanced journal is refused.
std::expected<std::string, AppError> accounting_export(Host& host, const catalog::Current& current,
                                                       bulk::JournalState& journal, std::string_view from,
                                                       std::string_view to, const Settings& settings, Format format,
                                                       std::string_view what);

}  // namespace tavo_app_lib::accounting
