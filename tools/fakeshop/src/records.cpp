/*
 * Turns the shop's stored structs into the JSON objects the module sends, and renders a short PDF
 * as base64 text. The JSON builders read their arguments and return a fresh value, so they share
 * no state and can be called in any order. Those that take ShopData use it to resolve ids into
 * names, tax rates or stock, except order_row, which works from the order alone. Keys come out in
 * the order they are written here. pdf_base64 escapes its text through pdf_text, notes byte
 * offsets while it appends objects, and passes the finished bytes to base64_encode.
 */
#include "records.hpp"

#include <cstdio>

namespace tavo_fakeshop {

// nlohmann-json makes an object from a braced list when every element is a pair whose first item
// is a string; otherwise the same braces would give an array. The builders below rely on this.
json named_ref(Id id, const std::string& name) { return json{{"id", id}, {"name", name}}; }

json language_json(const Language& l) { return json{{"id", l.id}, {"iso", l.iso}, {"name", l.name}}; }

json product_row(const ShopData& d, const Product& p) {
  // Created as an explicit array, so a product without categories is sent as [] and not as null.
  json categories = json::array();
  for (Id c : p.category_ids) categories.push_back(c);
  // The flagged image gives the cover, the last one if several are flagged. With no flag the first
  // image stands in, and 0 tells the reader that the product has no image.
  Id cover = 0;
  for (const auto& img : p.images)
    if (img.cover) cover = img.id;
  if (cover == 0 && !p.images.empty()) cover = p.images.front().id;
  return json{{"id", p.id},
              {"reference", p.reference},
              {"name", d.product_name(p)},
              {"categoryId", p.category_id},
              {"category", d.category_name(p.category_id)},
              {"price", p.price},
              {"wholesalePrice", p.wholesale_price},
              {"taxRate", d.tax_rate_of(p)},
              {"quantity", p.quantity},
              {"ean13", p.ean13},
              {"weight", p.weight},
              {"active", p.active},
              {"dateUpd", p.date_upd},
              {"imageId", cover},
              {"categoryIds", categories}};
}

json category_row(const Category& c, const ShopData& d) {
  return json{{"id", c.id},         {"parentId", c.parent_id}, {"name", d.category_name(c.id)},
              {"depth", c.depth},   {"position", c.position},  {"active", c.active},
              {"isRoot", c.is_root}};
}

// A language without a text entry is not an error: the five text fields come from a default
// ProductText, while reference, manufacturer and category are still filled. No other language is
// tried as a fallback, so the reader can see that a translation is absent.
json product_texts(const ShopData& d, const Product& p, Id lang) {
  ProductText t;
  auto it = p.texts.find(lang);
  if (it != p.texts.end()) t = it->second;
  return json{{"id", p.id},
              {"langId", lang},
              {"reference", p.reference},
              {"manufacturer", d.manufacturer_name(p.manufacturer_id)},
              {"category", d.category_name(p.category_id)},
              {"name", t.name},
              {"descriptionShort", t.description_short},
              {"metaTitle", t.meta_title},
              {"metaDescription", t.meta_description},
              {"linkRewrite", t.link_rewrite}};
}

json image_json(const Image& img, Id product_id) {
  return json{{"id", img.id}, {"productId", product_id}, {"position", img.position}, {"cover", img.cover}};
}

json combination_json(const Combination& c, Id product_id) {
  json attrs = json::array();
  for (Id a : c.attribute_ids) attrs.push_back(a);
  json imgs = json::array();
  for (Id i : c.image_ids) imgs.push_back(i);
  return json{{"id", c.id},
              {"productId", product_id},
              {"reference", c.reference},
              {"ean13", c.ean13},
              {"priceImpact", c.price_impact},
              {"quantity", c.quantity},
              {"default", c.is_default},
              {"attributeIds", attrs},
              {"imageIds", imgs}};
}

json attribute_group_json(const AttributeGroup& g) {
  json values = json::array();
  for (const auto& v : g.values) values.push_back(json{{"id", v.id}, {"name", v.name}, {"color", v.color}});
  return json{{"id", g.id}, {"name", g.name}, {"isColor", g.is_color}, {"values", values}};
}

json order_row(const ShopData& d, const Order& o) {
  (void)d;
  // Counts units, not lines: an order of 3 aprons and 2 cushions reports 5 items.
  std::int64_t items = 0;
  for (const auto& l : o.lines) items += l.quantity;
  return json{{"id", o.id},
              {"reference", o.reference},
              {"customerId", o.customer_id},
              {"date", o.date},
              {"stateId", o.state_id},
              {"totalPaid", o.total_paid},
              {"payment", o.payment},
              {"carrierId", o.carrier_id},
              {"firstname", o.firstname},
              {"lastname", o.lastname},
              {"email", o.email},
              {"country", o.country},
              {"tracking", o.tracking},
              {"items", items},
              {"hasInvoice", o.has_invoice},
              {"hasDelivery", o.has_delivery},
              {"lockedBy", o.locked_by ? json(*o.locked_by) : json(nullptr)}};
}

json order_state_json(const OrderState& s) {
  return json{{"id", s.id},           {"name", s.name},         {"color", s.color},          {"paid", s.paid},
              {"shipped", s.shipped}, {"delivery", s.delivery}, {"sendEmail", s.send_email}, {"closed", s.closed}};
}

// Name, reference, EAN and unit price come from the line as it was ordered; location, stock and
// image come from the product as it is now. When the product no longer exists, the line is still
// sent with an empty location, stock 0 and image 0.
json order_line_json(const ShopData& d, const Order& o, const OrderLine& l) {
  std::string location;
  std::int64_t stock = 0;
  Id image = 0;
  auto it = d.products.find(l.product_id);
  if (it != d.products.end()) {
    const Product& p = it->second;
    auto loc = p.extra.find("location");
    // An entry in extra wins as soon as the key exists, even with an empty value; p.location is
    // read only when the key is absent.
    location = loc == p.extra.end() ? p.location : loc->second;
    stock = d.combination_stock(p, l.attribute_id);
    // Unlike product_row, there is no fallback to the first image: without a flagged cover the id
    // stays 0.
    for (const auto& img : p.images)
      if (img.cover) image = img.id;
  }
  return json{{"orderId", o.id},        {"productId", l.product_id}, {"attributeId", l.attribute_id},
              {"name", l.name},         {"reference", l.reference},  {"ean13", l.ean13},
              {"quantity", l.quantity}, {"unitPrice", l.unit_price}, {"location", location},
              {"stock", stock},         {"imageId", image}};
}

// The order count, amount spent and last order date are sent as stored on the customer. Nothing is
// recomputed from the orders, so whoever adds an order must update them too.
json customer_row(const Customer& c) {
  json groups = json::array();
  for (Id g : c.group_ids) groups.push_back(g);
  return json{{"id", c.id},
              {"firstname", c.firstname},
              {"lastname", c.lastname},
              {"email", c.email},
              {"company", c.company},
              {"active", c.active},
              {"guest", c.guest},
              {"newsletter", c.newsletter},
              {"defaultGroupId", c.default_group_id},
              {"groupIds", groups},
              {"orders", c.orders},
              {"spent", c.spent},
              {"lastOrder", c.last_order},
              {"since", c.since}};
}

json group_row(const CustomerGroup& g) {
  return json{{"id", g.id},
              {"name", g.name},
              {"reduction", g.reduction},
              {"taxIncluded", g.tax_included},
              {"showPrices", g.show_prices},
              {"system", g.system}};
}

// Holds what defines the price but not its id. Keys are written alphabetically and ordered_json
// keeps that order, so equal prices dump to identical text. Adding, renaming or moving a key
// changes the "spec" string that specific_price_json sends.
json specific_price_spec(const SpecificPrice& s) {
  return json{{"campaign", s.campaign ? json(*s.campaign) : json(nullptr)},
              {"clientKey", s.client_key ? json(*s.client_key) : json(nullptr)},
              {"countryId", s.country_id},
              {"fixedPrice", s.fixed_price},
              {"from", s.from},
              {"fromQuantity", s.from_quantity},
              {"groupId", s.group_id},
              {"productId", s.product_id},
              {"reduction", s.reduction},
              {"reductionTax", s.reduction_tax},
              {"reductionType", s.reduction_type},
              {"to", s.to}};
}

// "spec" is a string containing the dumped JSON, not a nested object, and is present only for
// prices that carry a client key. The other prices send null there.
json specific_price_json(const SpecificPrice& s) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return json{{"id", s.id},
              {"productId", s.product_id},
              {"reduction", s.reduction},
              {"reductionType", s.reduction_type},
              {"reductionTax", s.reduction_tax},
              {"fixedPrice", s.fixed_price},
              {"from", s.from},
              {"to", s.to},
              {"groupId", s.group_id},
              {"countryId", s.country_id},
              {"fromQuantity", s.from_quantity},
              {"campaign", opt(s.campaign)},
              {"clientKey", opt(s.client_key)},
              {"spec", s.client_key ? json(specific_price_spec(s).dump()) : json(nullptr)}};
}

