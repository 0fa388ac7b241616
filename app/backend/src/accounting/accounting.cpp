// The accounting commands' bodies: settings stored per shop profile, the
// period read from the shop, previews and exports.

#include <algorithm>

#include "accounting/accounting.hpp"
#include "catalog/catalog.hpp"
#include "files/downloads.hpp"
#include "journal/ui_state.hpp"
#include "settings/settings.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_core/accounting_journals.hpp"
#include "tavo_core/accounting_layouts.hpp"

namespace tavo_app_lib::accounting {

namespace json = tavo_base::json;
namespace core = tavo_core::accounting;

namespace {

// One subfolder serves all three exports: sales, payments and documents.
constexpr std::string_view kFolder = "Comptabilité";

// Turns "2024-12-31" into "20241231", the form the FEC file name takes.
std::string without_dashes(std::string_view date) {
  std::string out;
  for (const char c : date) {
    if (c != '-') out += c;
  }
  return out;
}

// Builds the JSON text kept as the journalled action's parameters. The writer fills `out` by
// reference, so finish() has to run before `out` is returned.
std::string export_params(Format format, std::string_view from, std::string_view to, std::string_view what) {
  std::string out;
  json::ObjectWriter params(out);
  json::write_text_entry(params, "format", core::format_name(format));
  json::write_text_entry(params, "from", from);
  json::write_text_entry(params, "to", to);
  json::write_text_entry(params, "what", what);
  params.finish();
  return out;
}

// What an export writes: the file's name, its text, and whether it carries
// the byte-order mark (the FEC must not).
struct ExportFile {
  std::string name;
  std::string text;
  bool byte_order_mark = true;
};

// Prepares the whole export in memory and touches no disk, so a refusal here leaves neither a file
// nor a journal entry. The dates go into file names unchecked: the caller has already passed them
// through period().
std::expected<ExportFile, AppError> export_file(const tavo_connector::PeriodData& data, std::string_view from,
                                                std::string_view to, const Settings& settings, Format format,
                                                std::string_view what) {
  const std::string period = std::string(from) + "_" + std::string(to);
  // The listing returns before any journal is posted, so the chart of accounts, the balance check
  // and `format` play no part: it is a .csv with a byte-order mark even when the FEC format was
  // chosen.
  if (what == "documents") {
    auto list = core::documents_list(data);
    if (!list) return std::unexpected(std::move(list.error()));
    return ExportFile{"factures-avoirs-" + period + ".csv", std::move(*list), true};
  }
  std::expected<Journal, AppError> posted;
  std::string word;
  if (what == "sales") {
    posted = core::sales_journal(data, settings);
    word = "ventes";
  } else if (what == "payments") {
    posted = core::payments_journal(data, settings);
    word = "encaissements";
  } else {
    // An unknown word is refused only here, after the period has been read from the shop.
    return std::unexpected(AppError::validation("export : sales, payments ou documents"));
  }
  if (!posted) return std::unexpected(std::move(posted.error()));
  const Journal& journal = *posted;
  // The preview makes no such check, so an unbalanced journal can still be looked at there with
  // its totals, but it cannot be exported.
  if (journal.total_debit != journal.total_credit) {
    return std::unexpected(AppError::validation("journal déséquilibré (débit " + journal.total_debit.to_string() +
                                                " ≠ crédit " + journal.total_credit.to_string() +
                                                ") : voir les anomalies"));
  }
  ExportFile file;
  file.text = core::write(journal.entries, format, settings);
  // Only the end date enters a FEC name. With a SIREN that comes out of the cleaning as 123456789,
  // sales up to 2024-12-31 give "123456789FEC20241231-ventes.txt".
  if (format == Format::Fec) {
    // The SIREN is typed by the user and names the file: only a plain name.
    file.name = import::safe_file_name(tavo_base::unicode::trim(settings.siren)) + "FEC" + without_dashes(to) + "-" +
                word + ".txt";
    file.byte_order_mark = false;
  } else {
    // Both dates and the format name are in this one: payments for the first quarter of 2024 start
    // with "encaissements-2024-01-01_2024-03-31-".
    file.name = word + "-" + period + "-" + std::string(core::format_name(format)) + ".csv";
  }
  return file;
}

}  // namespace

std::expected<Period, AppError> period(const catalog::Current& current, std::string_view from, std::string_view to) {
  // Comparing the texts is enough to order the dates, because valid_date has fixed the width and
  // the year comes first: "2024-02-01" sorts after "2024-01-31". Equal dates pass and give a
  // one-day period.
  if (!valid_date(from) || !valid_date(to) || from > to) {
    return std::unexpected(AppError::validation("période invalide"));
  }
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto data = (*session)->shop_connector->accounting(from, to);
  if (!data) return std::unexpected(std::move(data.error()));
  // The profile id and station come from the same session that answered, so they match the data
  // whatever `current` holds by now.
  return Period{std::move(*data), (*session)->shop_profile.id, (*session)->shop_profile.station};
}

void open_in_folder(Host& host, const std::filesystem::path& path) { settings::reveal(host, path); }

// The pointer only selects the overload and is never read. The record is built once, on the first
// call, and its quoted names are the JSON keys, so renaming one changes what the page receives.
const json::Kind& tavo_json_kind(const AccountingPreview*) {
  static const json::Record<AccountingPreview> kind{"AccountingPreview",
                                                    json::field("invoices", &AccountingPreview::invoices),
                                                    json::field("slips", &AccountingPreview::slips),
                                                    json::field("payments", &AccountingPreview::payments),
                                                    json::field("sales", &AccountingPreview::sales),
                                                    json::field("bank", &AccountingPreview::bank)};
  return kind;
}

// A failed lookup is returned to the caller, whereas a text that fails to parse is dropped in
// favour of the defaults.
std::expected<Settings, AppError> accounting_settings(const catalog::Current& current, bulk::JournalState& journal) {
  auto stored = ui_state::get_for_shop(current, journal, ui_state::kAccounting);
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::optional<std::string> text = std::move(*stored);
  if (!text) return Settings{};
  auto read = json::read_text<Settings>(*text);
  return read ? std::move(*read) : Settings{};
}

std::expected<void, AppError> accounting_settings_save(const catalog::Current& current, bulk::JournalState& journal,
                                                       const Settings& settings) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // The key and the JSON form must stay those accounting_settings reads back, or saved charts
  // would come back as defaults.
  return ui_state::set_for_shop(**session, journal, ui_state::kAccounting, json::write(settings));
}

