// The one write: a batch of row changes posted to the module's bulk
// endpoint, sent once, its refusals mapped from the status and the `detail`
// the module gives.

#include <nlohmann/json.hpp>

#include "internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"

namespace tavo_conn_ps9 {

namespace json = tavo_base::json;
namespace tc = tavo_connector;

namespace {

// The module's explanation of a refusal: a string member `detail` of an
// object body; anything else explains nothing.
std::optional<std::string> refusal_detail(std::string_view body) {
  auto value = json::parse_untyped(body);
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find("detail");
  if (it == value->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

AppError refusal(int status, std::optional<std::string> detail) {
  if (status == 403) return AppError::auth("scope tavo_write manquant");
  if (status == 404) return tc::module_missing();
  if (!detail) return AppError::server("HTTP " + std::to_string(status) + " sur /admin-api/tavo/bulk");
  if (status == 400 || status == 413) return AppError::validation(std::move(*detail));
  return AppError::server(std::move(*detail));
}

}  // namespace

tc::BulkResult Ps9Connector::bulk(const tc::BulkRequest& request) {
  auto token = bearer();
  if (!token) return std::unexpected(std::move(token.error()));
  auto answer = send_with_token(
      tc::HttpRequest::post_json(admin_api_url(profile_.url, "tavo/bulk"), json::write(request)), *token);

  if (!answer) {
    const tc::HttpFailure& failure = answer.error();
    if (failure.kind != tc::HttpFailure::Kind::BodyFailed) {
      return std::unexpected(tc::BulkFailure(detail::net_error(failure), failure.request_sent));
    }
    if (failure.status == 200) {
      return std::unexpected(
          tc::BulkFailure(AppError::server("réponse de /tavo/bulk illisible : " + failure.text), true));
    }
    // The refusal arrived but its body did not: it explains nothing.
    return std::unexpected(refusal(failure.status, std::nullopt));
  }
  if (answer->status != 200) return std::unexpected(refusal(answer->status, refusal_detail(answer->body)));
  auto response = json::read_text<tc::BulkResponse>(answer->body);
  if (!response) {
    return std::unexpected(
        tc::BulkFailure(AppError::server("réponse de /tavo/bulk illisible : " + response.error()), true));
  }
  return std::move(*response);
}

}  // namespace tavo_conn_ps9
