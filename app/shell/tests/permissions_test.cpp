/*
 * Checks which commands the standard permission table grants. An answer from allows depends on the
 * full command name, the window label and whether the page is local, and the tests vary each of
 * these. The refusal texts are compared word for word.
 */
#include "tavo_app/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tavo_app {
namespace {

TEST(Permissions, WindowMainGetsTheCoreDefaultSetOnly) {
  const PermissionTable table = PermissionTable::standard();
  // The exact count means that adding or removing a standard entry also needs a change here.
  EXPECT_EQ(table.entries().size(), 92u);
  std::set<std::string> plugins;
  for (const auto& entry : table.entries()) {
    // Keeps the part before the bar, so "plugin:event|listen" gives "plugin:event". A command
    // without a bar would stay whole and fail the comparison below.
    plugins.insert(entry.command.substr(0, entry.command.find('|')));
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << entry.command;
    EXPECT_TRUE(entry.local);
  }
  EXPECT_EQ(plugins, (std::set<std::string>{"plugin:app", "plugin:event", "plugin:image", "plugin:menu", "plugin:path",
                                            "plugin:resources", "plugin:tray", "plugin:webview", "plugin:window"}));

  EXPECT_TRUE(table.allows("plugin:event|listen", "main", true));
  EXPECT_TRUE(table.allows("plugin:event|unlisten", "main", true));
  EXPECT_TRUE(table.allows("plugin:window|inner_size", "main", true));
  // The page only queries the window; opener and updater are the back end's.
  for (const char* refused : {"plugin:window|set_size", "plugin:window|close", "plugin:window|set_title",
                              "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:updater|check",
                              "plugin:updater|download_and_install", "plugin:event|listen2", "plugin:event|"}) {
    // The last two names show that neither a longer name nor a bare prefix matches.
    EXPECT_FALSE(table.allows(refused, "main", true)) << refused;
  }
  // Another window, or a page not served from the embedded files.
  EXPECT_FALSE(table.allows("plugin:event|listen", "other", true));
  EXPECT_FALSE(table.allows("plugin:event|listen", "main", false));
}

TEST(Permissions, RefusalTexts) {
  EXPECT_EQ(not_allowed_text("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(not_found_text("catalog_qery"), "Command catalog_qery not found");
}

}  // namespace
}  // namespace tavo_app
