#pragma once
// The promotions answer: campaigns (specific prices sharing one label), the
// groups and countries they name, and the specific prices themselves.
// Read from the module's answer text; Campaign and SpecificPriceRow are
// written into command results. Amounts stay the module's text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_connector/catalog_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// Date-time texts below are "YYYY-MM-DD HH:MM:SS", compared as text; the
// empty text is an open end.

struct Campaign {
  std::string label;
  std::uint64_t count = 0;
  std::string from;
  std::string to;
  std::vector<std::uint64_t> group_ids;    // 0: all groups
  std::vector<std::uint64_t> country_ids;  // 0: all countries
  bool operator==(const Campaign&) const = default;
};

struct SpecificPriceRow {
  std::uint64_t id = 0;
  std::uint64_t product_id = 0;
  std::string reduction;       // decimal text: a fraction ("percentage") or an amount ("amount")
  std::string reduction_type;  // "percentage" or "amount"
  bool reduction_tax = false;
  std::string fixed_price;  // decimal text, passed through
  std::string from;
  std::string to;
  std::uint64_t group_id = 0;    // 0: all groups
  std::uint64_t country_id = 0;  // 0: all countries
  std::uint64_t from_quantity = 0;
  // Absent or null in an object; the array form must carry all three.
  std::optional<std::string> campaign;
  std::optional<std::string> client_key;  // addresses the price when its dates change
  std::optional<std::string> spec;        // JSON text of the price's creation form
  bool operator==(const SpecificPriceRow&) const = default;
};

// Every list may be absent (then empty), in the array form too.
struct Promos {
  std::vector<Campaign> campaigns;
  std::vector<NamedRef> groups;
  std::vector<NamedRef> countries;
  std::vector<SpecificPriceRow> prices;
  bool operator==(const Promos&) const = default;
};

// The fourteen entries of a specific price without the braces, after the
// `first` entries already in `out`: the flat form that joins a price with
// the fields of its product in one object.
void write_specific_price_entries(std::string& out, const SpecificPriceRow& row, bool& first);

const tavo_base::json::Kind& tavo_json_kind(const Campaign*);
const tavo_base::json::Kind& tavo_json_kind(const SpecificPriceRow*);
const tavo_base::json::Kind& tavo_json_kind(const Promos*);

}  // namespace tavo_connector
