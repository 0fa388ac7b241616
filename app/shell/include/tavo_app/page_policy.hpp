#pragma once
// The content security policy of every page document the window serves.
//
// Scripts, requests and everything not named fall back to 'self': the page
// runs only its own embedded scripts. Fonts are bundled with the page, so
// fonts too come from 'self'.

#include <span>
#include <string>
#include <string_view>

namespace tavo_app {

// The configured directives, without the script directive the window adds.
std::string_view configured_policy();

// The policy sent with a page document: the configured directives, then
// "script-src 'self'" followed by `script_hashes`.
std::string document_policy(std::span<const std::string_view> script_hashes);

// A script's policy source: "'sha256-" + base64 of its SHA-256 + "'".
std::string script_hash_source(std::string_view script);

}  // namespace tavo_app
