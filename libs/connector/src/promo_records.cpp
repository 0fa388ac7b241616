/*
 * Ties the members of the promotion records to their JSON keys. Each tavo_json_kind overload
 * returns a table of fields that is built on first use and shared from then on; the pointer
 * parameter just selects the overload and is never read. write_specific_price_entries borrows the
 * row's table to append its entries to a buffer the caller already holds.
 */
#include "tavo_connector/promo_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const Campaign*) {
  // A function-local static is initialised once, even when several threads arrive together, so the
  // returned reference stays valid for later callers.
  static const json::Record<Campaign> kind{"Campaign",
                                           json::field("label", &Campaign::label),
                                           json::field("count", &Campaign::count),
                                           json::field("from", &Campaign::from),
                                           json::field("to", &Campaign::to),
                                           json::field("groupIds", &Campaign::group_ids),
                                           json::field("countryIds", &Campaign::country_ids)};
  return kind;
}

const json::Kind& tavo_json_kind(const SpecificPriceRow*) {
  // The strings are the wire names: renaming a member leaves the JSON as it is, while editing a
  // string changes the format.
  static const json::Record<SpecificPriceRow> kind{"SpecificPriceRow",
                                                   json::field("id", &SpecificPriceRow::id),
                                                   json::field("productId", &SpecificPriceRow::product_id),
                                                   json::field("reduction", &SpecificPriceRow::reduction),
                                                   json::field("reductionType", &SpecificPriceRow::reduction_type),
                                                   json::field("reductionTax", &SpecificPriceRow::reduction_tax),
                                                   json::field("fixedPrice", &SpecificPriceRow::fixed_price),
                                                   json::field("from", &SpecificPriceRow::from),
                                                   json::field("to", &SpecificPriceRow::to),
                                                   json::field("groupId", &SpecificPriceRow::group_id),
                                                   json::field("countryId", &SpecificPriceRow::country_id),
                                                   json::field("fromQuantity", &SpecificPriceRow::from_quantity),
                                                   json::field("campaign", &SpecificPriceRow::campaign),
                                                   json::field("clientKey", &SpecificPriceRow::client_key),
                                                   json::field("spec", &SpecificPriceRow::spec)};
  return kind;
}

const json::Kind& tavo_json_kind(const Promos*) {
  // All four lists go through json::defaulted, not the json::field of the two records above, so
  // the two calls are not interchangeable here.
  static const json::Record<Promos> kind{
      "Promos", json::defaulted("campaigns", &Promos::campaigns), json::defaulted("groups", &Promos::groups),
      json::defaulted("countries", &Promos::countries), json::defaulted("prices", &Promos::prices)};
  return kind;
}

// The flag is taken by reference, so its state carries over between the caller and this call.
void write_specific_price_entries(std::string& out, const SpecificPriceRow& row, bool& first) {
  // The cast is unchecked. It holds because the overload picked by &row returns a json::Record;
  // returning another kind there would break this line.
  static_cast<const json::RecordBase&>(tavo_json_kind(&row)).write_fields(out, &row, first);
}

}  // namespace tavo_connector
