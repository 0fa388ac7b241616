#pragma once
// Reading a module resource into a record: shared by every read operation of
// the connector. Kept out of the public header so that only the sources that
// decode answers pull in the JSON reader.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tavo_base/json.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_conn_webservice {

// The resource as messages name it: up to its first "?", never the query.
inline std::string_view resource_name(std::string_view resource) { return resource.substr(0, resource.find('?')); }

template <class T>
ShopResult<T> WebserviceConnector::module_get(std::string_view resource) const {
  auto body = module_get_body(resource);
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = tavo_base::json::read_text<T>(*body);
  if (!record) {
    return std::unexpected(AppError::server(std::string(resource_name(resource)) + " illisible : " + record.error()));
  }
  return std::move(*record);
}

// Reads one member of an untyped answer as T. A missing member, and any
// answer that is not an object, reads as null; a failure is Server
// "{what} : {reader's text}".
template <class T>
ShopResult<T> read_member(const tavo_connector::JsonValue& answer, const char* member, std::string_view what) {
  static const nlohmann::json null_value;
  const nlohmann::json& root = *answer;
  const nlohmann::json* value = &null_value;
  if (root.is_object()) {
    if (auto found = root.find(member); found != root.end()) value = &*found;
  }
  auto record = tavo_base::json::read_value<T>(*value);
  if (!record) return std::unexpected(AppError::server(std::string(what) + " : " + record.error()));
  return std::move(*record);
}

}  // namespace tavo_conn_webservice
