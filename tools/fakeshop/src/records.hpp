/*
 * Declares the builders that turn store structs into the module's JSON answers, plus the PDF and
 * base64 helpers. The json alias is the ordered variant, so keys are sent in the order the
 * builders write them. ShopData is passed where a builder may need names or stock from outside the
 * record.
 */
#pragma once
// Internal: the module's JSON answers, written with plain nlohmann-json.

#include <nlohmann/json.hpp>

#include "tavo_fakeshop/store.hpp"

namespace tavo_fakeshop {

using json = nlohmann::ordered_json;

json product_row(const ShopData& d, const Product& p);
json category_row(const Category& c, const ShopData& d);
json product_texts(const ShopData& d, const Product& p, Id lang);
json language_json(const Language& l);
json named_ref(Id id, const std::string& name);
json image_json(const Image& img, Id product_id);
json combination_json(const Combination& c, Id product_id);
json attribute_group_json(const AttributeGroup& g);
json order_row(const ShopData& d, const Order& o);
json order_state_json(const OrderState& s);
json order_line_json(const ShopData& d, const Order& o, const OrderLine& l);
json customer_row(const Customer& c);
json group_row(const CustomerGroup& g);
json specific_price_json(const SpecificPrice& s);
// The defining fields without the id; specific_price_json embeds this as dumped text.
json specific_price_spec(const SpecificPrice& s);
json document_json(const AccountingDocument& doc);
json payment_json(const Payment& p);
json cart_rule_json(const CartRule& r);

// A small valid PDF naming the document, base64-encoded.
std::string pdf_base64(const std::string& title, const std::vector<std::string>& lines);
std::string base64_encode(const std::string& bytes);

}  // namespace tavo_fakeshop
