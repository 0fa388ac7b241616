#pragma once
// Pieces shared by the connector's source files, not part of its interface.

#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/http.hpp"

namespace tavo_conn_ps9::detail {

// Every transport failure of the connector: Network, "délai dépassé" when
// the deadline ran out, else the client's own text.
tavo_core::AppError net_error(const tavo_connector::HttpFailure& failure);

// The status as its number and its standard phrase ("404 Not Found"); the
// bare number when the status has no phrase.
std::string status_with_reason(int status);

}  // namespace tavo_conn_ps9::detail