// Two conventions for a missing value meet here: a missing sequence is sent as an explicit null,
// whereas a missing wrapping or discount amount leaves its key out. An amount stored as "0.00"
// does count as present and is sent.
json document_json(const AccountingDocument& doc) {
  json lines = json::array();
  for (const auto& l : doc.lines) lines.push_back(json{{"rate", l.rate}, {"base", l.base}, {"tax", l.tax}});
  json j{{"id", doc.id},
         {"number", doc.number},
         {"sequence", doc.sequence ? json(*doc.sequence) : json(nullptr)},
         {"date", doc.date},
         {"orderId", doc.order_id},
         {"orderReference", doc.order_reference},
         {"customerId", doc.customer_id},
         {"customerName", doc.customer_name},
         {"vatNumber", doc.vat_number},
         {"country", doc.country},
         {"payment", doc.payment},
         {"totalTaxExcl", doc.total_tax_excl},
         {"totalTaxIncl", doc.total_tax_incl},
         {"shippingTaxExcl", doc.shipping_tax_excl},
         {"shippingTaxIncl", doc.shipping_tax_incl}};
  // Absent amounts stay absent: the reader gives them "0".
  if (doc.wrapping_tax_excl) j["wrappingTaxExcl"] = *doc.wrapping_tax_excl;
  if (doc.wrapping_tax_incl) j["wrappingTaxIncl"] = *doc.wrapping_tax_incl;
  if (doc.discount_tax_excl) j["discountTaxExcl"] = *doc.discount_tax_excl;
  if (doc.discount_tax_incl) j["discountTaxIncl"] = *doc.discount_tax_incl;
  j["lines"] = lines;
  return j;
}

