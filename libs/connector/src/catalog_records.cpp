/*
 * Maps catalogue rows, their pages and list wrappers to the keys of the module's JSON. Each
 * overload of tavo_json_kind ignores its pointer's value and returns one constant table, built on
 * first use, that ties key texts to struct members. Pages and lists put their rows under "items".
 * NamedRef is the small id and name pair that other answers reuse, the promotions among them.
 */
#include "tavo_connector/catalog_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const ProductRow*) {
  // The keys are in camel case and the members in snake case, so the link between them is only the
  // pair written here: a new member stays out of the JSON until it gets an entry. The image id and
  // the list of category ids are the two entries marked as defaulted.
  static const json::Record<ProductRow> kind{"ProductRow",
                                             json::field("id", &ProductRow::id),
                                             json::field("reference", &ProductRow::reference),
                                             json::field("name", &ProductRow::name),
                                             json::field("categoryId", &ProductRow::category_id),
                                             json::field("category", &ProductRow::category),
                                             json::field("price", &ProductRow::price),
                                             json::field("wholesalePrice", &ProductRow::wholesale_price),
                                             json::field("taxRate", &ProductRow::tax_rate),
                                             json::field("quantity", &ProductRow::quantity),
                                             json::field("ean13", &ProductRow::ean13),
                                             json::field("weight", &ProductRow::weight),
                                             json::field("active", &ProductRow::active),
                                             json::field("dateUpd", &ProductRow::date_upd),
                                             json::defaulted("imageId", &ProductRow::image_id),
                                             json::defaulted("categoryIds", &ProductRow::category_ids)};
  return kind;
}

const json::Kind& tavo_json_kind(const ProductPage*) {
  // One shape serves two operations: products_page needs nextAfterId and hasMore to go on reading,
  // products_by_ids needs missingIds. Only the rows are common to both, and they alone are not
  // marked as defaulted.
  static const json::Record<ProductPage> kind{"ProductPage", json::field("items", &ProductPage::items),
                                              json::defaulted("nextAfterId", &ProductPage::next_after_id),
                                              json::defaulted("hasMore", &ProductPage::has_more),
                                              json::defaulted("missingIds", &ProductPage::missing_ids)};
  return kind;
}

const json::Kind& tavo_json_kind(const CategoryRow*) {
  // The tree arrives flat: each row names its parent by id, beside its own depth and position.
  // Only the root mark is defaulted.
  static const json::Record<CategoryRow> kind{"CategoryRow",
                                              json::field("id", &CategoryRow::id),
                                              json::field("parentId", &CategoryRow::parent_id),
                                              json::field("name", &CategoryRow::name),
                                              json::field("depth", &CategoryRow::depth),
                                              json::field("position", &CategoryRow::position),
                                              json::field("active", &CategoryRow::active),
                                              json::defaulted("isRoot", &CategoryRow::is_root)};
  return kind;
}

const json::Kind& tavo_json_kind(const CategoryList*) {
  // The wrapper belongs to the JSON form alone; callers of ShopConnector::categories receive the
  // bare vector of rows.
  static const json::Record<CategoryList> kind{"CategoryList", json::field("items", &CategoryList::items)};
  return kind;
}

const json::Kind& tavo_json_kind(const ProductImage*) {
  // Each image names its product, so a flat list of images can still be grouped by product.
  static const json::Record<ProductImage> kind{
      "ProductImage", json::field("id", &ProductImage::id), json::field("productId", &ProductImage::product_id),
      json::field("position", &ProductImage::position), json::field("cover", &ProductImage::cover)};
  return kind;
}

const json::Kind& tavo_json_kind(const NamedRef*) {
  // Manufacturers and the groups and countries of Promos all use this type, so a changed key here
  // changes every one of them.
  static const json::Record<NamedRef> kind{"NamedRef", json::field("id", &NamedRef::id),
                                           json::field("name", &NamedRef::name)};
  return kind;
}

const json::Kind& tavo_json_kind(const NamedRefItems*) {
  // The module's generic list answer, named as its readers' messages name it.
  static const json::Record<NamedRefItems> kind{"Items", json::field("items", &NamedRefItems::items)};
  return kind;
}

}  // namespace tavo_connector
