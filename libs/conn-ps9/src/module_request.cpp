// The two primitives every module call goes through: a GET of a module path
// with the cached token, and the metadata request with a given token.

#include "internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"

namespace tavo_conn_ps9 {

namespace json = tavo_base::json;
using tavo_connector::HttpRequest;
using tavo_connector::HttpResult;

namespace {

// What a module answer's failures are called.
struct ModuleTexts {
  std::string_view unreadable;  // "{} illisible : {}" names this
  std::string_view forbidden;   // the Auth text of a 403
  std::string_view request;     // "HTTP {} sur /admin-api/{}" names this
};

// The body of a 200 answer. Any other status is mapped without its body.
ShopResult<std::string> module_answer(HttpResult&& answer, const ModuleTexts& texts) {
  int status = 0;
  if (answer) {
    status = answer->status;
  } else if (answer.error().kind == tavo_connector::HttpFailure::Kind::BodyFailed) {
    status = answer.error().status;
    if (status == 200) {
      return std::unexpected(AppError::server(std::string(texts.unreadable) + " illisible : " + answer.error().text));
    }
  } else {
    return std::unexpected(detail::net_error(answer.error()));
  }
  switch (status) {
    case 200: return std::move(answer->body);
    case 403: return std::unexpected(AppError::auth(std::string(texts.forbidden)));
    case 404: return std::unexpected(tavo_connector::module_missing());
    default:
      return std::unexpected(
          AppError::server("HTTP " + std::to_string(status) + " sur /admin-api/" + std::string(texts.request)));
  }
}

}  // namespace

HttpResult Ps9Connector::send_with_token(HttpRequest request, std::string_view access_token) {
  request.auth = tavo_connector::BearerAuth{std::string(access_token)};
  auto answer = client_.send(request);
  if (answer && answer->status == 401) forget_token(access_token);
  return answer;
}

ShopResult<std::string> Ps9Connector::module_body(std::string_view path) {
  auto token = bearer();
  if (!token) return std::unexpected(std::move(token.error()));
  return module_answer(send_with_token(HttpRequest::get(admin_api_url(profile_.url, path)), *token),
                       ModuleTexts{path, "scope tavo_read manquant", path});
}

ShopResult<tavo_connector::ShopMeta> Ps9Connector::fetch_meta(std::string_view access_token) {
  auto body = module_answer(send_with_token(HttpRequest::get(admin_api_url(profile_.url, "tavo/meta")), access_token),
                            ModuleTexts{"/tavo/meta", "scope tavo_read manquant pour lire /tavo/meta", "tavo/meta"});
  if (!body) return std::unexpected(std::move(body.error()));
  auto meta = json::read_text<tavo_connector::ShopMeta>(*body);
  if (!meta) return std::unexpected(AppError::server("/tavo/meta illisible : " + meta.error()));
  return std::move(*meta);
}

}  // namespace tavo_conn_ps9
