/*
 * Turns a period's invoices, credit slips and payments into accounting entries, and lists the
 * documents as semicolon-separated text. Each document or payment becomes one piece whose amounts
 * are signed, positive for a debit and negative for a credit, and should add up to zero. The sales
 * path also sums the bases and VAT by rate, settles small gaps and gathers anomalies for the user.
 * One arithmetic object serves a whole run and its failure is tested once at the end, so a single
 * bad sum discards the entire result.
 */
#include "tavo_core/accounting_journals.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "tavo_base/checked_arithmetic.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_core/accounting_posting.hpp"
#include "tavo_core/accounting_text.hpp"

namespace tavo_core::accounting {

namespace {

using tavo_base::CheckedArithmetic;
using tavo_base::Rounding;
using tavo_connector::Document;
using tavo_connector::PeriodData;

// Upper-case codes compared exactly. The shop's own country may be among them, so callers test
// that the customer is foreign first.
constexpr std::array<std::string_view, 27> kEuCountries = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES",
                                                           "FI", "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU",
                                                           "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};

bool in_eu(std::string_view country) {
  return std::find(kEuCountries.begin(), kEuCountries.end(), country) != kEuCountries.end();
}

// Called with the slip flag for amounts an invoice debits and with its opposite for those it
// credits, so one flag reverses a whole document.
Decimal signed_by(bool negate, const Decimal& value) { return negate ? -value : value; }

// By characters: a shop's date with a non-ASCII character in its first ten
// must not be cut inside one.
std::string first_ten(std::string_view date) { return std::string(tavo_base::unicode::prefix_code_points(date, 10)); }

std::string trimmed(const std::string& text) { return std::string(tavo_base::unicode::trim(text)); }

// The shop's amounts may lie anywhere in the decimal range: every sum and
// product below is checked, and a journal that leaves it fails as a whole.
AppError out_of_range() { return AppError::server("montant hors limites"); }

// The journal-wide net totals by rate key.
class RateTotals {
 public:
  explicit RateTotals(CheckedArithmetic& math) : math_(math) {}
  void add(const std::string& key, const Decimal& base, const Decimal& tax) {
    auto& total = totals_[key];
    total.rate = key;
    total.base = math_.add(total.base, base);
    total.tax = math_.add(total.tax, tax);
  }
  // Only the finished sums are rounded: two bases of 0.004 give 0.01, where rounding each one
  // first would give 0. Rows follow the text order of the keys, so "10" comes before "5.5".
  std::vector<RateTotal> finish() const {
    std::vector<RateTotal> out;
    for (const auto& [key, total] : totals_) {
      out.push_back(
          {key, total.base.round(2, Rounding::HalfAwayFromZero), total.tax.round(2, Rounding::HalfAwayFromZero)});
    }
    return out;
  }

