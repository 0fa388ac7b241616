/*
 * Describes how order data, from list pages down to order lines and PDF results, maps to and from
 * JSON. Each overload builds one static table that pairs a JSON key with a struct member and
 * returns it by reference. The pointer parameter is unnamed and unread: its type alone picks the
 * overload, so a null pointer is enough. The overloads share the namespace of their structs, which
 * lets argument-dependent lookup find them from other namespaces.
 */
#include "tavo_connector/order_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

// The table is a function-local static, built on the first call and kept until the program ends,
// so callers may hold on to the reference. C++ guarantees that concurrent first calls construct it
// once. Here customerId is registered through json::defaulted, unlike the other entries.
const json::Kind& tavo_json_kind(const OrderRow*) {
  static const json::Record<OrderRow> kind{"OrderRow",
                                           json::field("id", &OrderRow::id),
                                           json::field("reference", &OrderRow::reference),
                                           json::defaulted("customerId", &OrderRow::customer_id),
                                           json::field("date", &OrderRow::date),
                                           json::field("stateId", &OrderRow::state_id),
                                           json::field("totalPaid", &OrderRow::total_paid),
                                           json::field("payment", &OrderRow::payment),
                                           json::field("carrierId", &OrderRow::carrier_id),
                                           json::field("firstname", &OrderRow::firstname),
                                           json::field("lastname", &OrderRow::lastname),
                                           json::field("email", &OrderRow::email),
                                           json::field("country", &OrderRow::country),
                                           json::field("tracking", &OrderRow::tracking),
                                           json::field("items", &OrderRow::items),
                                           json::field("hasInvoice", &OrderRow::has_invoice),
                                           json::field("hasDelivery", &OrderRow::has_delivery),
                                           json::field("lockedBy", &OrderRow::locked_by)};
  return kind;
}

// The flags paid, shipped, delivery, sendEmail and closed are separate entries, so the mapping
// itself enforces no relation between them. Of these, closed alone uses json::defaulted.
const json::Kind& tavo_json_kind(const OrderState*) {
  static const json::Record<OrderState> kind{"OrderState",
                                             json::field("id", &OrderState::id),
                                             json::field("name", &OrderState::name),
                                             json::field("color", &OrderState::color),
                                             json::field("paid", &OrderState::paid),
                                             json::field("shipped", &OrderState::shipped),
                                             json::field("delivery", &OrderState::delivery),
                                             json::field("sendEmail", &OrderState::send_email),
                                             json::defaulted("closed", &OrderState::closed)};
  return kind;
}

// Only items uses json::field. The paging entries nextAfterId and hasMore, and the states and
// carriers entries, go through json::defaulted, so code that consumes a page should not assume
// that they were present in the JSON.
const json::Kind& tavo_json_kind(const OrdersPage*) {
  static const json::Record<OrdersPage> kind{"OrdersPage",
                                             json::field("items", &OrdersPage::items),
                                             json::defaulted("nextAfterId", &OrdersPage::next_after_id),
                                             json::defaulted("hasMore", &OrdersPage::has_more),
                                             json::defaulted("states", &OrdersPage::states),
                                             json::defaulted("carriers", &OrdersPage::carriers)};
  return kind;
}

// orderId is part of the line itself, so lines of several orders can sit in one flat list and
// still be matched to their order. productId and attributeId are likewise separate keys, not one
// combined identifier.
const json::Kind& tavo_json_kind(const OrderLine*) {
  static const json::Record<OrderLine> kind{"OrderLine",
                                            json::field("orderId", &OrderLine::order_id),
                                            json::field("productId", &OrderLine::product_id),
                                            json::field("attributeId", &OrderLine::attribute_id),
                                            json::field("name", &OrderLine::name),
                                            json::field("reference", &OrderLine::reference),
                                            json::field("ean13", &OrderLine::ean13),
                                            json::field("quantity", &OrderLine::quantity),
                                            json::field("unitPrice", &OrderLine::unit_price),
                                            json::field("location", &OrderLine::location),
                                            json::field("stock", &OrderLine::stock),
                                            json::field("imageId", &OrderLine::image_id)};
  return kind;
}

// Wraps the list in an object, so the JSON has the form {"items": [...]} and not a bare array.
const json::Kind& tavo_json_kind(const OrderLines*) {
  static const json::Record<OrderLines> kind{"OrderLines", json::field("items", &OrderLines::items)};
  return kind;
}

const json::Kind& tavo_json_kind(const PdfDocument*) {
  static const json::Record<PdfDocument> kind{"PdfDocument", json::field("name", &PdfDocument::name),
                                              json::field("orderId", &PdfDocument::order_id),
                                              json::field("pdf", &PdfDocument::pdf)};
  return kind;
}

// All entries use json::defaulted, unlike PdfDocument above, where all use json::field. A result
// may therefore carry a pdf, documents, missing, or a mix of them, and the mapping does not check
// which combination arrives.
const json::Kind& tavo_json_kind(const OrderPdf*) {
  static const json::Record<OrderPdf> kind{"OrderPdf", json::defaulted("pdf", &OrderPdf::pdf),
                                           json::defaulted("documents", &OrderPdf::documents),
                                           json::defaulted("missing", &OrderPdf::missing)};
  return kind;
}

}  // namespace tavo_connector
