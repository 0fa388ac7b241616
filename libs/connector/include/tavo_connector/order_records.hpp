#pragma once
// Orders as the companion module lists them, their lines and their PDF
// documents. OrderRow and OrderState are also the sales cache's stored form
// and part of command results: written compact, every key in declaration
// order, and read back unchanged (json::read_text; a repeated key fails).
// Amounts are the module's decimal text, kept byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_connector/catalog_records.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

struct OrderRow {
  std::uint64_t id = 0;
  std::string reference;
  std::uint64_t customer_id = 0;  // absent: 0; null fails
  std::string date;               // "YYYY-MM-DD HH:MM:SS"
  std::uint64_t state_id = 0;
  std::string total_paid;  // decimal text, tax included
  std::string payment;
  std::uint64_t carrier_id = 0;
  std::string firstname;
  std::string lastname;
  std::string email;
  std::string country;
  std::string tracking;  // empty: none
  std::int64_t items = 0;
  bool has_invoice = false;
  bool has_delivery = false;
  // The workstation holding the preparation lock; none when not locked.
  // Absent or null in an object; the array form must carry it (null allowed).
  std::optional<std::string> locked_by;
  bool operator==(const OrderRow&) const = default;
};

struct OrderState {
  std::uint64_t id = 0;
  std::string name;
  std::string color;  // CSS colour; may be empty
  bool paid = false;
  bool shipped = false;
  bool delivery = false;
  bool send_email = false;
  bool closed = false;  // absent: false
  bool operator==(const OrderState&) const = default;
};

// One page of orders; only read. Unlike a product page, `has_more` is a
// plain boolean: absent is false, null fails.
struct OrdersPage {
  std::vector<OrderRow> items;
  std::optional<std::uint64_t> next_after_id;  // absent or null: not given
  bool has_more = false;
  std::vector<OrderState> states;  // absent: none; null fails
  std::vector<NamedRef> carriers;  // absent: none; null fails
};

// ---------------------------------------------------------------------------
// Lines and documents

struct OrderLine {
  std::uint64_t order_id = 0;
  std::uint64_t product_id = 0;
  std::uint64_t attribute_id = 0;  // the combination, as the shop numbers it
  std::string name;
  std::string reference;
  std::string ean13;
  std::int64_t quantity = 0;
  std::string unit_price;      // decimal text, tax included, kept byte for byte
  std::string location;        // empty: none
  std::int64_t stock = 0;      // may be negative
  std::uint64_t image_id = 0;  // 0: no image
  bool operator==(const OrderLine&) const = default;
};

// The order lines answer; only read.
struct OrderLines {
  std::vector<OrderLine> items;
};

struct PdfDocument {
  std::string name;  // file name without extension, not yet made safe
  std::uint64_t order_id = 0;
  std::string pdf;  // base64
};

// The order documents answer; only read. Every field may be absent.
struct OrderPdf {
  std::string pdf;                                    // every document merged, base64; empty: none
  std::optional<std::vector<PdfDocument>> documents;  // absent or null: none
  std::vector<std::uint64_t> missing;                 // orders without such a document
};

const tavo_base::json::Kind& tavo_json_kind(const OrderRow*);
const tavo_base::json::Kind& tavo_json_kind(const OrderState*);
const tavo_base::json::Kind& tavo_json_kind(const OrdersPage*);
const tavo_base::json::Kind& tavo_json_kind(const OrderLine*);
const tavo_base::json::Kind& tavo_json_kind(const OrderLines*);
const tavo_base::json::Kind& tavo_json_kind(const PdfDocument*);
const tavo_base::json::Kind& tavo_json_kind(const OrderPdf*);

}  // namespace tavo_connector
