#pragma once
// One in-memory shop behind one mutex. Every entry point (webservice, Admin
// API, images, control API) reads and writes the same data, so a change made
// through one of them is seen by the others, as on a real shop.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tavo_fakeshop/model.hpp"

namespace tavo_fakeshop {

struct ShopData {
  std::string shop_name = "Dupont & Fils";
  std::vector<Language> languages;
  std::map<Id, Category> categories;
  std::map<Id, Product> products;
  std::map<Id, std::string> manufacturers;
  std::vector<TaxRulesGroup> tax_rules_groups;
  std::vector<AttributeGroup> attribute_groups;
  std::vector<OrderState> order_states;
  std::vector<NamedRef> carriers;
  std::vector<NamedRef> countries;
  std::map<Id, Order> orders;
  std::map<Id, Customer> customers;
  std::map<Id, CustomerGroup> groups;
  std::map<Id, SpecificPrice> specific_prices;
  std::map<Id, CartRule> cart_rules;
  Accounting accounting;

  // The change feed: entries with an id at or below `purged_through` are gone.
  std::vector<ChangeEntry> changes;
  Id purged_through = 0;
  Id change_head = 0;  // id of the latest entry ever written

  std::map<std::string, CreatedByKey> created_by_key;

  // Next ids; creations take max(existing)+1 so generated gaps stay gaps.
  Id next_image_id = 1;
  Id next_combination_id = 1;

  Id default_language() const { return languages.empty() ? 1 : languages.front().id; }

  // Appends one entry to the change feed and returns its id.
  Id record_change(const std::string& entity, Id entity_id, ChangeOp op);
  // Forgets the entries up to and including `cursor`; a reader whose cursor
  // lies below it must rebuild in full.
  void purge_changes_through(Id cursor);

  // Helpers that keep derived values consistent.
  std::string product_name(const Product& p) const;
  std::string category_name(Id category_id) const;
  std::string tax_rate_of(const Product& p) const;
  std::string manufacturer_name(Id id) const;
  std::int64_t combination_stock(const Product& p, Id attribute_id) const;
  std::uint32_t category_depth(Id parent_id) const;
  Id next_id_after(const std::string& entity) const;
};

class Store {
 public:
  // Runs `f` with the data locked: the only way in, so that no caller can
  // forget the lock.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    return f(data_);
  }
  template <typename F>
  decltype(auto) with(F&& f) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return f(static_cast<const ShopData&>(data_));
  }

  void replace(ShopData data) {
    std::lock_guard<std::mutex> guard(mutex_);
    data_ = std::move(data);
  }

 private:
  mutable std::mutex mutex_;
  ShopData data_;
};

// The shop's clock as the text "YYYY-MM-DD HH:MM:SS" (UTC).
std::string now_text();

}  // namespace tavo_fakeshop
