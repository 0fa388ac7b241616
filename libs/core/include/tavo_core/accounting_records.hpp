#pragma once
// The accounting export's own records: the per-shop chart of accounts
// (Settings), and the journals built from a period's documents and payments.
// Plain values; the journals are built afresh for each request and only the
// settings are ever stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/decimal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_core::accounting {

using tavo_base::Decimal;

// One account per VAT rate; `rate` stays the text the user typed.
struct RateAccount {
  std::string rate;
  std::string account;
};

// Payments whose method name holds `contains` (case ignored) go to `account`.
struct MethodAccount {
  std::string contains;
  std::string account;
};

// The chart of accounts of one shop profile. Every member starts at its
// default, so a partial stored text or argument is completed with them.
struct Settings {
  std::string sales_journal = "VT";
  std::string payments_journal = "BQ";
  std::string customer_account = "411000";
  bool customer_aux = true;
  std::string sales_account = "706000";
  std::vector<RateAccount> sales_by_rate = {{"20", "706200"}, {"10", "706100"}, {"5.5", "706055"}, {"2.1", "706021"}};
  std::string eu_account = "706300";
  std::string export_account = "706400";
  std::string shipping_account = "708500";
  std::string wrapping_account = "708800";
  std::string discount_account = "709000";
  std::string vat_account = "445710";
  std::vector<RateAccount> vat_by_rate = {{"20", "445720"}, {"10", "445710"}, {"5.5", "445705"}, {"2.1", "445702"}};
  std::string payment_account = "512000";
  std::vector<MethodAccount> payment_accounts = {{"chèque", "511200"}, {"paypal", "512100"}};
  std::string rounding_loss = "658000";
  std::string rounding_gain = "758000";
  std::string siren;
};

// One journal line: exactly one of debit and credit is non-zero.
struct Entry {
  std::string journal;
  std::string date;  // YYYY-MM-DD
  std::string piece;
  std::string account;
  std::string account_label;
  std::string aux;
  std::string aux_label;
  std::string label;
  Decimal debit;
  Decimal credit;
};

// Net amounts of one VAT rate key over a journal (invoices minus slips).
struct RateTotal {
  std::string rate;
  Decimal base;
  Decimal tax;
};

struct Journal {
  std::vector<Entry> entries;
  std::uint64_t pieces = 0;
  std::vector<RateTotal> by_rate;  // sales journal only
  Decimal total_debit;
  Decimal total_credit;
  std::uint64_t rounded = 0;           // sales journal only: rounding lines posted
  std::vector<std::string> anomalies;  // sales journal only
};

// An amount text as the shop writes it, trimmed; plain or scientific
// notation. Anything else (empty, "12,5", letters) is 0: an unreadable amount
// shows up in the journal's anomalies rather than failing the export.
Decimal dec(std::string_view text);
// The text of an amount the shop left out.
std::string zero();

const tavo_base::json::Kind& tavo_json_kind(const RateAccount*);
const tavo_base::json::Kind& tavo_json_kind(const MethodAccount*);
const tavo_base::json::Kind& tavo_json_kind(const Settings*);
const tavo_base::json::Kind& tavo_json_kind(const Entry*);
const tavo_base::json::Kind& tavo_json_kind(const RateTotal*);
const tavo_base::json::Kind& tavo_json_kind(const Journal*);

}  // namespace tavo_core::accounting
