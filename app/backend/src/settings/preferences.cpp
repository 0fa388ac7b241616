// The page's per-shop documents: its preferences and its saved grid views.

#include "catalog/catalog.hpp"
#include "journal/ui_state.hpp"
#include "settings/settings.hpp"
#include "tavo_base/json.hpp"

namespace tavo_app_lib::settings {

namespace json = tavo_base::json;

// Reads and writes two text documents kept per shop in the journal, one under kPrefs and one under
// kViews. The getters hand the current shop holder straight to ui_state, while the setters first
// resolve the open session and pass it on, so a write without a session fails before the journal
// is touched.
std::expected<std::optional<std::string>, AppError> prefs_get(const catalog::Current& current,
                                                              bulk::JournalState& journal) {
  return ui_state::get_for_shop(current, journal, ui_state::kPrefs);
}

std::expected<void, AppError> prefs_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view prefs) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // The parse is only a test: its result is discarded and the original text is stored. Unreadable
  // text is answered as a validation error and the stored preferences stay as they were.
  if (auto parsed = json::Document::parse(prefs, false); !parsed) {
    return std::unexpected(AppError::validation("préférences illisibles : " + parsed.error()));
  }
  return ui_state::set_for_shop(**session, journal, ui_state::kPrefs, prefs);
}

std::expected<std::optional<std::string>, AppError> views_get(const catalog::Current& current,
                                                              bulk::JournalState& journal) {
  return ui_state::get_for_shop(current, journal, ui_state::kViews);
}

std::expected<void, AppError> views_set(const catalog::Current& current, bulk::JournalState& journal,
                                        std::string_view views) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  return ui_state::set_for_shop(**session, journal, ui_state::kViews, views);
}

}  // namespace tavo_app_lib::settings
