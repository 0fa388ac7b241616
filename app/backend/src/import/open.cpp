// Opening an import file and the saved column profiles of a shop.

#include "import/import.hpp"
#include "journal/ui_state.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_import/read.hpp"

namespace tavo_app_lib::import {

namespace json = tavo_base::json;

namespace {

constexpr std::size_t kSamples = 3;
// The page shows headers and samples in narrow cells: a longer text is cut,
// so that the answer stays within a few times the file's size whatever one
// cell holds.
constexpr std::size_t kMostShownCharacters = 200;

// Cuts by code points, so that a UTF-8 character is not split. Comparing byte sizes tells whether
// something was left out: a text of 200 characters comes back as it is, one of 201 as its first
// 200 and an ellipsis.
std::string shown(std::string_view text) {
  const std::string_view kept = tavo_base::unicode::prefix_code_points(text, kMostShownCharacters);
  return kept.size() == text.size() ? std::string(text) : std::string(kept) + "…";
}

// Copies of the header texts, uncut: import_open matches on them first and shortens its own copy
// afterwards, while the table keeps the full ones.
std::vector<std::string> header_texts(const tavo_import::Table& table) {
  std::vector<std::string> out;
  for (std::string_view header : table.headers()) out.emplace_back(header);
  return out;
}

// The stored list; none stored, or a text that does not read, is no profile.
std::vector<Profile> profiles_of(const std::optional<std::string>& stored) {
  if (!stored.has_value()) return {};
  auto profiles = json::read_text<std::vector<Profile>>(stored.value());
  return profiles ? std::move(*profiles) : std::vector<Profile>{};
}

// Reads the headers from the table of the open file, not from what the page was sent: those may be
// cut, and a profile stored under cut texts would not match the same file next time.
std::expected<std::vector<std::string>, AppError> open_headers(catalog::Session& session) {
  auto file = session.open_import.with([](const std::optional<OpenFile>& open) { return open; });
  if (!file) return std::unexpected(AppError::validation("aucun fichier ouvert"));
  return header_texts(*file->table);
}

}  // namespace

// These names are more than the page's view of a profile: import_profile_save stores the list with
// them and profiles_of reads it back. Changing one also concerns the lists already stored.
const json::Kind& tavo_json_kind(const Profile*) {
  static const json::Record<Profile> kind{"ImportProfile", json::field("name", &Profile::name),
                                          json::field("columns", &Profile::columns), json::field("key", &Profile::key)};
  return kind;
}

const json::Kind& tavo_json_kind(const Opened*) {
  static const json::Record<Opened> kind{"Opened",
                                         json::field("name", &Opened::name),
                                         json::field("rows", &Opened::rows),
                                         json::field("headers", &Opened::headers),
                                         json::field("samples", &Opened::samples),
                                         json::field("encoding", &Opened::encoding),
                                         json::field("separator", &Opened::separator),
                                         json::field("mapping", &Opened::mapping),
                                         json::field("key", &Opened::key),
                                         json::field("profiles", &Opened::profiles),
                                         json::field("profile", &Opened::profile),
                                         json::field("fields", &Opened::fields),
                                         json::field("customerFields", &Opened::customer_fields),
                                         json::field("customerMapping", &Opened::customer_mapping)};
  return kind;
}

// One pass over the rows fills all columns together and stops as soon as each has its samples. A
// column with fewer filled cells keeps the pass going to the last row and ends up with a shorter
// list.
std::vector<std::vector<std::string>> samples(const tavo_import::Table& table) {
  const std::size_t width = table.headers().size();
  std::vector<std::vector<std::string>> out(width);
  std::size_t complete = 0;
  for (const tavo_import::RowView row : table.rows()) {
    // A row may be shorter than the header line, and cells beyond the last header belong to no
    // column: both bounds are needed.
    for (std::size_t column = 0; column < width && column < row.size(); ++column) {
      auto& taken = out[column];
      if (taken.size() >= kSamples || row[column].empty()) continue;
      taken.push_back(shown(row[column]));
      // A column is counted once, when it takes its third sample; the test above skips it from
      // then on, so `complete` cannot pass `width`.
      if (taken.size() == kSamples) ++complete;
    }
    if (complete == width) break;
  }
  return out;
}

std::optional<std::size_t> choose_profile(const std::vector<Profile>& profiles,
                                          const std::vector<std::string>& headers) {
  std::optional<std::size_t> chosen;
  std::size_t best = 0;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const Profile& profile = profiles[i];
    if (profile.columns.empty()) continue;
    std::size_t score = 0;
    for (const std::string& header : headers)
      if (profile.columns.contains(header)) ++score;
    // At least half means 3 of 5 headers (2 × 2 is below 5) but 2 of 4. The test on zero matters
    // for a file without headers, where half of nothing would be reached by any profile. An equal
    // score is not skipped, which is how the later profile wins a tie.
    if (score == 0 || 2 * score < headers.size() || score < best) continue;
    best = score;
    chosen = i;
  }
  return chosen;
}

