#pragma once
// The fake shop's own data model: plain values, deliberately independent of
// the application's shop records so that the fake stays a separate witness
// of what a shop with the companion module answers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavo_fakeshop {

using Id = std::uint64_t;

struct Language {
  Id id = 0;
  std::string iso;
  std::string name;
};

struct NamedRef {
  Id id = 0;
  std::string name;
};

struct TaxRulesGroup {
  Id id = 0;
  std::string name;
  std::string rate;  // percent, decimal text; "0" for the no-tax group
};

struct CategoryText {
  std::string name;
  std::string description;
  std::string meta_title;
  std::string meta_description;
  std::string link_rewrite;
};

struct Category {
  Id id = 0;
  Id parent_id = 0;
  std::uint32_t depth = 0;
  std::uint32_t position = 0;
  bool active = true;
  bool is_root = false;
  bool has_image = false;
  std::map<Id, CategoryText> texts;  // by language id
};

struct ProductText {
  std::string name;
  std::string description_short;
  std::string meta_title;
  std::string meta_description;
  std::string link_rewrite;
};

struct Image {
  Id id = 0;
  std::uint32_t position = 0;
  bool cover = false;
  std::string url;  // the address it was imported from; empty for the others
};

struct AttributeValue {
  Id id = 0;
  std::string name;
  std::string color;
};

struct AttributeGroup {
  Id id = 0;
  std::string name;
  bool is_color = false;
  std::vector<AttributeValue> values;
};

struct Combination {
  Id id = 0;
  std::string reference;
  std::string ean13;
  std::string price_impact = "0.000000";
  std::int64_t quantity = 0;
  bool is_default = false;
  std::vector<Id> attribute_ids;
  std::vector<Id> image_ids;
};

struct Product {
  Id id = 0;
  std::string reference;
  std::map<Id, ProductText> texts;  // by language id
  Id category_id = 0;               // default category
  std::vector<Id> category_ids;     // every category, the default one included
  std::string price = "0.000000";
  std::string wholesale_price = "0.000000";
  Id tax_rules_group_id = 0;
  std::int64_t quantity = 0;
  std::string ean13;
  std::string weight = "0.000000";
  bool active = true;
  std::string date_upd;
  Id manufacturer_id = 0;
  std::string location;
  std::map<std::string, std::string> extra;  // extra product fields as text
  std::vector<Image> images;
  std::vector<Combination> combinations;
};

struct OrderState {
  Id id = 0;
  std::string name;
  std::string color;
  bool paid = false;
  bool shipped = false;
  bool delivery = false;
  bool send_email = false;
  bool closed = false;
};

struct OrderLine {
  Id product_id = 0;
  Id attribute_id = 0;
  std::string name;
  std::string reference;
  std::string ean13;
  std::int64_t quantity = 1;
  std::string unit_price = "0.00";  // tax included
  std::string tax_rate = "20";
};

struct OrderHistory {
  Id state_id = 0;
  std::string date;
  bool emailed = false;
};

struct Order {
  Id id = 0;
  std::string reference;
  Id customer_id = 0;
  std::string date;
  Id state_id = 0;
  std::string total_paid = "0.00";
  std::string total_shipping = "0.00";
  std::string payment;
  Id carrier_id = 0;
  std::string firstname;
  std::string lastname;
  std::string email;
  std::string country;      // display name
  std::string country_iso;  // two letters
  std::string tracking;
  std::vector<OrderLine> lines;
  bool has_invoice = false;
  bool has_delivery = false;
  std::optional<std::string> locked_by;
  std::vector<OrderHistory> history;
};

struct Customer {
  Id id = 0;
  std::string firstname;
  std::string lastname;
  std::string email;
  std::string company;
  bool active = true;
  bool guest = false;
  bool newsletter = false;
  Id default_group_id = 3;
  std::vector<Id> group_ids;
  std::uint64_t orders = 0;
  std::string spent = "0.00";
  std::string last_order;
  std::string since;
};

struct CustomerGroup {
  Id id = 0;
  std::string name;
  std::string reduction = "0.00";
  bool tax_included = true;
  bool show_prices = true;
  bool system = false;
};

struct SpecificPrice {
  Id id = 0;
  Id product_id = 0;
  std::string reduction = "0.000000";
  std::string reduction_type = "percentage";
  bool reduction_tax = true;
  std::string fixed_price = "-1.000000";
  std::string from;
  std::string to;
  Id group_id = 0;
  Id country_id = 0;
  std::uint64_t from_quantity = 1;
  std::optional<std::string> campaign;
  std::optional<std::string> client_key;
};

// A cart holding a cart rule: a customer's, or a visitor's (customer 0).
struct RuleCart {
  Id id = 0;
  Id customer_id = 0;
  std::string date;
  std::uint64_t products = 1;
  std::optional<Id> order_id;  // none: abandoned
};

struct CartRule {
  Id id = 0;
  std::string code;
  std::string name;
  std::string from;
  std::string to;
  std::uint64_t quantity = 1;
  std::string reduction_percent = "0.00";
  std::string reduction_amount = "0.00";
  std::string discount_total = "0.00";  // given by the orders that used it
  bool free_shipping = false;
  bool active = true;
  std::vector<Id> order_ids;    // orders that used the rule
  std::vector<RuleCart> carts;  // carts that hold it
  std::uint64_t per_customer = 1;
};

struct RateLine {
  std::string rate;
  std::string base;
  std::string tax;
};

struct AccountingDocument {
  Id id = 0;
  std::string number;
  std::optional<Id> sequence;
  std::string date;
  Id order_id = 0;
  std::string order_reference;
  Id customer_id = 0;
  std::string customer_name;
  std::string vat_number;
  std::string country;
  std::string payment;
  std::string total_tax_excl;
  std::string total_tax_incl;
  std::string shipping_tax_excl = "0.00";
  std::string shipping_tax_incl = "0.00";
  std::optional<std::string> wrapping_tax_excl;
  std::optional<std::string> wrapping_tax_incl;
  std::optional<std::string> discount_tax_excl;
  std::optional<std::string> discount_tax_incl;
  std::vector<RateLine> lines;
};

struct Payment {
  std::string date;
  std::string amount;
  std::string method;
  std::string order_reference;
  std::string transaction_id;
  Id customer_id = 0;
  std::string customer_name;
};

struct Accounting {
  std::string shop_country = "FR";
  std::vector<AccountingDocument> invoices;
  std::vector<AccountingDocument> slips;
  std::vector<Payment> payments;
};

enum class ChangeOp { Upsert, Delete };

struct ChangeEntry {
  Id id = 0;
  std::string entity;
  Id entity_id = 0;
  ChangeOp op = ChangeOp::Upsert;
};

// What a creation row's client key created, so that a later row holding the
// same key (an undo) can find and remove it.
struct CreatedByKey {
  std::string entity;   // "product", "category", "group", "specific_price", "image", "combination"
  std::vector<Id> ids;  // an image copy from another product creates several
  Id product_id = 0;    // owner product for images and combinations
};

}  // namespace tavo_fakeshop
