// The connection test: five steps in a fixed order, each reported, none
// failing the whole. It negotiates its own token and leaves the cache alone,
// so a test run beside an open session changes nothing for it.

#include <algorithm>

#include "internal.hpp"
#include "tavo_conn_ps9/ps9_connector.hpp"

namespace tavo_conn_ps9 {

namespace tc = tavo_connector;
using tc::ConnectionReport;
using tc::Step;
using tc::StepClock;
using tc::StepStatus;

namespace {

bool has_https_scheme(std::string_view url) { return url.starts_with("https://"); }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// The first two steps are gates: without an answering shop or a token the later ones cannot run,
// so they are handed to stop() by id. From the API step on, a failure is only recorded and the
// next step still runs.
ConnectionReport Ps9Connector::check() {
  std::vector<Step> steps;

  const auto t0 = StepClock::now();
  std::optional<AppError> https_error;
  if (!has_https_scheme(profile_.url)) {
    https_error = AppError::validation("l'URL doit commencer par https:// (exigé par l'Admin API)");
  } else if (auto answer = client_.send(tc::HttpRequest::get(profile_.url));
             !answer && answer.error().kind == tc::HttpFailure::Kind::NoAnswer) {
    // A status line is enough: a body that fails afterwards still proves
    // the shop answers over HTTPS.
    https_error = detail::net_error(answer.error());
  }
  // A null error pointer marks the step as passed; the optional it points into outlives the call.
  steps.push_back(Step::done("https", "HTTPS", https_error ? &*https_error : nullptr, StepStatus::Failed, t0));
  if (https_error) return ConnectionReport::stop(std::move(steps), {"oauth", "api", "module", "scopes"});

  const auto t1 = StepClock::now();
  auto grant = token_with_missing_scopes();
  if (!grant) {
    steps.push_back(Step::done("oauth", "OAuth2", &grant.error(), StepStatus::Failed, t1));
    return ConnectionReport::stop(std::move(steps), {"api", "module", "scopes"});
  }
  steps.push_back(Step{"oauth", "OAuth2 \u00b7 jeton Bearer obtenu", StepStatus::Ok,
                       "expire dans " + std::to_string(grant->lifetime_seconds) + " s", tc::elapsed_ms(t1)});

  const auto t2 = StepClock::now();
  std::optional<AppError> api_error;
  tc::HttpRequest products = tc::HttpRequest::get(admin_api_url(profile_.url, "products?limit=1"));
  // Sent straight through client_ rather than send_with_token, so a 401 here is reported as a
  // plain status and does not call forget_token.
  products.auth = tc::BearerAuth{grant->access_token};
  auto answer = client_.send(products);
  // Keeps 0 only when api_error is set, and the status test below is then skipped.
  int status = 0;
  if (answer) {
    status = answer->status;
  } else if (answer.error().kind == tc::HttpFailure::Kind::BodyFailed) {
    status = answer.error().status;  // the body is not needed
  } else {
    api_error = detail::net_error(answer.error());
  }
  if (!api_error && status != 200) {
    const auto& refused = grant->refused_scopes;
    // A 403 is blamed on the scope only if the negotiation saw product_read refused. With the
    // scope granted, the same 403 reads "HTTP 403 sur /admin-api/products".
    if (status == 403 && std::find(refused.begin(), refused.end(), "product_read") != refused.end()) {
      api_error = AppError::auth("scope product_read manquant");
    } else {
      api_error = AppError::server("HTTP " + std::to_string(status) + " sur /admin-api/products");
    }
  }
  steps.push_back(Step::done("api", "Admin API \u00b7 lecture des produits", api_error ? &*api_error : nullptr,
                             StepStatus::Failed, t2));

  const auto t3 = StepClock::now();
  // Runs even after a failed API step, with the token negotiated above, not the cached one.
  steps.push_back(tc::module_step(fetch_meta(grant->access_token), t3));

  if (grant->refused_scopes.empty()) {
    steps.push_back(Step{"scopes", "Scopes", StepStatus::Ok, std::nullopt, 0});
  } else {
    // Refused scopes are a warning, not a failure. The elapsed time is 0 because the list came
    // with the grant and no request is sent.
    steps.push_back(Step{"scopes", "Scopes", StepStatus::Warning, "manquants : " + joined(grant->refused_scopes), 0});
  }
  return ConnectionReport{std::move(steps)};
}

}  // namespace tavo_conn_ps9
