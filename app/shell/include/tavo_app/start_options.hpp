#pragma once
// What the command line asks of the window at start: whether a WebDriver
// session drives it, and which stored profile to open straight away instead
// of showing the profiles screen (the demo opens its shop this way).

#include <optional>
#include <string>

namespace tavo_app {

struct StartOptions {
  bool automation = false;                  // "--automation", set by WebKitWebDriver
  std::optional<std::string> open_profile;  // "--open-profile=ID" or "--open-profile ID"
};

// Reads the options it knows and leaves every other argument alone (GTK has
// taken its own by then). A repeated option keeps its last value; an
// "--open-profile" without a value asks nothing.
StartOptions read_start_options(int argc, const char* const* argv);

// The address the window loads: the page, with the profile to open carried
// percent-encoded in the fragment ("#profile=…"), which the page reads once.
// The id is not checked here: the back end refuses an invalid or unknown one
// when the page opens it, and the page shows that refusal.
std::string start_address(const StartOptions& options);

}  // namespace tavo_app
