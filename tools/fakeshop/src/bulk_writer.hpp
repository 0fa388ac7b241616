#pragma once
// Internal: one bulk request applied row by row to the locked shop data.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module.hpp"

namespace tavo_fakeshop {

struct RowOutcome {
  Id id = 0;
  std::string status = "ok";
  std::optional<std::string> message;
  std::optional<json> current;
};

using Fail = std::optional<std::string>;

// Expected and current values are equal when they mean the same: decimals
// by value, id lists whatever their order, objects on the expected members.
bool values_equal(const json& current, const json& expected);
std::optional<Id> as_id(const json& v);
std::optional<std::int64_t> as_int(const json& v);
json texts_json(const std::map<Id, ProductText>& texts);
Fail apply_texts(std::map<Id, ProductText>& texts, const json& v);
// From the application's table of bulk-write fields, so that both sides
// name and type the fields alike.
bool is_flag_field(const std::string& key);   // a boolean on the wire
bool creates_object(const std::string& key);  // a row setting it creates its object

class BulkWriter {
 public:
  BulkWriter(ShopData& d, std::string entity, std::optional<std::string> station)
      : d_(d), entity_(std::move(entity)), station_(std::move(station)) {}

  RowOutcome run(const json& row);
  const std::vector<Id>& touched_products() const { return touched_; }

 private:
  std::optional<json> current(Id id, const std::string& key);
  Fail apply(Id& id, const std::string& key, const json& value, RowOutcome& out);
  Fail apply_product_field(Product& p, const std::string& key, const json& v);
  Fail product_create(Id& id, const json& v, RowOutcome& out);
  Fail product_images(Product& p, const json& v, RowOutcome& out);
  Fail product_combinations(Product& p, const json& v, RowOutcome& out);
  Fail specific_price(Id product_id, const json& v, RowOutcome& out);
  Fail category_create(Id& id, const json& v, RowOutcome& out);
  Fail group_create(Id& id, const json& v, RowOutcome& out);
  bool exists(Id id) const;
  std::function<void()> snapshot(Id id);
  void touch(Id id) {
    if (std::find(touched_.begin(), touched_.end(), id) == touched_.end()) touched_.push_back(id);
  }

  ShopData& d_;
  std::string entity_;
  std::optional<std::string> station_;
  std::vector<Id> touched_;
  bool deleted_ = false;
  bool forced_ = false;  // the row being applied skips every expected value, nested ones too
};

}  // namespace tavo_fakeshop
