/*
 * Maps the structs of an accounting period to the keys of the module's JSON, one table for each
 * type. The overloads of tavo_json_kind are told apart by the pointer type of their argument, and
 * each hands out a table that pairs key texts with member pointers. PeriodData is the outermost
 * record, the one ShopConnector::accounting returns. The tables are constant once built, so the
 * calls share no changing state and need no order.
 */
#include "tavo_connector/accounting_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

// The parameter has no name because only its type counts: it selects the overload and is never
// dereferenced, so a null pointer of the right type will do.
const json::Kind& tavo_json_kind(const RateLine*) {
  // Built on the first call and kept until the program ends, so the returned reference does not
  // dangle. C++ lets only one thread run this initialisation while others wait, which matters
  // because connector operations run on several worker threads.
  static const json::Record<RateLine> kind{"RateLine", json::field("rate", &RateLine::rate),
                                           json::field("base", &RateLine::base), json::field("tax", &RateLine::tax)};
  return kind;
}

const json::Kind& tavo_json_kind(const Document*) {
  // The key texts are the contract with the module: renaming a member leaves the JSON as it is,
  // changing a text does not. The sequence, the payment and the wrapping and discount amounts are
  // marked as defaulted, unlike the shipping amounts and the totals.
  static const json::Record<Document> kind{"Document",
                                           json::field("id", &Document::id),
                                           json::field("number", &Document::number),
                                           json::defaulted("sequence", &Document::sequence),
                                           json::field("date", &Document::date),
                                           json::field("orderId", &Document::order_id),
                                           json::field("orderReference", &Document::order_reference),
                                           json::field("customerId", &Document::customer_id),
                                           json::field("customerName", &Document::customer_name),
                                           json::field("vatNumber", &Document::vat_number),
                                           json::field("country", &Document::country),
                                           json::defaulted("payment", &Document::payment),
                                           json::field("totalTaxExcl", &Document::total_tax_excl),
                                           json::field("totalTaxIncl", &Document::total_tax_incl),
                                           json::field("shippingTaxExcl", &Document::shipping_tax_excl),
                                           json::field("shippingTaxIncl", &Document::shipping_tax_incl),
                                           json::defaulted("wrappingTaxExcl", &Document::wrapping_tax_excl),
                                           json::defaulted("wrappingTaxIncl", &Document::wrapping_tax_incl),
                                           json::defaulted("discountTaxExcl", &Document::discount_tax_excl),
                                           json::defaulted("discountTaxIncl", &Document::discount_tax_incl),
                                           json::field("lines", &Document::lines)};
  return kind;
}

const json::Kind& tavo_json_kind(const Payment*) {
  // Unlike a Document, a payment has no orderId entry; the order reference and the customer id are
  // the keys both records share.
  static const json::Record<Payment> kind{"Payment",
                                          json::field("date", &Payment::date),
                                          json::field("amount", &Payment::amount),
                                          json::field("method", &Payment::method),
                                          json::field("orderReference", &Payment::order_reference),
                                          json::field("transactionId", &Payment::transaction_id),
                                          json::field("customerId", &Payment::customer_id),
                                          json::field("customerName", &Payment::customer_name)};
  return kind;
}

const json::Kind& tavo_json_kind(const PeriodData*) {
  // None of the four entries is marked as defaulted, the shop's country included.
  static const json::Record<PeriodData> kind{"PeriodData", json::field("shopCountry", &PeriodData::shop_country),
                                             json::field("invoices", &PeriodData::invoices),
                                             json::field("slips", &PeriodData::slips),
                                             json::field("payments", &PeriodData::payments)};
  return kind;
}

}  // namespace tavo_connector
