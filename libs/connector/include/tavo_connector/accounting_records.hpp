#pragma once
// The shop's accounting data for one period: invoices and credit slips
// (one Document record; the list tells which), their VAT lines, and the
// payments received. Only read, never written nor stored; every amount stays
// the module's decimal text byte for byte ("12.5", "12.50" and "12.500" are
// three texts) and is converted by the accounting export.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo_base::json {
class Kind;
}

namespace tavo_connector {

// The text an absent wrapping or discount amount holds.
inline constexpr const char* kZeroAmount = "0";

struct RateLine {
  std::string rate;  // percent
  std::string base;  // tax excluded
  std::string tax;
};

struct Document {
  std::uint64_t id = 0;
  std::string number;
  std::optional<std::uint64_t> sequence;  // invoice numbering; absent or null: none
  std::string date;                       // first ten characters: YYYY-MM-DD
  std::uint64_t order_id = 0;
  std::string order_reference;
  std::uint64_t customer_id = 0;  // 0: no auxiliary account
  std::string customer_name;
  std::string vat_number;  // empty: none
  std::string country;     // ISO 3166-1 alpha-2; may be empty
  std::string payment;     // absent: empty
  std::string total_tax_excl;
  std::string total_tax_incl;
  std::string shipping_tax_excl;
  std::string shipping_tax_incl;
  std::string wrapping_tax_excl = kZeroAmount;  // absent: "0"
  std::string wrapping_tax_incl = kZeroAmount;
  std::string discount_tax_excl = kZeroAmount;
  std::string discount_tax_incl = kZeroAmount;
  std::vector<RateLine> lines;  // goods before discounts, one per VAT rate
};

struct Payment {
  std::string date;
  std::string amount;
  std::string method;
  std::string order_reference;
  std::string transaction_id;
  std::uint64_t customer_id = 0;
  std::string customer_name;
};

struct PeriodData {
  std::string shop_country;  // ISO 3166-1 alpha-2
  std::vector<Document> invoices;
  std::vector<Document> slips;  // credit slips, amounts positive like invoices
  std::vector<Payment> payments;
};

const tavo_base::json::Kind& tavo_json_kind(const RateLine*);
const tavo_base::json::Kind& tavo_json_kind(const Document*);
const tavo_base::json::Kind& tavo_json_kind(const Payment*);
const tavo_base::json::Kind& tavo_json_kind(const PeriodData*);

}  // namespace tavo_connector
