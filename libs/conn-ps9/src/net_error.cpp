/*
 * Words transport failures and HTTP statuses for the connector's reports; a timeout takes
 * precedence, so the client's own text is then dropped.
 */
#include "internal.hpp"

namespace tavo_conn_ps9::detail {

tavo_core::AppError net_error(const tavo_connector::HttpFailure& failure) {
  if (failure.timed_out) return tavo_core::AppError::network("délai dépassé");
  return tavo_core::AppError::network(failure.text);
}

std::string status_with_reason(int status) {
  std::string text = std::to_string(status);
  std::string_view reason = tavo_connector::http_reason_phrase(status);
  if (!reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

}  // namespace tavo_conn_ps9::detail
