// The catalog side of the module: products, categories, texts,
// combinations, extra fields, manufacturers and the change feed. Each builds
// its resource path and picks what the answer decodes into; requests,
// routing and errors are module_get's.

#include <string>

#include "module_get.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_conn_webservice {

namespace tc = tavo_connector;

namespace {

// Joins with commas and no encoding: "a" and "b" give "a,b", and an empty span gives "". The URL
// is built from this text as it stands, so a name holding "&" or "," would change the query.
std::string join_texts(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += texts[i];
  }
  return out;
}

}  // namespace

// after_id is a cursor, not a page number: a full read starts at 0 and passes each page's
// next_after_id to the next call.
ShopResult<tc::ProductPage> WebserviceConnector::products_page(std::uint64_t after_id, std::uint32_t limit) {
  return module_get<tc::ProductPage>("tavo_products?after_id=" + std::to_string(after_id) +
                                     "&limit=" + std::to_string(limit));
}

ShopResult<tc::ProductPage> WebserviceConnector::products_by_ids(tc::IdList ids) {
  return module_get<tc::ProductPage>("tavo_products?ids=" + tc::join_ids(ids));
}

ShopResult<std::vector<tc::CategoryRow>> WebserviceConnector::categories() {
  auto list = module_get<tc::CategoryList>("tavo_categories");
  // The error is passed on unchanged, since module_get has already put the resource's name in it.
  if (!list) return std::unexpected(std::move(list.error()));
  return std::move(list->items);
}

ShopResult<tc::Combinations> WebserviceConnector::combinations(tc::IdList product_ids) {
  return module_get<tc::Combinations>("tavo_combinations?products=" + tc::join_ids(product_ids));
}

ShopResult<tc::TextsData> WebserviceConnector::texts(tc::IdList ids) {
  return module_get<tc::TextsData>("tavo_texts?ids=" + tc::join_ids(ids));
}

ShopResult<tc::ProductFields> WebserviceConnector::product_fields(tc::IdList ids, std::span<const std::string> fields) {
  // Decoded untyped first because the rows wanted sit under the member "extra". A body that is not
  // JSON fails here as "tavo_products illisible", while a wrong "extra" fails in read_member as
  // "champs produit". A missing "extra" reaches the reader as null.
  auto answer = module_get<tc::JsonValue>("tavo_products?ids=" + tc::join_ids(ids) + "&fields=" + join_texts(fields));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_member<tc::ProductFields>(*answer, "extra", "champs produit");
}

ShopResult<std::vector<tc::NamedRef>> WebserviceConnector::manufacturers() {
  auto list = module_get<tc::NamedRefItems>("tavo_manufacturers");
  if (!list) return std::unexpected(std::move(list.error()));
  return std::move(list->items);
}

// Same resource as texts(), chosen by "category" instead of "ids"; the JSON goes to the caller
// without being decoded into a record.
ShopResult<tc::JsonValue> WebserviceConnector::category_texts(std::uint64_t id) {
  return module_get<tc::JsonValue>("tavo_texts?category=" + std::to_string(id));
}

ShopResult<tc::ChangesPage> WebserviceConnector::changes(std::uint64_t cursor, std::uint32_t limit) {
  return module_get<tc::ChangesPage>("tavo_changes?cursor=" + std::to_string(cursor) +
                                     "&limit=" + std::to_string(limit));
}

}  // namespace tavo_conn_webservice
