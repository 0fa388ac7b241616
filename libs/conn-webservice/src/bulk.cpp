// The one write: a batch of row changes posted to the module's tavo_bulk.
// Unlike the reads it passes the module's own explanation on when a batch
// is refused, so that the user learns why.

#include <nlohmann/json.hpp>
#include <string>

#include "tavo_base/json.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"

namespace tavo_conn_webservice {

namespace tc = tavo_connector;

namespace {

// The member "message" of a refusal body when it is a string; anything else
// (no body, not JSON, not an object, another type) explains nothing.
std::string refusal_message(const std::string* body) {
  if (body == nullptr) return {};
  auto value = tavo_base::json::parse_untyped(*body);
  if (!value || !value->is_object()) return {};
  auto found = value->find("message");
  if (found == value->end() || !found->is_string()) return {};
  return found->get<std::string>();
}

AppError bulk_status_error(int status, const std::string* body) {
  switch (status) {
    case 400:
    case 413: return AppError::validation(refusal_message(body));
    case 401: return AppError::auth("permission POST sur tavo_bulk manquante pour cette clé");
    // Failures name the direct road even when the bridge carried the batch:
    // that is the resource the user grants permissions on.
    default: return AppError::server("HTTP " + std::to_string(status) + " sur /api/tavo_bulk");
  }
}

}  // namespace

tc::BulkResult WebserviceConnector::bulk(const tc::BulkRequest& request) {
  auto answer = send(tc::HttpRequest::post_json(module_url("tavo_bulk"), tavo_base::json::write(request)));
  if (!answer) {
    const tc::HttpFailure& failure = answer.error();
    if (failure.kind == tc::HttpFailure::Kind::NoAnswer) {
      return std::unexpected(tc::BulkFailure(AppError::network(failure.text), failure.request_sent));
    }
    if (failure.status == 200) {
      return std::unexpected(
          tc::BulkFailure(AppError::server("réponse de tavo_bulk illisible : " + failure.text), true));
    }
    return std::unexpected(bulk_status_error(failure.status, nullptr));
  }
  if (answer->status != 200) return std::unexpected(bulk_status_error(answer->status, &answer->body));
  auto response = tavo_base::json::read_text<tc::BulkResponse>(answer->body);
  if (!response) {
    return std::unexpected(
        tc::BulkFailure(AppError::server("réponse de tavo_bulk illisible : " + response.error()), true));
  }
  return std::move(*response);
}

}  // namespace tavo_conn_webservice
