/*
 * Turns the path of a page request into an embedded file and its response. The path is
 * percent-decoded, tried against the asset table under several keys, and answered with the file's
 * bytes and content type. HTML documents also get a content security policy built from their
 * script hashes.
 */
#include "tavo_app/app_scheme.hpp"

#include "tavo_app/page_policy.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'; a cut-off or non-hex one, such as "%4" at the
    // end, is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Decoded only once all bytes are joined, because one character may span several escapes:
  // "%C3%A9" is a single "é".
  return tavo_base::unicode::decode_lossy(bytes);
}

std::expected<AssetResponse, ServeError> serve_asset(const AssetTable& table, std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  const std::string decoded = percent_decode_lossy(request_path);
  const std::string candidate =
      decoded.empty() ? std::string("index.html") : (decoded.starts_with('/') ? decoded.substr(1) : decoded);

  const EmbeddedFile* file = nullptr;
  // "/about" tries "about", "about.html", "about/index.html", then "index.html". An unknown path
  // therefore gets the main page, and 404 is left for a table without one.
  for (const std::string& key :
       {candidate, candidate + ".html", candidate + "/index.html", std::string("index.html")}) {
    if ((file = table.find(key)) != nullptr) break;
  }
  if (file == nullptr) return std::unexpected(ServeError{404, "introuvable : " + std::string(request_path)});

  AssetResponse response;
  response.key = std::string(file->path);
  response.body = file->bytes();
  response.content_type = std::string(file->content_type);
  if (file->path.ends_with(".html")) {
    const auto hashes = table.policy_hashes(file->path);
    response.policy = document_policy(hashes);
  }
  return response;
}

bool is_app_address(std::string_view uri) {
  // The ':' check keeps out a longer scheme that merely begins with the same letters; the size
  // test makes that index valid.
  return uri.size() > kAppScheme.size() && uri.starts_with(kAppScheme) && uri[kAppScheme.size()] == ':';
}

}  // namespace tavo_app
