// One category edit turned into changes, checked against the cached tree.

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <variant>

#include "categories/categories.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::categories {

namespace {

using nlohmann::json;

// Both sides of a "categoryActive" change are written with these two words.
const char* flag_text(bool value) { return value ? "true" : "false"; }

std::string hex(std::uint64_t value) {
  // Sixteen hexadecimal digits for the largest 64-bit value, plus the terminating null. The text
  // is lowercase and not padded: 255 gives "ff".
  char out[17];
  std::snprintf(out, sizeof out, "%llx", static_cast<unsigned long long>(value));
  return out;
}

std::string guillemets(const std::string& name) { return "« " + name + " »"; }

using tavo_base::plural;

// Lookups over the cached nodes, by linear scan. The class owns nothing: the span's nodes must
// outlive it and the pointers it hands out. If an id occurred twice, the first node would win.
class Tree {
 public:
  explicit Tree(std::span<const CategoryNode> nodes) : nodes_(nodes) {}

  const CategoryNode* find(std::uint64_t id) const {
    for (const CategoryNode& node : nodes_) {
      if (node.id == id) return &node;
    }
    return nullptr;
  }

  // For ids named by the edit, whose absence is a refusal shown to the user. `find` is for places
  // where a missing node is an ordinary outcome, such as the climb in `within`.
  std::expected<const CategoryNode*, AppError> get(std::uint64_t id) const {
    if (const CategoryNode* node = find(id)) return node;
    return std::unexpected(
        AppError::validation("catégorie #" + std::to_string(id) + " absente du cache : synchronisez"));
  }

  // Counts direct children only. A move passes the moved category as `except`, so that it is not
  // counted among its own future siblings.
  std::uint64_t children(std::uint64_t parent, std::uint64_t except = 0) const {
    return static_cast<std::uint64_t>(std::count_if(nodes_.begin(), nodes_.end(), [&](const CategoryNode& node) {
      return node.parent_id == parent && node.id != except;
    }));
  }

  // Whether `target` is `id` or lies below it. The walk stops at a parent
  // the tree does not hold, and at a category met twice: a damaged cache
  // (a loop of parents) must not hang the preview.
  bool within(std::uint64_t target, std::uint64_t id) const {
    if (target == id) return true;
    // Climbs from `target` towards the root. With 9 under 5 and 5 under 2, within(9, 2) sees
    // parent 5, then parent 2, and returns true; within(2, 9) climbs from 2, never meets 9 and
    // returns false.
    std::set<std::uint64_t> met{target};
    const CategoryNode* node = find(target);
    while (node) {
      const std::uint64_t up = node->parent_id;
      if (up == id) return true;
      // Inserting a parent that is already in the set means the chain has closed on itself without
      // meeting `id`.
      if (!met.insert(up).second) return false;
      node = find(up);
    }
    return false;
  }

