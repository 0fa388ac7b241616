/*
 * Plans a change of the categories of many products and keeps it as the session's pending plan.
 * Products and the category tree come from the catalog cache, and plan_categories decides for each
 * product. The outcome is split in two: changes, which go into the plan in full, and preview
 * lines, which are reordered and cut for the page. A blocked product gives a line but no change.
 * The tree serves to put names in the label.
 */
#include "bulk/category_preview.hpp"

#include <algorithm>
#include <map>

#include "bulk/distinct_ids.hpp"
#include "bulk/plan_store.hpp"
#include "bulk/previews.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::bulk {

namespace json = tavo_base::json;
namespace rules = tavo_core::categories;
using tavo_core::AppError;
using tavo_store::journal::Change;

const json::Kind& tavo_json_kind(const CategoryPreviewLine*) {
  static const json::Record<CategoryPreviewLine> kind{
      "CategoryPreviewLine",
      json::field("id", &CategoryPreviewLine::id),
      json::field("reference", &CategoryPreviewLine::reference),
      json::field("name", &CategoryPreviewLine::name),
      json::field("before", &CategoryPreviewLine::before),
      json::field("after", &CategoryPreviewLine::after),
      json::field("defaultBefore", &CategoryPreviewLine::default_before),
      json::field("defaultAfter", &CategoryPreviewLine::default_after),
      json::field("blocked", &CategoryPreviewLine::blocked),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const CategoryPreview*) {
  static const json::Record<CategoryPreview> kind{
      "CategoryPreview",
      json::field("planId", &CategoryPreview::plan_id),
      json::field("label", &CategoryPreview::label),
      json::field("selected", &CategoryPreview::selected),
      json::field("changed", &CategoryPreview::changed),
      json::field("unchanged", &CategoryPreview::unchanged),
      json::field("blocked", &CategoryPreview::blocked),
      json::field("added", &CategoryPreview::added),
      json::field("removed", &CategoryPreview::removed),
      json::field("lines", &CategoryPreview::lines),
  };
  return kind;
}

namespace {

constexpr std::uint64_t kPlanMixing = 0xCA7;
constexpr unsigned kPlanRotation = 16;

// Counts the ids that other lacks; other must be sorted, as it is searched by bisection. With
// before {2, 5} and after {2, 7, 9}, the added count is 2 (7 and 9) and the removed count is 1
// (5).
std::uint64_t missing_from(const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& other) {
  return static_cast<std::uint64_t>(std::count_if(
      ids.begin(), ids.end(), [&](std::uint64_t id) { return !std::binary_search(other.begin(), other.end(), id); }));
}

// A category the tree does not hold is shown by its number. For mode 0, categories 3 (named
// "Livres") and 8 (unknown), and default 3, the label is "Catégories : Ajouter à Livres, #8 ·
// défaut Livres".
std::string label_of(const rules::CategoryOp& op, const std::map<std::uint64_t, std::string>& names) {
  auto name = [&](std::uint64_t id) {
    const auto found = names.find(id);
    return found != names.end() ? found->second : "#" + std::to_string(id);
  };
  // Indexed by the numeric value of op.mode, so the order must match that of its enumerators.
  static constexpr const char* kModes[] = {"Ajouter à", "Retirer de", "Remplacer par"};
  std::string label = std::string("Catégories : ") + kModes[static_cast<int>(op.mode)] + " ";
  for (std::size_t i = 0; i < op.categories.size(); ++i) label += (i ? ", " : "") + name(op.categories[i]);
  if (op.default_category) label += " · défaut " + name(*op.default_category);
  return label;
}

}  // namespace

std::expected<CategoryPreview, AppError> category_preview(const Host& host, const catalog::Current& current,
                                                          std::span<const std::uint64_t> ids,
                                                          const rules::CategoryOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // A product selected twice is planned once, yet selected below still counts the ids as received.
  const std::vector<std::uint64_t> distinct = sorted_distinct_ids(ids);
  struct Read {
    std::vector<tavo_store::Snapshot> snapshots;
    std::vector<tavo_store::CategoryNode> tree;
  };
  // Products and tree are read within one call on the store; a failure of either read ends the
  // preview.
  auto read = (*session)->catalog_store->with([&](tavo_store::Store& store) -> std::expected<Read, AppError> {
    auto snapshots = store.snapshots(distinct);
    if (!snapshots) return std::unexpected(snapshots.error());
    auto tree = store.category_tree({});
    if (!tree) return std::unexpected(tree.error());
    return Read{std::move(*snapshots), std::move(*tree)};
  });
  if (!read) return std::unexpected(read.error());
  std::map<std::uint64_t, std::string> names;
  for (const auto& node : read->tree) names.emplace(node.id, node.name);

  CategoryPreview out;
  std::vector<Change> changes;
  std::vector<CategoryPreviewLine> lines;
  for (const tavo_store::Snapshot& product : read->snapshots) {
    auto line = rules::plan_categories(product.category_ids, product.category_id, op);
    // No line means the operation leaves this product as it is: it counts as unchanged.
    if (!line) continue;
    if (line->blocked) {
      ++out.blocked;
    } else {
      out.added += missing_from(line->after, line->before);
      out.removed += missing_from(line->before, line->after);
      // The category set and the default category are separate fields, so one product can add two
      // changes to the plan.
      if (line->after != line->before) {
        changes.push_back(
            {product.id, "categories", rules::ids_to_text(line->before), rules::ids_to_text(line->after)});
      }
      if (line->default_after != line->default_before) {
        changes.push_back(
            {product.id, "defaultCategory", std::to_string(line->default_before), std::to_string(line->default_after)});
      }
    }
    // Comes last because it moves the two id lists away, after the counts and the change texts
    // have read them.
    lines.push_back({product.id, product.reference, product.name, std::move(line->before), std::move(line->after),
                     line->default_before, line->default_after, line->blocked});
  }
  // Counts lines, not changes: a product with two changes counts once, and a blocked one is
  // included. With 10 snapshots, 3 planned and 2 blocked, changed is 5 and unchanged 5.
  out.changed = lines.size();
  out.unchanged = read->snapshots.size() - lines.size();
  // Lines come in id order already: blocked ones go first, keeping it.
  std::stable_partition(lines.begin(), lines.end(),
                        [](const CategoryPreviewLine& line) { return line.blocked.has_value(); });
  // The cut follows the reordering, so blocked lines are the last to be dropped, and follows the
  // counts, which cover the full selection.
  if (lines.size() > kPreviewLineCap) lines.resize(kPreviewLineCap);
  out.lines = std::move(lines);
  out.selected = ids.size();
  out.label = label_of(op, names);
  // Needs the number of changes, so it is computed before they are moved into the plan.
  const std::uint64_t formula_id = plan_id(host.clock().unix_seconds(), kPlanMixing, changes.size(), kPlanRotation);
  out.plan_id =
      store_plan(current, **session, formula_id,
                 {.kind = "categories", .label = out.label, .params = json::write(op), .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::bulk
