#pragma once
// The table of commands the page can invoke, matched by exact name.

#include <array>
#include <string_view>
#include <vector>

#include "tavo_app_lib/backend.hpp"

namespace tavo_app_lib {

struct State;

enum class Runs { MainThread, Task };

// A command's whole run: reads its arguments, runs its body and returns the
// answer. Main-thread commands run it inside dispatch(); the others on the
// worker pool.
using Launcher = Reply (*)(State& state, const Invocation& call);

struct Command {
  std::string_view name;
  Runs runs;
  Launcher launch;
};

class CommandTable {
 public:
  CommandTable();

  // Names are compared whole, case included, among those of the same length.
  const Command* find(std::string_view name) const;

 private:
  void add(Command command);

  static constexpr std::size_t kMaxName = 32;
  std::array<std::vector<Command>, kMaxName + 1> by_length_;
};

// Each command domain adds its commands; see commands.cpp.
void add_lib_commands(std::vector<Command>& out);
void add_profile_commands(std::vector<Command>& out);
void add_bulk_commands(std::vector<Command>& out);
void add_import_commands(std::vector<Command>& out);
void add_grid_commands(std::vector<Command>& out);
void add_open_commands(std::vector<Command>& out);
void add_sync_commands(std::vector<Command>& out);
void add_preview_commands(std::vector<Command>& out);
void add_apply_commands(std::vector<Command>& out);
void add_settings_commands(std::vector<Command>& out);
void add_update_commands(std::vector<Command>& out);

}  // namespace tavo_app_lib