 private:
  std::span<const CategoryNode> nodes_;
};

// Either sign is enough: no parent, or the root flag. Such categories can be neither deactivated,
// moved nor deleted.
bool is_top(const CategoryNode& node) { return node.parent_id == 0 || node.is_root; }

// The trimmed text is the one that is checked and returned, so the callers must use the result and
// not the name they received: " Sacs " becomes "Sacs", while a name made of spaces is refused as
// empty.
std::expected<std::string, AppError> checked_name(std::string_view name) {
  const std::string_view trimmed = tavo_base::unicode::trim(name);
  if (trimmed.empty() || trimmed.find_first_of("<>;=#{}") != std::string_view::npos) {
    return std::unexpected(AppError::validation("nom vide ou caractère interdit (<>;=#{})"));
  }
  return std::string(trimmed);
}

std::expected<PlannedEdit, AppError> plan_create(const Tree& tree, const CategoryEdit::Create& edit,
                                                 std::uint64_t stamp) {
  auto name = checked_name(edit.name);
  if (!name) return std::unexpected(name.error());
  auto parent = tree.get(edit.parent_id);
  if (!parent) return std::unexpected(parent.error());
  // nlohmann's default object sorts its keys, which gives the ascending order the change texts
  // follow. With stamp 255 and parent 12 the client key is "cff-12".
  const json created = {{"active", edit.active},
                        {"clientKey", "c" + hex(stamp) + "-" + std::to_string(edit.parent_id)},
                        {"name", *name},
                        {"parentId", edit.parent_id}};
  PlannedEdit out{
      "category_create", "Nouvelle catégorie " + guillemets(*name) + " dans " + guillemets((*parent)->name), {}};
  // The new category has no id yet, so the change is keyed on its parent: parent 12 gives 2^62 +
  // 12. Two creations under one parent share that key and are told apart by the stamp in their
  // client keys.
  out.changes.push_back(
      change(kCreationBase + edit.parent_id, "categoryCreate", "", tavo_connector::JsonValue(created)));
  return out;
}

std::expected<PlannedEdit, AppError> plan_rename(const Tree& tree, const CategoryEdit::Rename& edit) {
  auto node = tree.get(edit.id);
  if (!node) return std::unexpected(node.error());
  auto name = checked_name(edit.name);
  if (!name) return std::unexpected(name.error());
  PlannedEdit out{"category_rename", "Renommer " + guillemets((*node)->name) + " en " + guillemets(*name), {}};
  // Compared after trimming, so adding spaces around the current name gives a plan without changes
  // rather than a refusal.
  if (*name != (*node)->name) out.changes.push_back({edit.id, "categoryName", (*node)->name, *name});
  return out;
}

// All or nothing: the first id that is absent or may not be changed refuses the whole edit, and
// the changes gathered so far are dropped.
std::expected<PlannedEdit, AppError> plan_active(const Tree& tree, const CategoryEdit::Active& edit) {
  PlannedEdit out{"category_active", "", {}};
  for (std::uint64_t id : edit.ids) {
    auto node = tree.get(id);
    if (!node) return std::unexpected(node.error());
    // Only switching off is refused for a top category; switching one on is allowed.
    if (!edit.active && is_top(**node)) {
      return std::unexpected(
          AppError::validation(guillemets((*node)->name) + " est une catégorie racine : elle reste active"));
    }
    // Categories already in the wanted state get no change, yet the label below still counts them:
    // three ids of which one is already active read "Activer 3 catégories" with two changes.
    if ((*node)->active != edit.active) {
      out.changes.push_back({id, "categoryActive", flag_text((*node)->active), flag_text(edit.active)});
    }
  }
  // Dereferencing the result of `find` relies on the loop above, where this same id has already
  // passed `tree.get`.
  const std::string subject = edit.ids.size() == 1 ? guillemets(tree.find(edit.ids.front())->name)
                                                   : std::to_string(edit.ids.size()) + " catégories";
  out.label = std::string(edit.active ? "Activer" : "Désactiver") + " " + subject;
  return out;
}

std::expected<PlannedEdit, AppError> plan_move(const Tree& tree, std::span<const CategoryNode> nodes,
                                               const CategoryEdit::Move& edit) {
  auto node = tree.get(edit.id);
  if (!node) return std::unexpected(node.error());
  auto parent = tree.get(edit.parent_id);
  if (!parent) return std::unexpected(parent.error());
  const CategoryNode& moved = **node;
  if (is_top(moved)) {
    return std::unexpected(
        AppError::validation(guillemets(moved.name) + " est une catégorie racine : elle ne se déplace pas"));
  }
  // Covers the category itself as well as its descendants. Without this test, moving 5 under its
  // own child 9 would make each an ancestor of the other and cut both off from the root.
  if (tree.within(edit.parent_id, edit.id)) {
    return std::unexpected(
        AppError::validation("impossible de déplacer une catégorie dans elle-même ou une sous-catégorie"));
  }
  // Counted under the old parent, as this is the value the change records as its old one.
  const std::uint32_t current_rank = rank(nodes, moved);
  const std::uint64_t siblings = tree.children(edit.parent_id, edit.id);
  // The moved category is not among `siblings`, so with 3 siblings the valid ranks are 0 to 3 and
  // a requested position of 10 becomes 3, the last place. The minimum is taken on 64 bits before
  // narrowing, so a large position is not wrapped into a small one.
  const auto target_rank = static_cast<std::uint32_t>(std::min<std::uint64_t>(edit.position, siblings));
  const bool reparented = edit.parent_id != moved.parent_id;
  PlannedEdit out{"category_move",
                  reparented ? "Déplacer " + guillemets(moved.name) + " dans " + guillemets((*parent)->name)
                             : "Réordonner " + guillemets(moved.name),
                  {}};
  if (reparented) out.changes.push_back(change(edit.id, Parent{moved.parent_id}, Parent{edit.parent_id}));
  // After a change of parent the rank is written even if the number is the same: rank 1 under the
  // old parent and rank 1 under the new one are different places.
  if (reparented || target_rank != current_rank) {
    out.changes.push_back(change(edit.id, Rank{current_rank}, Rank{target_rank}));
  }
  return out;
}

std::expected<PlannedEdit, AppError> plan_delete(const Tree& tree, const CategoryEdit::Delete& edit,
                                                 std::uint64_t stamp,
                                                 const std::optional<tavo_connector::JsonValue>& texts) {
  auto node = tree.get(edit.id);
  if (!node) return std::unexpected(node.error());
  const CategoryNode& doomed = **node;
  // Besides the top categories, anything at a depth below 2 is kept, which also protects the home
  // category.
  if (is_top(doomed) || doomed.depth < 2) {
    return std::unexpected(
        AppError::validation(guillemets(doomed.name) + " est une catégorie racine ou d'accueil : elle reste"));
  }
  // Only direct children need counting: a category with any descendant has at least one.
  const std::uint64_t children = tree.children(edit.id);
  if (children > 0 || doomed.products > 0) {
    return std::unexpected(AppError::validation(guillemets(doomed.name) + " n'est pas vide (" +
                                                std::to_string(doomed.products) + " produit" + plural(doomed.products) +
                                                ", " + std::to_string(children) + " sous-catégorie" + plural(children) +
                                                ") : videz-la d'abord"));
  }
  // The same key goes into the record and into the deletion, which ties the two sides of the
  // change together. Its "x" keeps it apart from the "c" keys of creations, even with equal stamp
  // and id.
  const std::string key = "x" + hex(stamp) + "-" + std::to_string(edit.id);
  const json record = {{"active", doomed.active},
                       {"clientKey", key},
                       {"name", doomed.name},
                       {"parentId", doomed.parent_id},
                       {"texts", texts ? texts->get() : json(nullptr)}};
  const json deletion = {{"categoryId", edit.id}, {"clientKey", key}, {"delete", true}};
  PlannedEdit out{"category_delete", "Supprimer la catégorie " + guillemets(doomed.name), {}};
  // A deletion is written as a "categoryCreate" change whose old value is the full record and
  // whose new value is the delete order. Reversing the two sides therefore gives a creation with
  // the former name, parent, state and texts.
  out.changes.push_back(change(kCreationBase + edit.id, "categoryCreate", tavo_connector::JsonValue(record),
                               tavo_connector::JsonValue(deletion)));
  return out;
}

}  // namespace

