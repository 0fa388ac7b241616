#pragma once
// Which of the window's own commands ("plugin:{plugin}|{command}") the page
// may call. Fixed at build time; the back end's commands need no entry.

#include <string>
#include <string_view>
#include <vector>

namespace tavo_app {

struct PermissionEntry {
  std::string command;               // "plugin:event|listen"
  bool local = true;                 // granted to pages served from the embedded files
  std::vector<std::string> windows;  // window labels, "main"
};

class PermissionTable {
 public:
  // The window "main" gets the shell's default set of nine core plugins.
  static PermissionTable standard();

  bool allows(std::string_view command, std::string_view window, bool local) const;
  const std::vector<PermissionEntry>& entries() const { return entries_; }

 private:
  std::vector<PermissionEntry> entries_;  // sorted by command
};

// "Command {} not allowed by ACL"
std::string not_allowed_text(std::string_view command);
// "Command {} not found"
std::string not_found_text(std::string_view command);

}  // namespace tavo_app
