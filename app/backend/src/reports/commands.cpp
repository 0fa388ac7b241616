// The sales and stock reports.

#include "command.hpp"
#include "reports/reports.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_report_commands(std::vector<Command>& out) {
  out.push_back(command<[](State& state, std::string from, std::string to) {
    return reports::report_sales(state.current, from, to);
  }>("report_sales", Runs::Task, "from", "to"));
  out.push_back(command<[](State& state) { return reports::report_stock(state.current); }>("report_stock",
                                                                                           Runs::Task));
}
// clang-format on

}  // namespace tavo_app_lib
