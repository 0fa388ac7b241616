/*
 * Assembles the content security policy for page documents and computes the hash sources that let
 * particular scripts run under it.
 */
#include "tavo_app/page_policy.hpp"

#include <cstdint>

#include "tavo_base/base64.hpp"
#include "tavo_base/sha256.hpp"

namespace tavo_app {

std::string_view configured_policy() {
  // "http://tavo-thumb.localhost" is the form under which some web views
  // serve custom schemes; "tavo-thumb:" is the scheme itself.
  return "default-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self'; "
         "img-src 'self' data: tavo-thumb: http://tavo-thumb.localhost";
}

std::string document_policy(std::span<const std::string_view> script_hashes) {
  std::string policy(configured_policy());
  // The configured text ends without a semicolon, so the separator is added here; the hashes that
  // follow extend this same directive.
  policy += "; script-src 'self'";
  for (const std::string_view hash : script_hashes) {
    policy += ' ';
    policy += hash;
  }
  return policy;
}

std::string script_hash_source(std::string_view script) {
  const std::string hex = tavo_base::sha256_hex(script);
  std::string digest;
  // The policy format wants base64 of the 32 raw digest bytes, not of their 64 hex digits, so each
  // pair is turned back into one byte: "0e" becomes 14.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return "'sha256-" + tavo_base::base64::encode(digest) + "'";
}

}  // namespace tavo_app