// The chart comes from the caller, not from storage, so unsaved settings can be previewed. Both
// journals are posted, and an error in either one fails the whole preview.
std::expected<AccountingPreview, AppError> accounting_preview(const catalog::Current& current, std::string_view from,
                                                              std::string_view to, const Settings& settings) {
  auto read = period(current, from, to);
  if (!read) return std::unexpected(std::move(read.error()));
  AccountingPreview out;
  out.invoices = read->data.invoices.size();
  out.slips = read->data.slips.size();
  out.payments = read->data.payments.size();
  auto sales = core::sales_journal(read->data, settings);
  if (!sales) return std::unexpected(std::move(sales.error()));
  auto bank = core::payments_journal(read->data, settings);
  if (!bank) return std::unexpected(std::move(bank.error()));
  out.sales = std::move(*sales);
  out.bank = std::move(*bank);
  for (Journal* journal : {&out.sales, &out.bank}) {
    // The size test matters: resize alone would pad a shorter journal with blank entries. From
    // 1,000 entries the first 400 stay, and the totals, set when the journal was posted, are not
    // recomputed.
    if (journal->entries.size() > kPreviewEntries) journal->entries.resize(kPreviewEntries);
  }
  return out;
}

// Runs in a fixed order: read the period, build the file, save it, journal the action, show the
// file. Each failure ends the run with its error, so a journalling error is returned after the
// file has been written.
std::expected<std::string, AppError> accounting_export(Host& host, const catalog::Current& current,
                                                       bulk::JournalState& journal, std::string_view from,
                                                       std::string_view to, const Settings& settings, Format format,
                                                       std::string_view what) {
  auto read = period(current, from, to);
  if (!read) return std::unexpected(std::move(read.error()));
  auto file = export_file(read->data, from, to, settings, format, what);
  if (!file) return std::unexpected(std::move(file.error()));
  // Revealing is turned off here because open_in_folder does it at the end, once the action is
  // journalled.
  auto path = import::save_download(host, file->name, file->text,
                                    {.subfolder = kFolder, .byte_order_mark = file->byte_order_mark, .reveal = false});
  if (!path) return std::unexpected(std::move(path.error()));

  tavo_store::journal::NewAction action;
  action.profile_id = read->profile_id;
  action.station = read->station;
  action.kind = "export";
  action.label = "Export comptable " + std::string(what) + " " + std::string(from) + " → " + std::string(to) + " (" +
                 file->name + ")";
  action.params = export_params(format, from, to, what);
  // Start and finish share one hold of the lock, so no other journal call comes between them. The
  // lock is not recursive: calling journal.with again inside this lambda would deadlock. The
  // action carries an empty change list, and a failed start skips finish.
  auto journalled = journal.with([&](tavo_store::journal::Journal& j) -> tavo_store::journal::JournalResult<void> {
    auto id = j.start(action, {}, static_cast<std::int64_t>(host.clock().unix_seconds()));
    if (!id) return std::unexpected(std::move(id.error()));
    return j.finish(*id, static_cast<std::int64_t>(host.clock().unix_seconds()), std::nullopt);
  });
  if (!journalled) return std::unexpected(std::move(journalled.error()));
  open_in_folder(host, *path);
  return std::move(*path);
}

}  // namespace tavo_app_lib::accounting
