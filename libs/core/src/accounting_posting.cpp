/*
 * Builds the ledger rows of one piece and the codes and labels they carry. Piece::post turns a
 * signed amount into a debit or credit row, copying the journal, date, reference and label held by
 * the piece and asking account_label for the account's wording. The rows pile up in entries_ in
 * the order of the calls.
 */
#include "tavo_core/accounting_posting.hpp"

namespace tavo_core::accounting {

// The sign picks the side: 12.345 becomes a debit of 12.35 and -12.345 a credit of 12.35, so
// neither column receives a negative amount.
void Piece::post(std::string_view account, const Decimal& amount, bool with_aux) {
  const Decimal rounded = amount.round(2, tavo_base::Rounding::HalfAwayFromZero);
  // Tested after rounding, so an amount such as 0.004 adds no row.
  if (rounded.is_zero()) return;
  Entry entry;
  entry.journal = journal_;
  entry.date = date_;
  entry.piece = reference_;
  entry.account = std::string(account);
  entry.account_label = account_label(settings_, account);
  if (with_aux) {
    entry.aux = aux_;
    entry.aux_label = aux_label_;
  }
  entry.label = label_;
  if (rounded.is_negative()) {
    entry.credit = -rounded;
  } else {
    entry.debit = rounded;
  }
  entries_.push_back(std::move(entry));
}

// Pads the id to six digits and never cuts it: 42 gives C000042, 1234567 gives C1234567. Both
// strings are empty when the feature is off or the id is 0.
std::pair<std::string, std::string> customer_aux(bool enabled, std::uint64_t customer_id,
                                                 std::string_view customer_name) {
  if (!enabled || customer_id == 0) return {};
  std::string digits = std::to_string(customer_id);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return {"C" + digits, std::string(customer_name)};
}

// The first match wins, so an account used by several settings takes the earliest label. Rows by
// rate come before the general VAT account, which keeps the rate in the label when both share one
// number.
std::string account_label(const Settings& settings, std::string_view account) {
  const std::pair<const std::string*, const char*> named[] = {
      {&settings.customer_account, "Clients"},
      {&settings.eu_account, "Ventes intracommunautaires"},
      {&settings.export_account, "Ventes à l'exportation"},
      {&settings.shipping_account, "Ports et frais facturés"},
      {&settings.wrapping_account, "Emballages facturés"},
      {&settings.discount_account, "Rabais, remises, ristournes accordés"},
      {&settings.rounding_loss, "Charges diverses (écarts d'arrondi)"},
      {&settings.rounding_gain, "Produits divers (écarts d'arrondi)"},
  };
  for (const auto& [setting, label] : named) {
    if (*setting == account) return label;
  }
  for (const auto& row : settings.vat_by_rate) {
    if (row.account == account) return "TVA collectée " + row.rate + " %";
  }
  if (settings.vat_account == account) return "TVA collectée";
  for (const auto& row : settings.sales_by_rate) {
    if (row.account == account) return "Ventes de marchandises " + row.rate + " %";
  }
  // Must stay ahead of front(), which is undefined on an empty view.
  if (account.empty()) return {};
  if (account.front() == '7') return "Ventes de marchandises";
  if (account.size() >= 2 && account.starts_with("51")) return "Banque / encaissements";
  return std::string(account);
}

}  // namespace tavo_core::accounting
