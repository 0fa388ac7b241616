/*
 * Gathers the commands of every feature into one vector, then indexes pointers to them by name
 * length, aborting the process on a name that is too long or repeated. Lookup scans just the
 * bucket for the length of the name asked.
 */
#include "command_table.hpp"

#include <cstdio>
#include <cstdlib>

namespace tavo_app_lib {

CommandTable::CommandTable() {
  const auto features = {
      add_profile_commands,  add_catalog_commands,     add_grid_commands,      add_preview_commands,
      add_apply_commands,    add_journal_commands,     add_file_commands,      add_settings_commands,
      add_update_commands,   add_order_commands,       add_report_commands,    add_accounting_commands,
      add_category_commands, add_text_commands,        add_duplicate_commands, add_customer_commands,
      add_promo_commands,    add_combination_commands, add_product_commands,   add_import_commands,
  };
  for (auto add_feature : features) add_feature(all_);
  // The table is complete: pointers into it stay valid from here on.
  for (const Command& command : all_) {
    // The length test must come first: by_length_ has slots 0 to 32, so a longer name would index
    // past its end. find() sees the entries indexed so far, which catches the second of two equal
    // names.
    if (command.name.size() > kMaxName || find(command.name) != nullptr) {
      std::fprintf(stderr, "command table: bad or repeated name %.*s\n", static_cast<int>(command.name.size()),
                   command.name.data());
      std::abort();
    }
    by_length_[command.name.size()].push_back(&command);
  }
}

const Command* CommandTable::find(std::string_view name) const {
  if (name.size() > kMaxName) return nullptr;
  for (const Command* command : by_length_[name.size()]) {
    if (command->name == name) return command;
  }
  return nullptr;
}

}  // namespace tavo_app_lib
