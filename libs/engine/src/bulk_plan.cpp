// From a plan's changes to the rows, entity and batch size of its requests.

#include <map>

#include "tavo_engine/bulk_run.hpp"
#include "tavo_engine/encoders.hpp"
#include "field_names.hpp"

namespace tavo_engine {

namespace {

using Names = std::initializer_list<std::string_view>;

bool any_field(std::span<const Change> changes, Names names) {
  for (const Change& change : changes) {
    if (is_one_of(change.field, names)) return true;
  }
  return false;
}

// Fields whose value is a whole object to create, replace or delete: they
// have no single old value the shop could compare, so they are never
// expected.
bool is_object_field(std::string_view field) {
  return is_one_of(field, {"create", "groupCreate", "categoryCreate", "images", "combinations", "specificPrice"});
}

JsonValue set_value(const Change& change) {
  const std::string_view field = change.field;
  if (is_one_of(field, {"create", "groupCreate", "categoryCreate"})) return create_value(change);
  if (field == "images") return images_value(change);
  if (field == "combinations") return combinations_value(change);
  if (field == "specificPrice") return specific_price_value(change);
  return json_value(field, change.new_value);
}

std::string entity_of(std::span<const Change> changes) {
  if (any_field(changes, {"state", "tracking", "stateQuiet"})) return "order";
  if (any_field(changes, {"newsletter", "groups"})) return "customer";
  if (any_field(changes, {"groupName", "groupCreate", "groupDelete", "groupReduction", "groupShowPrices",
                          "groupTaxIncluded"})) {
    return "group";
  }
  if (any_field(changes, {"cartRuleDelete"})) return "cart_rule";
  if (any_field(changes, {"categoryName", "categoryTexts", "categoryImage", "categoryActive", "categoryParent",
                          "categoryCreate", "categoryPosition"})) {
    return "category";
  }
  return "product";
}

// Images make a request heavy on the shop (it fetches and resizes them), so
// a request carrying them holds only a few rows.
std::size_t batch_size_of(std::span<const Change> changes) {
  for (const Change& change : changes) {
    if (change.field == "images") return 5;
    if (change.field == "create" && change.new_value.find("\"images\"") != std::string::npos) return 5;
  }
  if (any_field(changes, {"name", "state", "texts", "create", "groups", "quantity", "tracking", "categories",
                          "stateQuiet", "newsletter", "combinations", "defaultCategory"})) {
    return 50;
  }
  return 500;
}

}  // namespace

BulkPlan prepare_bulk(std::span<const Change> changes, bool force) {
  std::map<std::uint64_t, tavo_connector::BulkRow> by_key;
  for (const Change& change : changes) {
    auto [row, created] = by_key.try_emplace(change.product_id);
    if (created) {
      row->second.id = change.product_id;
      row->second.force = force;
    }
    tavo_connector::BulkRow& target = row->second;
    target.set.insert_or_assign(change.field, set_value(change));
    if (force || is_object_field(change.field) || change.field == "categoryImage") continue;
    if (change.field == "manufacturer" && change.old_value.empty()) continue;
    // An order state changed without e-mail is still checked against the
    // order's state.
    const std::string key = change.field == "stateQuiet" ? "state" : change.field;
    target.expect.insert_or_assign(key, json_value(change.field, change.old_value));
  }

  BulkPlan plan;
  plan.entity = entity_of(changes);
  plan.batch_size = batch_size_of(changes);
  plan.rows.reserve(by_key.size());
  for (auto& [key, row] : by_key) {
    if (row.set.contains("create") || row.set.contains("categoryCreate") || row.set.contains("groupCreate")) {
      row.id = 0;
    }
    plan.rows.push_back(PreparedRow{key, std::move(row)});
  }
  return plan;
}

}  // namespace tavo_engine
