#pragma once
// Customers and customer groups. The connectors read the module's customers
// answers into an untyped value first (json::read_value: a repeated key keeps
// its last value); the sales cache stores a CustomerRow as its compact JSON
// text and reads it back with json::read_text (a repeated key fails).
// `spent`, `reduction` and the dates stay the module's text byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_connector/catalog_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

struct CustomerRow {
  std::uint64_t id = 0;
  std::string firstname;
  std::string lastname;
  std::string email;
  std::string company;  // empty: none
  bool active = false;
  bool guest = false;
  bool newsletter = false;
  std::uint64_t default_group_id = 0;
  std::vector<std::uint64_t> group_ids;
  std::uint64_t orders = 0;
  std::string spent;       // decimal text, tax included
  std::string last_order;  // begins with YYYY-MM-DD
  std::string since;       // same form
  bool operator==(const CustomerRow&) const = default;
};

struct GroupRow {
  std::uint64_t id = 0;
  std::string name;
  std::string reduction;  // percent as decimal text
  bool tax_included = false;
  bool show_prices = false;
  bool system = false;  // built-in group
  bool operator==(const GroupRow&) const = default;
};

// One page of customers; only read.
struct CustomersPage {
  std::vector<CustomerRow> items;
  std::optional<std::uint64_t> next_after_id;  // absent or null: not given
  bool has_more = false;                       // absent: false; null fails
  std::vector<NamedRef> groups;                // id and name only; absent: none; null fails
};

// The member "groups" of the customer groups answer.
using GroupList = std::vector<GroupRow>;

const tavo_base::json::Kind& tavo_json_kind(const CustomerRow*);
const tavo_base::json::Kind& tavo_json_kind(const GroupRow*);
const tavo_base::json::Kind& tavo_json_kind(const CustomersPage*);

}  // namespace tavo_connector
