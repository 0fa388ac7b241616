#pragma once
// Edits of the shop's category tree: the planner that turns one edit into
// changes checked against the cached tree, the change builders the category
// texts and image previews share, the module check, and the commands of the
// categories screen.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "args/categories.hpp"
#include "catalog/catalog.hpp"
#include "journal/journal.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/json_value.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::categories {

using tavo_core::AppError;
using tavo_store::CategoryNode;
using tavo_store::journal::Change;

// Creations and deletions are planned on ids no category has: 2^62 + id.
inline constexpr std::uint64_t kCreationBase = std::uint64_t{1} << 62;

struct PlannedEdit {
  std::string kind;  // "category_create", "category_rename", …
  std::string label;
  std::vector<Change> changes;
};

// Validation refusals name the edit's fault in French ("catégorie #{}
// absente du cache : synchronisez", "« {} » est une catégorie racine : elle
// reste active", …). `stamp` goes into the client keys of creations and
// deletions; `texts` travels in a deletion's record so that its undo
// recreates the category with them.
std::expected<PlannedEdit, AppError> plan_edit(std::span<const CategoryNode> nodes, const CategoryEdit& edit,
                                               std::uint64_t stamp,
                                               const std::optional<tavo_connector::JsonValue>& texts);

// The node's 0-based place among the categories sharing its parent, ordered
// by position then id.
std::uint32_t rank(std::span<const CategoryNode> nodes, const CategoryNode& node);

// A rank and a parent id, told apart so that the two builders below cannot
// be swapped.
struct Rank {
  std::uint32_t value = 0;
};
struct Parent {
  std::uint64_t id = 0;
};

// Change builders; JSON values are written compactly, object keys ascending.
Change change(std::uint64_t key, std::string field, std::string old_value, const tavo_connector::JsonValue& new_value);
Change change(std::uint64_t key, std::string field, const tavo_connector::JsonValue& old_value,
              const tavo_connector::JsonValue& new_value);
Change change(std::uint64_t key, Rank old_rank, Rank new_rank);          // "categoryPosition"
Change change(std::uint64_t key, Parent old_parent, Parent new_parent);  // "categoryParent"

// The stamps of category client keys: the current seconds, or one more
// than the last stamp given when the clock has not moved past it, so that
// two edits within one second never share a key.
class EditStamps {
 public:
  std::uint64_t next(std::uint64_t now_seconds);

 private:
  std::atomic<std::uint64_t> last_{0};
};

// Texts, images and deletion need the module capability "categories.more";
// the shop is asked each time.
std::expected<void, AppError> require_more(catalog::Session& session);

// The commands of the categories screen.
std::expected<std::vector<CategoryNode>, AppError> categories_list(const catalog::Current& current);
std::expected<tavo_connector::JsonValue, AppError> category_texts(const catalog::Current& current, std::uint64_t id);
std::expected<bulk::UndoPreview, AppError> category_edit_preview(const Host& host, const catalog::Current& current,
                                                                 EditStamps& stamps, const CategoryEdit& edit);
// `texts`: language id → field name → new text.
using TextsByLanguage = std::map<std::string, std::map<std::string, std::string>>;
std::expected<bulk::UndoPreview, AppError> category_texts_preview(const Host& host, const catalog::Current& current,
                                                                  std::uint64_t id, const TextsByLanguage& texts);
// `data`: the image file in base64, or none to remove the image.
std::expected<bulk::UndoPreview, AppError> category_image_preview(const Host& host, const catalog::Current& current,
                                                                  std::uint64_t id,
                                                                  const std::optional<std::string>& data);

}  // namespace tavo_app_lib::categories