 private:
  CheckedArithmetic& math_;
  std::map<std::string, RateTotal> totals_;
};

std::string main_rate_key(const Document& document) {
  const tavo_connector::RateLine* largest = nullptr;
  Decimal best;
  for (const auto& line : document.lines) {
    const Decimal base = dec(line.base);
    // On equal bases the later line wins: 50 at 20 % followed by 50 at 10 % gives "10". The null
    // test lets a first line with a negative base be chosen.
    if (largest == nullptr || base >= best) {
      largest = &line;
      best = base;
    }
  }
  return largest == nullptr ? std::string("0") : rate_key(dec(largest->rate));
}

// The key of a charge's VAT: its implied rate to 3 places (halves away from
// zero), or the document's main rate when the charge has no base or the rate
// leaves the decimal range.
std::string charge_key(const Decimal& excl, const Decimal& vat, const std::string& main_key, CheckedArithmetic& math) {
  if (excl.is_zero()) return main_key;
  // A VAT of 1.00 on a charge of 5.00 gives 100 / 5.00, hence the key "20". The division is tested
  // here rather than through `math`, so its overflow selects the main rate without failing the
  // journal.
  const auto rate = math.mul(vat, Decimal::from_int(100)).checked_div(excl);
  if (!rate) return main_key;
  return rate_key(rate->round(3, Rounding::HalfAwayFromZero));
}

// Looks only between the lowest and highest sequence present: 3, 3 and 6 give "4, 5". Numbers
// before the first or after the last invoice of the period are not reported.
std::string missing_numbers(const PeriodData& period) {
  std::vector<std::uint64_t> sequences;
  for (const auto& invoice : period.invoices) {
    if (invoice.sequence) sequences.push_back(*invoice.sequence);
  }
  std::sort(sequences.begin(), sequences.end());
  sequences.erase(std::unique(sequences.begin(), sequences.end()), sequences.end());
  std::string list;
  std::size_t count = 0;
  for (std::size_t i = 1; i < sequences.size(); ++i) {
    for (std::uint64_t n = sequences[i - 1] + 1; n < sequences[i]; ++n) {
      // Tested before a number is added, so the ellipsis appears only when at least one more is
      // missing. It also stops the loop early on a huge gap.
      if (count == kMostMissingNumbers) return list + ", …";
      if (count > 0) list += ", ";
      list += std::to_string(n);
      ++count;
    }
  }
  return list;
}

struct Kind {
  const char* name;
  bool slip;
};

std::string sales_account(const Document& document, bool foreign, const Decimal& rate, const std::string& key,
                          const Settings& settings) {
  // A foreign sale that bears VAT is booked by its rate like a domestic one; only a zero rate
  // selects the EU or export account.
  if (foreign && rate.is_zero()) {
    return document.country.size() == 2 && in_eu(document.country) ? settings.eu_account : settings.export_account;
  }
  return lookup(settings.sales_by_rate, key, settings.sales_account);
}

// A gap of a few cents goes to the rounding accounts; a larger one is left
// for the user to check in the shop.
void settle(Piece& piece, const std::string& head, const Settings& settings, Journal& journal,
            CheckedArithmetic& math) {
  // Debits minus credits of the entries actually posted, so every other amount of the piece must
  // be in place before this runs.
  Decimal gap;
  for (const auto& entry : piece.entries()) gap = math.sub(math.add(gap, entry.debit), entry.credit);
  if (gap.is_zero()) return;
  // The limit is inclusive. Debits of 120.00 against credits of 119.98 leave 0.02, posted as -0.02
  // to the gain account, which brings the piece back to zero.
  if (gap.abs() <= Decimal::parse("0.05").value()) {
    piece.post(gap.is_negative() ? settings.rounding_loss : settings.rounding_gain, -gap, false);
    ++journal.rounded;
    return;
  }
  journal.anomalies.push_back(head + " déséquilibrée de " + gap.to_string() + " € : vérifiez-la dans PrestaShop");
}

void check_customer(const Document& document, const std::string& head, bool foreign, Journal& journal) {
  if (document.country.empty()) {
    journal.anomalies.push_back(head + " : pays du client manquant");
    return;
  }
  // Only a foreign EU customer without a VAT number goes further; one line at 0 % with a non-zero
  // base is then enough to raise the anomaly.
  if (!foreign || !in_eu(document.country) || !document.vat_number.empty()) return;
  const bool zero_rated = std::any_of(document.lines.begin(), document.lines.end(), [](const auto& line) {
    return dec(line.rate).is_zero() && !dec(line.base).is_zero();
  });
  if (zero_rated) journal.anomalies.push_back(head + " : vente UE à 0 % sans n° de TVA intracommunautaire");
}

// Example: an invoice with a base of 100 and 20 of VAT, shipping of 5 (6 with tax) and a discount
// of 10 (12 with tax) totals 114. It posts 114 to the customer, -100 to sales, -5 to shipping, +10
// to discounts and -19 to VAT (20 + 1 - 2), which add up to zero.
void post_document(const Document& document, Kind kind, const PeriodData& period, const Settings& settings,
                   RateTotals& totals, Journal& journal, CheckedArithmetic& math) {
  const bool s = kind.slip;  // a credit slip negates every amount
  const std::string head = std::string(kind.name) + " " + document.number;
  Piece piece(settings, settings.sales_journal, first_ten(document.date), document.number,
              trimmed(head + " " + document.customer_name),
              customer_aux(settings.customer_aux, document.customer_id, document.customer_name));
  // A missing country counts as domestic here, so the sale is booked by rate; check_customer
  // reports the gap.
  const bool foreign = !document.country.empty() && document.country != period.shop_country;
  const std::string main_key = main_rate_key(document);

  // Rates that share an account merge into one sales amount, while VAT stays apart by rate until
  // it is posted.
  std::map<std::string, Decimal> sales;  // by account
  std::map<std::string, Decimal> vat;    // by rate key
  for (const auto& line : document.lines) {
    const Decimal rate = dec(line.rate);
    const Decimal base = dec(line.base);
    const Decimal tax = dec(line.tax);
    const std::string key = rate_key(rate);
    const std::string account = sales_account(document, foreign, rate, key, settings);
    sales[account] = math.add(sales[account], base);
    vat[key] = math.add(vat[key], tax);
    totals.add(key, signed_by(s, base), signed_by(s, tax));
  }

  // Adds a charge's VAT to the document and journal totals and returns its amount without tax for
  // posting. A charge without VAT leaves both totals untouched, its base included.
  auto charge = [&](const std::string& excl_text, const std::string& incl_text) {
    const Decimal excl = dec(excl_text);
    const Decimal charged_vat = math.sub(dec(incl_text), excl);
    if (!charged_vat.is_zero()) {
      const std::string key = charge_key(excl, charged_vat, main_key, math);
      vat[key] = math.add(vat[key], charged_vat);
      totals.add(key, signed_by(s, excl), signed_by(s, charged_vat));
    }
    return excl;
  };
  const Decimal shipping = charge(document.shipping_tax_excl, document.shipping_tax_incl);
  const Decimal wrapping = charge(document.wrapping_tax_excl, document.wrapping_tax_incl);

  const Decimal discount = dec(document.discount_tax_excl);
  const Decimal discount_vat = math.sub(dec(document.discount_tax_incl), discount);
  if (!discount_vat.is_zero()) {
    // The discount's VAT is taken off the main rate alone, even when the document has several
    // rates. The journal totals get the opposite sign of a sale for the same reason.
    vat[main_key] = math.sub(vat[main_key], discount_vat);
    totals.add(main_key, signed_by(!s, discount), signed_by(!s, discount_vat));
  }

  const Decimal total = dec(document.total_tax_incl);
  piece.post(settings.customer_account, signed_by(s, total), true);
  for (const auto& [account, amount] : sales) piece.post(account, signed_by(!s, amount), false);
  piece.post(settings.shipping_account, signed_by(!s, shipping), false);
  piece.post(settings.wrapping_account, signed_by(!s, wrapping), false);
  piece.post(settings.discount_account, signed_by(s, discount), false);
  // Must follow the charges and the discount, which still alter these amounts. Two rates with the
  // same account are posted separately.
  for (const auto& [key, amount] : vat) {
    piece.post(lookup(settings.vat_by_rate, key, settings.vat_account), signed_by(!s, amount), false);
  }

  // Has to come before the entries are taken out of the piece, so that the rounding entry goes
  // into the journal with them.
  settle(piece, head, settings, journal, math);
  if (total.is_zero()) journal.anomalies.push_back(head + " à 0 €");
  check_customer(document, head, foreign, journal);

  ++journal.pieces;
  for (auto& entry : piece.take()) journal.entries.push_back(std::move(entry));
}

void add_totals(Journal& journal, CheckedArithmetic& math) {
  for (const auto& entry : journal.entries) {
    journal.total_debit = math.add(journal.total_debit, entry.debit);
    journal.total_credit = math.add(journal.total_credit, entry.credit);
  }
}

}  // namespace

// Gives equal rates one spelling, so 20.000 and 20 share the key "20" in the totals and the
// account lookup.
std::string rate_key(const Decimal& rate) { return rate.round(3, Rounding::HalfEven).normalize().to_string(); }

std::string lookup(const std::vector<RateAccount>& rows, std::string_view key, std::string_view fallback) {
  for (const auto& row : rows) {
    if (dec(row.rate).normalize().to_string() == key) return row.account;
  }
  return std::string(fallback);
}

std::expected<Journal, AppError> sales_journal(const PeriodData& period, const Settings& settings) {
  Journal journal;
  CheckedArithmetic math;
  // Keeps a reference to `math`, which must therefore be declared first and outlive it.
  RateTotals totals(math);
  for (const auto& invoice : period.invoices) {
    post_document(invoice, {"Facture", false}, period, settings, totals, journal, math);
  }
  for (const auto& slip : period.slips) post_document(slip, {"Avoir", true}, period, settings, totals, journal, math);
  // Gaps are sought among invoices only; credit slips do not take part.
  if (const std::string missing = missing_numbers(period); !missing.empty()) {
    journal.anomalies.push_back("Numéros de facture absents de la période : " + missing);
  }
  journal.by_rate = totals.finish();
  add_totals(journal, math);
  // Tested after the last sum, since add_totals can leave the decimal range too.
  if (math.failed()) return std::unexpected(out_of_range());
  return journal;
}

std::expected<Journal, AppError> payments_journal(const PeriodData& period, const Settings& settings) {
  Journal journal;
  CheckedArithmetic math;
  for (const auto& payment : period.payments) {
    const std::string method = tavo_base::unicode::to_lower(payment.method);
    std::string bank = settings.payment_account;
    for (const auto& row : settings.payment_accounts) {
      // Matches any part of the method's name, whatever the case, and the first row that fits
      // wins. An empty text is skipped because it would be found in every method and hide the rows
      // after it.
      if (!row.contains.empty() && method.find(tavo_base::unicode::to_lower(row.contains)) != std::string::npos) {
        bank = row.account;
        break;
      }
    }
    Piece piece(settings, settings.payments_journal, first_ten(payment.date), payment.order_reference,
                trimmed("Règlement " + payment.method + " " + payment.order_reference + " " + payment.customer_name),
                customer_aux(settings.customer_aux, payment.customer_id, payment.customer_name));
    const Decimal amount = dec(payment.amount);
    piece.post(bank, amount, false);
    // The exact opposite of the bank amount, so the piece needs no settling; a negative payment
    // simply swaps the two sides.
    piece.post(settings.customer_account, -amount, true);
    ++journal.pieces;
    for (auto& entry : piece.take()) journal.entries.push_back(std::move(entry));
  }
  add_totals(journal, math);
  if (math.failed()) return std::unexpected(out_of_range());
  return journal;
}

std::expected<std::string, AppError> documents_list(const PeriodData& period) {
  CheckedArithmetic math;
  std::string out = "Type;Numéro;Date;Commande;Client;Pays;TVA intracom;Total HT;TVA;Total TTC;Paiement\r\n";
  // Writes one line in the header's column order, so cells and header must change together. Slips
  // come out negative, and VAT is the difference of the two signed totals: -120 and -100 give -20.
  auto row = [&](const Document& document, const char* kind, bool slip) {
    const Decimal excl = signed_by(slip, dec(document.total_tax_excl));
    const Decimal incl = signed_by(slip, dec(document.total_tax_incl));
    const std::string cells[] = {kind,
                                 document.number,
                                 dmy(document.date, false),
                                 document.order_reference,
                                 document.customer_name,
                                 document.country,
                                 document.vat_number,
                                 fr(excl),
                                 fr(math.sub(incl, excl)),
                                 fr(incl),
                                 document.payment};
    bool first = true;
    for (const auto& cell : cells) {
      if (!first) out += ';';
      first = false;
      out += field(cell, ';');
    }
    out += "\r\n";
  };
  for (const auto& invoice : period.invoices) row(invoice, "Facture", false);
  for (const auto& slip : period.slips) row(slip, "Avoir", true);
  if (math.failed()) return std::unexpected(out_of_range());
  return out;
}

}  // namespace tavo_core::accounting
