/*
 * Describes how the accounting types are read from and written to JSON, and holds two small
 * helpers for amounts kept as text. Each tavo_json_kind overload is chosen by the type of its
 * pointer argument, which is never read, and returns a static record built on the first call. The
 * keys are spelled out as strings, so renaming a C++ member leaves the JSON format alone, while
 * editing a string changes it. Settings marks its keys as defaulted; the other records use plain
 * fields.
 */
#include "tavo_core/accounting_records.hpp"

#include "tavo_base/unicode.hpp"
#include "tavo_connector/accounting_records.hpp"

namespace tavo_core::accounting {

namespace json = tavo_base::json;

namespace {

// A list of the chart read whole: the rows given replace the default rows
// instead of following them.
template <class T>
class RowList final : public json::Kind {
 public:
  // out must point to a std::vector<T>, since the cast is unchecked. The clear comes before the
  // read, so the default rows are already gone if the read fails.
  bool read(json::Reader& reader, json::Node node, void* out) const override {
    static_cast<std::vector<T>*>(out)->clear();
    return list().read(reader, node, out);
  }
  void write(std::string& out, const void* value) const override { list().write(out, value); }
  std::string typescript(json::TypeScript& ts) const override { return list().typescript(ts); }

 private:
  // Reading elements, writing and the TypeScript text are delegated to the ordinary vector kind,
  // so a RowList differs from it only in the clear.
  static const json::Kind& list() { return json::KindOf<std::vector<T>>::get(); }
};

// One static instance per row type; the Settings record can refer to it because it lives until the
// program ends.
template <class T>
const json::Kind& row_list() {
  static const RowList<T> kind;
  return kind;
}

}  // namespace

// Spaces around the number are accepted. Text that does not parse gives a default Decimal, so the
// caller cannot tell bad input from that value.
Decimal dec(std::string_view text) {
  auto parsed = Decimal::parse(tavo_base::unicode::trim(text));
  return parsed ? *parsed : Decimal();
}

// Takes the text from the connector's constant, so both libraries spell a zero amount the same
// way.
std::string zero() { return tavo_connector::kZeroAmount; }

// The rate is text and goes unchanged into account labels: a VAT row with rate 20 is labelled "TVA
// collectée 20 %".
const json::Kind& tavo_json_kind(const RateAccount*) {
  static const json::Record<RateAccount> kind{"RateAccount", json::field("rate", &RateAccount::rate),
                                              json::field("account", &RateAccount::account)};
  return kind;
}

// Describes the rows of paymentAccounts, a list that replaces its defaults as a whole when given.
const json::Kind& tavo_json_kind(const MethodAccount*) {
  static const json::Record<MethodAccount> kind{"MethodAccount", json::field("contains", &MethodAccount::contains),
                                                json::field("account", &MethodAccount::account)};
  return kind;
}

// A partial object is enough, because each key is defaulted. The three lists pass row_list
// explicitly; without it, the rows given would be added after the default ones. A new setting
// needs a line here to be read or written.
const json::Kind& tavo_json_kind(const Settings*) {
  static const json::Record<Settings> kind{
      "Settings",
      json::defaulted("salesJournal", &Settings::sales_journal),
      json::defaulted("paymentsJournal", &Settings::payments_journal),
      json::defaulted("customerAccount", &Settings::customer_account),
      json::defaulted("customerAux", &Settings::customer_aux),
      json::defaulted("salesAccount", &Settings::sales_account),
      json::defaulted("salesByRate", &Settings::sales_by_rate, row_list<RateAccount>()),
      json::defaulted("euAccount", &Settings::eu_account),
      json::defaulted("exportAccount", &Settings::export_account),
      json::defaulted("shippingAccount", &Settings::shipping_account),
      json::defaulted("wrappingAccount", &Settings::wrapping_account),
      json::defaulted("discountAccount", &Settings::discount_account),
      json::defaulted("vatAccount", &Settings::vat_account),
      json::defaulted("vatByRate", &Settings::vat_by_rate, row_list<RateAccount>()),
      json::defaulted("paymentAccount", &Settings::payment_account),
      json::defaulted("paymentAccounts", &Settings::payment_accounts, row_list<MethodAccount>()),
      json::defaulted("roundingLoss", &Settings::rounding_loss),
      json::defaulted("roundingGain", &Settings::rounding_gain),
      json::defaulted("siren", &Settings::siren)};
  return kind;
}

// Debit and credit are separate keys, matching Piece::post, which fills one of them and leaves the
// other at its default.
const json::Kind& tavo_json_kind(const Entry*) {
  static const json::Record<Entry> kind{"Entry",
                                        json::field("journal", &Entry::journal),
                                        json::field("date", &Entry::date),
                                        json::field("piece", &Entry::piece),
                                        json::field("account", &Entry::account),
                                        json::field("accountLabel", &Entry::account_label),
                                        json::field("aux", &Entry::aux),
                                        json::field("auxLabel", &Entry::aux_label),
                                        json::field("label", &Entry::label),
                                        json::field("debit", &Entry::debit),
                                        json::field("credit", &Entry::credit)};
  return kind;
}

const json::Kind& tavo_json_kind(const RateTotal*) {
  static const json::Record<RateTotal> kind{"RateTotal", json::field("rate", &RateTotal::rate),
                                            json::field("base", &RateTotal::base), json::field("tax", &RateTotal::tax)};
  return kind;
}

// The totals and the by-rate figures are stored beside the entries; nothing here recomputes them
// or checks that they agree.
const json::Kind& tavo_json_kind(const Journal*) {
  static const json::Record<Journal> kind{"Journal",
                                          json::field("entries", &Journal::entries),
                                          json::field("pieces", &Journal::pieces),
                                          json::field("byRate", &Journal::by_rate),
                                          json::field("totalDebit", &Journal::total_debit),
                                          json::field("totalCredit", &Journal::total_credit),
                                          json::field("rounded", &Journal::rounded),
                                          json::field("anomalies", &Journal::anomalies)};
  return kind;
}

}  // namespace tavo_core::accounting
