#include "tavo_app/start_options.hpp"

#include <glib.h>

#include <string_view>

#include "tavo_app/app_scheme.hpp"
#include "tavo_app/glib_handles.hpp"

namespace tavo_app {

namespace {

constexpr std::string_view kOpenProfile = "--open-profile";

}  // namespace

StartOptions read_start_options(int argc, const char* const* argv) {
  StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == kOpenProfile) {
      if (i + 1 < argc) options.open_profile = argv[++i];
    } else if (arg.starts_with(kOpenProfile) && arg[kOpenProfile.size()] == '=') {
      options.open_profile = std::string(arg.substr(kOpenProfile.size() + 1));
    }
  }
  if (options.open_profile && options.open_profile->empty()) options.open_profile.reset();
  return options;
}

std::string start_address(const StartOptions& options) {
  std::string address(kPageAddress);
  if (options.open_profile) {
    // Everything but the unreserved characters is escaped, so the id can
    // neither end the fragment nor add a key to it.
    const GText escaped(g_uri_escape_string(options.open_profile->c_str(), nullptr, FALSE));
    address += "#profile=";
    address += escaped.get();
  }
  return address;
}

}  // namespace tavo_app