json payment_json(const Payment& p) {
  return json{{"date", p.date},
              {"amount", p.amount},
              {"method", p.method},
              {"orderReference", p.order_reference},
              {"transactionId", p.transaction_id},
              {"customerId", p.customer_id},
              {"customerName", p.customer_name}};
}

// Orders and carts are reported as counts, not as lists of ids. "quantity" and "remaining" both
// carry the stored quantity.
json cart_rule_json(const CartRule& r) {
  return json{{"id", r.id},
              {"code", r.code},
              {"name", r.name},
              {"from", r.from},
              {"to", r.to},
              {"quantity", r.quantity},
              {"reductionPercent", r.reduction_percent},
              {"reductionAmount", r.reduction_amount},
              {"freeShipping", r.free_shipping},
              {"active", r.active},
              {"orders", static_cast<std::uint64_t>(r.order_ids.size())},
              {"carts", static_cast<std::uint64_t>(r.carts.size())},
              {"discountTotal", r.discount_total},
              {"remaining", r.quantity},
              {"perCustomer", r.per_customer}};
}

// Every 3 input bytes become 4 characters of 6 bits, and "=" pads the last group. For example "M"
// (0x4D) gives indexes 19 and 16, hence "TQ==". Empty input gives an empty string.
std::string base64_encode(const std::string& bytes) {
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The unsigned char casts stop bytes above 0x7F from being sign-extended and flooding the
    // upper bits. v then fits in 24 bits, which is why v >> 18 needs no mask.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes may be left over; when the length is a multiple of 3, neither branch runs and
  // no padding is added.
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// PDF string literals only need their delimiters escaped; non-ASCII letters
// are replaced since the standard fonts have no UTF-8.
std::string pdf_text(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
      out += '?';
    }
  }
  return out;
}

}  // namespace

// Builds a one-page PDF by hand: text content, five numbered objects, the cross-reference table,
// then the trailer. Lines are not wrapped, and there is no second page.
std::string pdf_base64(const std::string& title, const std::vector<std::string>& lines) {
  std::string content = "BT /F1 14 Tf 50 780 Td (" + pdf_text(title) + ") Tj ET\n";
  // Vertical positions count up from the bottom of the page, so each line subtracts 14. The 54th
  // line lands at 750 - 53 * 14 = 8, the last position above the lower edge.
  int y = 750;
  for (const auto& l : lines) {
    content += "BT /F1 10 Tf 50 " + std::to_string(y) + " Td (" + pdf_text(l) + ") Tj ET\n";
    y -= 14;
  }
  // The page object is split over two literals only to keep the line short.
  const std::string page_object =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>";
  // An object's number is its index plus one, and references such as "4 0 R" are written out by
  // hand. Inserting or reordering entries means renumbering those references and the /Root entry.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      page_object,
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset must be taken before the object is appended, since the table points at its first
    // byte. Object 1 starts at 9, right after the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // The count includes the mandatory free entry 0, so five objects give 6 here and in the
  // trailer's /Size.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char buf[32];
    // A table entry must be exactly 20 bytes long, because readers seek by entry number; the space
    // before the line break is part of that length.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return base64_encode(pdf);
}

}  // namespace tavo_fakeshop
