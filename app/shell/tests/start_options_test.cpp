#include "tavo_app/start_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavo_app {
namespace {

StartOptions read(std::vector<const char*> args) {
  args.insert(args.begin(), "vardelle");
  return read_start_options(static_cast<int>(args.size()), args.data());
}

TEST(StartOptions, ReadsTheProfileToOpenAndLeavesOtherArgumentsAlone) {
  struct Case {
    std::vector<const char*> args;
    bool automation;
    std::optional<std::string> profile;
  };
  const Case cases[] = {
      {{}, false, std::nullopt},
      {{"--automation"}, true, std::nullopt},
      {{"--open-profile=demo-webservice"}, false, "demo-webservice"},
      {{"--open-profile", "demo-webservice", "--automation"}, true, "demo-webservice"},
      {{"--open-profile=a", "--open-profile=b"}, false, "b"},          // the last one holds
      {{"--open-profile"}, false, std::nullopt},                       // no value: nothing asked
      {{"--open-profile="}, false, std::nullopt},                      // an empty value neither
      {{"--open-profiles=x", "--unknown", "x"}, false, std::nullopt},  // not ours
  };
  for (const Case& c : cases) {
    const StartOptions options = read(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(options.automation, c.automation) << shown;
    EXPECT_EQ(options.open_profile, c.profile) << shown;
  }
}

TEST(StartOptions, StartAddressCarriesTheProfileEscapedInTheFragment) {
  EXPECT_EQ(start_address({}), "vardelle://localhost/index.html");
  EXPECT_EQ(start_address({.open_profile = "demo-webservice"}),
            "vardelle://localhost/index.html#profile=demo-webservice");
  // Whatever the argument holds stays one value of one key: the page decodes
  // it back and the back end judges it.
  EXPECT_EQ(start_address({.open_profile = "a&b=c #d/é+"}),
            "vardelle://localhost/index.html#profile=a%26b%3Dc%20%23d%2F%C3%A9%2B");
}

}  // namespace
}  // namespace tavo_app
