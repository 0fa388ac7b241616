#pragma once
// The application's own URI scheme: how a request path finds an embedded
// file, and what is sent back.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/assets.hpp"

namespace tavo_app {

inline constexpr std::string_view kAppScheme = "vardelle";
// The address the window "main" opens.
inline constexpr std::string_view kPageAddress = "vardelle://localhost/index.html";
// The thumbnail scheme answered by the back end.
inline constexpr std::string_view kThumbScheme = "tavo-thumb";

struct AssetResponse {
  std::string key;        // the table path that answered
  std::string_view body;  // the table's own bytes, valid as long as the table
  std::string content_type;
  std::optional<std::string> policy;  // set for page documents only
};

struct ServeError {
  int status = 404;
  std::string message;
};

// Percent-decodes `text`; a "%" not followed by two hexadecimal digits stays
// as it is, and bytes that do not form UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Answers a request for `request_path` (the URI's path, query dropped). A
// path that names no file is answered with the page document, so the page's
// own routes never meet a missing file.
std::expected<AssetResponse, ServeError> serve_asset(const AssetTable& table, std::string_view request_path);

// True when `uri` is an address of the application's own scheme.
bool is_app_address(std::string_view uri);

}  // namespace tavo_app
