#pragma once
// The table of commands the page can invoke, matched by exact name. Each
// entry is made by one declaration (command.hpp) that also tells the page's
// types what the command takes and answers.

#include <array>
#include <string_view>
#include <vector>

#include "tavo_app_lib/backend.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {

struct State;
struct Command;

enum class Runs { MainThread, Task };

// A command's whole run: reads its arguments, runs its body and returns the
// answer. Main-thread commands run it inside dispatch(); the others on the
// worker pool.
using Launcher = Reply (*)(State& state, const Invocation& call, const Command& self);

// One argument: its key in the call's object and its kind. An optional
// argument (absent or null: none) names the kind of its value.
struct Argument {
  std::string_view key;
  const tavo_base::json::Kind* kind;
  bool optional;
};

struct Command {
  std::string_view name;
  Runs runs;
  Launcher launch;
  std::vector<Argument> arguments;
  const tavo_base::json::Kind* result;  // nullptr: the command answers null
};

class CommandTable {
 public:
  CommandTable();

  // Names are compared whole, case included, among those of the same length.
  const Command* find(std::string_view name) const;
  // Every command, in the order the feature folders declare them.
  const std::vector<Command>& all() const { return all_; }

 private:
  static constexpr std::size_t kMaxName = 32;
  std::vector<Command> all_;
  std::array<std::vector<const Command*>, kMaxName + 1> by_length_;
};

// Each feature adds its commands; see command_table.cpp.
void add_profile_commands(std::vector<Command>& out);
void add_journal_commands(std::vector<Command>& out);
void add_file_commands(std::vector<Command>& out);
void add_grid_commands(std::vector<Command>& out);
void add_catalog_commands(std::vector<Command>& out);
void add_preview_commands(std::vector<Command>& out);
void add_apply_commands(std::vector<Command>& out);
void add_category_commands(std::vector<Command>& out);
void add_text_commands(std::vector<Command>& out);
void add_combination_commands(std::vector<Command>& out);
void add_duplicate_commands(std::vector<Command>& out);
void add_product_commands(std::vector<Command>& out);
void add_settings_commands(std::vector<Command>& out);
void add_update_commands(std::vector<Command>& out);
void add_order_commands(std::vector<Command>& out);
void add_report_commands(std::vector<Command>& out);
void add_accounting_commands(std::vector<Command>& out);
void add_customer_commands(std::vector<Command>& out);
void add_promo_commands(std::vector<Command>& out);
void add_import_commands(std::vector<Command>& out);

}  // namespace tavo_app_lib
