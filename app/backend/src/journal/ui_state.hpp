#pragma once
// The documents kept in the journal database's ui_state table, one text per
// key: the page's preferences and saved views, the accounting settings and the
// import column profiles of each shop profile, and the update channel. Every
// read and write holds the journal lock for that one call.
// Declared in tavo_app_lib::ui_state.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"

namespace tavo_app_lib::catalog {
class Current;
struct Session;
}  // namespace tavo_app_lib::catalog

namespace tavo_app_lib::ui_state {

using tavo_core::AppError;

// Per shop profile: the prefix and the profile's id make the key.
inline constexpr std::string_view kPrefs = "prefs:";
inline constexpr std::string_view kViews = "views:";
inline constexpr std::string_view kAccounting = "accounting:";
inline constexpr std::string_view kImportProfiles = "import-profiles:";
// One for the installation.
inline constexpr std::string_view kUpdateChannel = "update_channel";

std::string shop_key(std::string_view prefix, std::string_view profile_id);

// The text stored under `key`; none when never stored.
std::expected<std::optional<std::string>, AppError> get(bulk::JournalState& journal, std::string_view key);
// Stores (or replaces) the text under `key`.
std::expected<void, AppError> set(bulk::JournalState& journal, std::string_view key, std::string_view value);
// Reads, changes and writes the text under `key` within one hold of the lock,
// so that two changes at once both land. `change` answers the new text.
using Change = std::function<std::string(const std::optional<std::string>& stored)>;
std::expected<void, AppError> update(bulk::JournalState& journal, std::string_view key, const Change& change);

// The text of `document` (one of the per-shop prefixes above) for the open
// shop's profile. Fails without an open shop.
std::expected<std::optional<std::string>, AppError> get_for_shop(const catalog::Current& current,
                                                                 bulk::JournalState& journal,
                                                                 std::string_view document);
// Stores the text of `document` for the session's profile.
std::expected<void, AppError> set_for_shop(const catalog::Session& session, bulk::JournalState& journal,
                                           std::string_view document, std::string_view text);

}  // namespace tavo_app_lib::ui_state
