/*
 * Decides which window commands the page may call. A fixed list of plugins and commands is
 * expanded into full command names, sorted, and then searched by binary search for each question.
 * Admission says nothing about whether a command is implemented; `run_shell_command` answers that
 * separately.
 */
#include "tavo_app/permissions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tavo_app {

namespace {

// Neither member owns its text or elements. That works here because the grants are built from
// literals inside a static table that lives as long as the process.
struct PluginGrant {
  std::string_view plugin;
  std::initializer_list<std::string_view> commands;
};

// The default permission sets of the shell's nine core plugins, resolved to
// their commands. The window's geometry is only ever queried: the page can
// neither move, resize, close nor retitle the window. The opener and updater
// plugins are absent: the page asks the back end for those.
const std::array<PluginGrant, 9>& core_defaults() {
  // Built on the first call and shared afterwards. The array size is part of the type, so adding a
  // plugin means changing the 9 here and in the return type.
  static const std::array<PluginGrant, 9> grants = {{
      {"app",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window",
       {"get_all_windows",
        "scale_factor",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "is_fullscreen",
        "is_minimized",
        "is_maximized",
        "is_focused",
        "is_decorated",
        "is_resizable",
        "is_maximizable",
        "is_minimizable",
        "is_closable",
        "is_visible",
        "is_enabled",
        "is_always_on_top",
        "title",
        "current_monitor",
        "primary_monitor",
        "monitor_from_point",
        "available_monitors",
        "cursor_position",
        "theme",
        "activity_name",
        "scene_identifier",
        "internal_toggle_maximize"}},
  }};
  return grants;
}

}  // namespace

PermissionTable PermissionTable::standard() {
  PermissionTable table;
  for (const PluginGrant& grant : core_defaults()) {
    for (const std::string_view command : grant.commands) {
      // Plugin "event" with command "listen" becomes "plugin:event|listen", granted to local pages
      // in the window "main". The prefix keeps equal command names apart, such as "is_enabled" in
      // both "menu" and "window".
      table.entries_.push_back(
          {"plugin:" + std::string(grant.plugin) + "|" + std::string(command), true, {std::string("main")}});
    }
  }
  // `allows` relies on this order; entries added after the sort could be missed by its search.
  std::sort(table.entries_.begin(), table.entries_.end(),
            [](const PermissionEntry& a, const PermissionEntry& b) { return a.command < b.command; });
  return table;
}

// Admits a call only if the command, the page's origin and the window label all match; anything
// unlisted is refused.
bool PermissionTable::allows(std::string_view command, std::string_view window, bool local) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), command,
                       [](const PermissionEntry& entry, std::string_view name) { return entry.command < name; });
  // The search yields the first entry not below the name, which may be a different command:
  // "plugin:event|lis" lands on "plugin:event|listen". Hence the equality test.
  if (found == entries_.end() || found->command != command) return false;
  // An exact match, not a minimum: the standard entries are all local, so a page from elsewhere is
  // refused every one of them.
  if (found->local != local) return false;
  return std::find(found->windows.begin(), found->windows.end(), window) != found->windows.end();
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace tavo_app
