// Declared in tavo_app_lib::ui_state.

#include "journal/ui_state.hpp"

#include "catalog/catalog.hpp"

namespace tavo_app_lib::ui_state {

using tavo_store::journal::Journal;

// Keeps one text per key in the journal database, for the whole installation or per shop profile.
// The per-shop calls build their key here and go through get and set: "prefs:" and the id "main"
// give "prefs:main".
std::string shop_key(std::string_view prefix, std::string_view profile_id) {
  return std::string(prefix) + std::string(profile_id);
}

std::expected<std::optional<std::string>, AppError> get(bulk::JournalState& journal, std::string_view key) {
  return journal.with([&](Journal& j) { return j.ui_get(key); });
}

std::expected<void, AppError> set(bulk::JournalState& journal, std::string_view key, std::string_view value) {
  return journal.with([&](Journal& j) { return j.ui_set(key, value); });
}

std::expected<void, AppError> update(bulk::JournalState& journal, std::string_view key, const Change& change) {
  return journal.with([&](Journal& j) -> std::expected<void, AppError> {
    // A failed read returns before `change` runs, so nothing is written over a text that could not
    // be read.
    auto stored = j.ui_get(key);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return j.ui_set(key, change(*stored));
  });
}

std::expected<std::optional<std::string>, AppError> get_for_shop(const catalog::Current& current,
                                                                 bulk::JournalState& journal,
                                                                 std::string_view document) {
  // Without an open session the error returns before the journal lock is taken.
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return get(journal, shop_key(document, (*session)->shop_profile.id));
}

std::expected<void, AppError> set_for_shop(const catalog::Session& session, bulk::JournalState& journal,
                                           std::string_view document, std::string_view text) {
  // The profile comes from the session passed in, not from whichever shop is current.
  return set(journal, shop_key(document, session.shop_profile.id), text);
}

}  // namespace tavo_app_lib::ui_state
