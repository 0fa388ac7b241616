#pragma once
// File imports: a CSV or XLSX file opened into the session, mapped to
// product or customer fields (with saved column profiles per shop),
// previewed as a pending plan, and its rejected rows saved for correction.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.hpp"
#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_import/customers.hpp"
#include "tavo_import/plan.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::import {

using tavo_core::AppError;
using tavo_import::customers::CustomerField;
using tavo_import::plan::Field;
using tavo_import::plan::MatchKey;

// A saved column profile: header text → field (none: column ignored).
struct Profile {
  std::string name;
  std::map<std::string, std::optional<Field>> columns;
  MatchKey key = MatchKey::Reference;
  bool operator==(const Profile&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const Profile*);

struct Opened {
  std::string name;
  std::uint64_t rows = 0;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> samples;  // per column, the first three non-empty cells
  std::string encoding;
  std::string separator;
  std::vector<std::optional<Field>> mapping;
  MatchKey key = MatchKey::Reference;
  std::vector<Profile> profiles;
  std::optional<std::string> profile;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::pair<std::string, std::string>> customer_fields;
  std::vector<std::optional<CustomerField>> customer_mapping;
};
const tavo_base::json::Kind& tavo_json_kind(const Opened*);

struct ImportPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  tavo_import::plan::Counts counts;
  std::uint64_t sent = 0;
  std::vector<tavo_import::plan::Line> lines;  // errors, then missing, then the rest; at most kImportLineCap
};
const tavo_base::json::Kind& tavo_json_kind(const ImportPreview*);

struct CustomerImportPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  tavo_import::plan::Counts counts;
  std::uint64_t sent = 0;
  std::vector<tavo_import::customers::Line> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const CustomerImportPreview*);

// The member of an import plan's parameters that lists the products whose
// brand was written over one the shop could not tell.
inline constexpr std::string_view kBrandUnknown = "brandUnknown";
// Takes out of an import's undo the brand writes that have no brand to go
// back to, as `params` (the import plan's parameters) lists them; gives how
// many were taken out.
std::size_t drop_unknown_brands(std::string_view params, std::vector<tavo_store::journal::Change>& undo);

inline constexpr std::size_t kImportLineCap = 3000;
// The largest file "import_open" reads (50 MiB).
inline constexpr std::size_t kMaxImportBytes = 52428800;

// ---- opening and profiles

std::expected<Opened, AppError> import_open(const catalog::Current& current, bulk::JournalState& journal,
                                            std::string_view name, std::string_view data);
std::expected<std::vector<Profile>, AppError> import_profile_save(const catalog::Current& current,
                                                                  bulk::JournalState& journal, std::string_view name,
                                                                  const std::vector<std::optional<Field>>& mapping,
                                                                  MatchKey key);
// The shop profile's saved profiles; an unreadable list reads as none.
std::expected<std::vector<Profile>, AppError> load_profiles(bulk::JournalState& journal, std::string_view profile_id);
// The profile applied to a file with these headers, if any: the one knowing
// most headers, at least half of them (the later one on a tie).
std::optional<std::size_t> choose_profile(const std::vector<Profile>& profiles,
                                          const std::vector<std::string>& headers);
// One entry per header: the first three non-empty cells of its column.
std::vector<std::vector<std::string>> samples(const tavo_import::Table& table);

// ---- previews

// The open file's name and its plan against the catalog cache and the shop,
// diffs filled for the first `shown` lines as `tavo_import::plan::plan` does.
std::expected<std::pair<std::string, tavo_import::plan::Planned>, AppError> planned(
    catalog::Session& session, const tavo_import::plan::Options& options, std::size_t shown);
std::expected<ImportPreview, AppError> import_preview(const Host& host, const catalog::Current& current,
                                                      const tavo_import::plan::Options& options);
std::expected<CustomerImportPreview, AppError> customer_import_preview(const Host& host,
                                                                       const catalog::Current& current,
                                                                       const tavo_import::customers::Mapping& mapping);
std::expected<std::string, AppError> import_errors_export(Host& host, const catalog::Current& current,
                                                          const tavo_import::plan::Options& options);

// The image list of an "images" change: [{"clientKey": "{key}-{i}", "url"}…];
// a text that is not a JSON list of strings gives "[]".
std::string image_specs(std::string_view urls, std::string_view image_key);

}  // namespace tavo_app_lib::import
