/*
 * Answers queries over the shop's in-memory records and keeps its change log. Each recorded change
 * gets the next number from change_head, and purging drops entries up to a cursor while
 * purged_through remembers how far that went. The lookups return a fallback value when a record is
 * missing.
 */
#include "tavo_fakeshop/store.hpp"

#include <algorithm>
#include <ctime>

namespace tavo_fakeshop {

Id ShopData::record_change(const std::string& entity, Id entity_id, ChangeOp op) {
  ChangeEntry entry;
  // Incremented before use, so change_head always equals the id of the latest entry.
  entry.id = ++change_head;
  entry.entity = entity;
  entry.entity_id = entity_id;
  entry.op = op;
  changes.push_back(std::move(entry));
  return change_head;
}

void ShopData::purge_changes_through(Id cursor) {
  // Clamping keeps purged_through from passing ids already issued: with change_head 5, a cursor of
  // 9 becomes 5, and the later entry 6 is still kept.
  cursor = std::min(cursor, change_head);
  // A repeated or older cursor changes nothing, so purged_through never moves backwards.
  if (cursor <= purged_through) return;
  purged_through = cursor;
  std::erase_if(changes, [&](const ChangeEntry& e) { return e.id <= cursor; });
}

// Falls back from the default language to the first text present, then to an empty string.
std::string ShopData::product_name(const Product& p) const {
  auto it = p.texts.find(default_language());
  if (it != p.texts.end()) return it->second.name;
  return p.texts.empty() ? std::string() : p.texts.begin()->second.name;
}

std::string ShopData::category_name(Id category_id) const {
  auto it = categories.find(category_id);
  if (it == categories.end()) return {};
  auto t = it->second.texts.find(default_language());
  if (t != it->second.texts.end()) return t->second.name;
  return it->second.texts.empty() ? std::string() : it->second.texts.begin()->second.name;
}

std::string ShopData::tax_rate_of(const Product& p) const {
  for (const auto& g : tax_rules_groups)
    if (g.id == p.tax_rules_group_id) return g.rate;
  return "0.000";
}

std::string ShopData::manufacturer_name(Id id) const {
  auto it = manufacturers.find(id);
  return it == manufacturers.end() ? std::string() : it->second;
}

std::int64_t ShopData::combination_stock(const Product& p, Id attribute_id) const {
  // Attribute id 0 means the product without a combination; an unknown id counts as no stock.
  if (attribute_id == 0) return p.quantity;
  for (const auto& c : p.combinations)
    if (c.id == attribute_id) return c.quantity;
  return 0;
}

// An unknown parent yields 0, the root level; a parent at depth 2 yields 3.
std::uint32_t ShopData::category_depth(Id parent_id) const {
  auto it = categories.find(parent_id);
  return it == categories.end() ? 0 : it->second.depth + 1;
}

// Takes the highest key plus one, so gaps stay unfilled: keys 1, 2 and 7 give 8. Nothing is
// reserved, and an unknown entity gives 1.
Id ShopData::next_id_after(const std::string& entity) const {
  auto last = [](const auto& map) -> Id { return map.empty() ? 0 : map.rbegin()->first; };
  if (entity == "product") return last(products) + 1;
  if (entity == "category") return last(categories) + 1;
  if (entity == "order") return last(orders) + 1;
  if (entity == "customer") return last(customers) + 1;
  if (entity == "group") return last(groups) + 1;
  if (entity == "specific_price") return last(specific_prices) + 1;
  if (entity == "cart_rule") return last(cart_rules) + 1;
  return 1;
}

std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace tavo_fakeshop