// Works on its arguments alone, without reading the store or the shop, so the result is only as
// fresh as `nodes` and `texts`.
std::expected<PlannedEdit, AppError> plan_edit(std::span<const CategoryNode> nodes, const CategoryEdit& edit,
                                               std::uint64_t stamp,
                                               const std::optional<tavo_connector::JsonValue>& texts) {
  const Tree tree(nodes);
  return std::visit(
      [&](const auto& variant) -> std::expected<PlannedEdit, AppError> {
        using V = std::decay_t<decltype(variant)>;
        // Each alternative of the variant needs its own branch here: one without a branch would
        // reach the end of the lambda without returning a value.
        if constexpr (std::is_same_v<V, CategoryEdit::Create>) return plan_create(tree, variant, stamp);
        if constexpr (std::is_same_v<V, CategoryEdit::Rename>) return plan_rename(tree, variant);
        if constexpr (std::is_same_v<V, CategoryEdit::Active>) return plan_active(tree, variant);
        if constexpr (std::is_same_v<V, CategoryEdit::Move>) return plan_move(tree, nodes, variant);
        if constexpr (std::is_same_v<V, CategoryEdit::Delete>) return plan_delete(tree, variant, stamp, texts);
      },
      edit.variant);
}

// Counts the siblings that come before the node, so gaps and ties in the stored positions
// disappear. Siblings 4, 6 and 5 at positions 7, 7 and 9 get ranks 0, 1 and 2, the tie being
// settled by the lower id.
std::uint32_t rank(std::span<const CategoryNode> nodes, const CategoryNode& node) {
  std::uint32_t before = 0;
  for (const CategoryNode& other : nodes) {
    if (other.parent_id != node.parent_id || other.id == node.id) continue;
    if (other.position < node.position || (other.position == node.position && other.id < node.id)) ++before;
  }
  return before;
}

// The old value is taken as finished text, so an empty one stays empty instead of becoming a
// quoted JSON string.
Change change(std::uint64_t key, std::string field, std::string old_value, const tavo_connector::JsonValue& new_value) {
  return {key, std::move(field), std::move(old_value), new_value.text()};
}

Change change(std::uint64_t key, std::string field, const tavo_connector::JsonValue& old_value,
              const tavo_connector::JsonValue& new_value) {
  return {key, std::move(field), old_value.text(), new_value.text()};
}

Change change(std::uint64_t key, Rank old_rank, Rank new_rank) {
  return {key, "categoryPosition", std::to_string(old_rank.value), std::to_string(new_rank.value)};
}

Change change(std::uint64_t key, Parent old_parent, Parent new_parent) {
  return {key, "categoryParent", std::to_string(old_parent.id), std::to_string(new_parent.id)};
}

std::uint64_t EditStamps::next(std::uint64_t now_seconds) {
  std::uint64_t last = last_.load();
  std::uint64_t stamp = 0;
  // A failed exchange reloads `last` with the current value, so the stamp is computed again from
  // it and two threads cannot both take the same one. With 100 as the last stamp, a clock at 100
  // gives 101, a clock gone back to 99 then gives 102, and a clock at 200 gives 200.
  do {
    stamp = now_seconds > last ? now_seconds : last + 1;
  } while (!last_.compare_exchange_weak(last, stamp));
  return stamp;
}

}  // namespace tavo_app_lib::categories