// A journal that cannot be read is an error for the caller, unlike a stored text that does not
// read, which profiles_of turns into an empty list.
std::expected<std::vector<Profile>, AppError> load_profiles(bulk::JournalState& journal, std::string_view profile_id) {
  auto stored = ui_state::get(journal, ui_state::shop_key(ui_state::kImportProfiles, profile_id));
  if (!stored) return std::unexpected(stored.error());
  return profiles_of(*stored);
}

// The session is changed last: a file that does not decode or read, or whose shop profiles fail to
// load, leaves the earlier open file in place. A successful opening also drops the combinations
// held for previews, so the next preview that needs them asks the shop again.
std::expected<Opened, AppError> import_open(const catalog::Current& current, bulk::JournalState& journal,
                                            std::string_view name, std::string_view data) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto bytes = tavo_base::base64::decode(data);
  if (!bytes) return std::unexpected(AppError::validation("fichier illisible"));
  // The limit applies to the decoded file; the base64 text that carries it is about a third
  // longer.
  if (bytes->size() > kMaxImportBytes)
    return std::unexpected(AppError::validation("fichier trop volumineux (50 Mo au plus)"));
  auto table = tavo_import::read(name, *bytes);
  if (!table) return std::unexpected(table.error());
  // The table is used alone from here on and must not point into these bytes. Giving them up now
  // avoids holding the file twice while the answer is built.
  bytes->clear();
  bytes->shrink_to_fit();

  Opened out;
  out.name = std::string(name);
  out.rows = (*table)->rows().size();
  out.headers = header_texts(**table);
  out.samples = samples(**table);
  out.encoding = (*table)->encoding();
  out.separator = (*table)->separator();

  auto profiles = load_profiles(journal, (*session)->shop_profile.id);
  if (!profiles) return std::unexpected(profiles.error());
  out.profiles = std::move(*profiles);
  // Suggestions come first and a matching profile is laid over them, so a header the profile does
  // not know keeps its suggestion. The list is indexed by header below and needs one entry for
  // each.
  out.mapping = tavo_import::plan::suggest(out.headers);
  if (auto chosen = choose_profile(out.profiles, out.headers)) {
    const Profile& profile = out.profiles[*chosen];
    // A header the profile knows as ignored (no field) is applied too, and clears what was
    // suggested for that column.
    for (std::size_t i = 0; i < out.headers.size(); ++i)
      if (auto known = profile.columns.find(out.headers[i]); known != profile.columns.end())
        out.mapping[i] = known->second;
    out.key = profile.key;
    out.profile = profile.name;
  }
  // The fields are reached by casting 0 to kFieldCount - 1, so the values of Field must follow one
  // another from zero.
  for (std::size_t f = 0; f < tavo_import::plan::kFieldCount; ++f) {
    const auto field = static_cast<Field>(f);
    out.fields.emplace_back(tavo_import::plan::field_name(field), tavo_import::plan::field_label(field));
  }
  // The customer fields are named one by one here: a new one reaches the page only once it is
  // added to this list.
  for (CustomerField field : {CustomerField::Email, CustomerField::Groups, CustomerField::Newsletter})
    out.customer_fields.emplace_back(json::enum_name(field), tavo_import::customers::field_label(field));
  out.customer_mapping = tavo_import::customers::suggest(out.headers);

  // Matched against profiles and suggestions whole, shown cut.
  for (std::string& header : out.headers) header = shown(header);
  (*session)->open_import.with([&](std::optional<OpenFile>& open) { open = OpenFile{out.name, std::move(*table)}; });
  (*session)->import_combinations.with([](auto& loaded) { loaded.reset(); });
  return out;
}

std::expected<std::vector<Profile>, AppError> import_profile_save(const catalog::Current& current,
                                                                  bulk::JournalState& journal, std::string_view name,
                                                                  const std::vector<std::optional<Field>>& mapping,
                                                                  MatchKey key) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // A profile can only be saved while a file is open, since the page sends fields by position and
  // the header texts come from that file.
  auto headers = open_headers(**session);
  if (!headers) return std::unexpected(headers.error());

  // Saved under its trimmed name, which also names the entry it replaces.
  Profile profile{std::string(tavo_base::unicode::trim(name)), {}, key};
  // Columns that share a header text share one entry, and the last of them decides. Headers beyond
  // the end of a shorter mapping are not stored.
  for (std::size_t i = 0; i < headers->size() && i < mapping.size(); ++i)
    profile.columns.insert_or_assign((*headers)[i], mapping[i]);

  // Read, change and write under one hold of the journal: two saves at once
  // must both land, not the later one overwrite the earlier's list.
  std::vector<Profile> profiles;
  // The callback turns the stored text into the one to store, and leaves the same list in
  // `profiles`: what the caller receives is what was written.
  auto saved = ui_state::update(journal, ui_state::shop_key(ui_state::kImportProfiles, (*session)->shop_profile.id),
                                [&](const std::optional<std::string>& stored) {
                                  profiles = profiles_of(stored);
                                  // The saved profile goes to the end even when it replaces one of
                                  // the same name, so it becomes the one choose_profile prefers
                                  // among equal scores.
                                  std::erase_if(profiles, [&](const Profile& p) { return p.name == profile.name; });
                                  profiles.push_back(profile);
                                  return json::write(profiles);
                                });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return profiles;
}

}  // namespace tavo_app_lib::import
