// Combinations: reads, generation and creation, bulk previews.

#include "combos/combos.hpp"
#include "command.hpp"

namespace tavo_app_lib {

// clang-format off: one block per command, its name and arguments under its body
void add_combination_commands(std::vector<Command>& out) {
  // The lambda is a template argument, so it can capture nothing and reaches the application only
  // through State. The texts after Runs::Task name its other parameters in order, and have to be
  // kept in step with them.
  out.push_back(command<[](State& state, std::uint64_t product_id) {
    return combos::combinations_info(state.current, product_id);
  }>("combinations_info", Runs::Task, "productId"));
  out.push_back(command<[](State& state, std::vector<std::uint64_t> product_ids) {
    return combos::combos_grid(state.current, product_ids);
  }>("combos_grid", Runs::Task, "productIds"));
  // An optional prefix, so generation can be asked for without one. It takes no host, unlike the
  // plan and preview commands below.
  out.push_back(
      command<[](State& state, std::uint64_t product_id, std::vector<std::uint64_t> values,
                 std::string reference_template, std::int64_t quantity, std::optional<std::string> ean_prefix) {
        return combos::combinations_generate(state.current, product_id, values, reference_template, quantity,
                                             ean_prefix);
      }>("combinations_generate", Runs::Task, "productId", "values", "template", "quantity", "eanPrefix"));
  out.push_back(command<[](State& state, std::uint64_t product_id, std::vector<combos::Draft> drafts) {
    return combos::combinations_plan(*state.host, state.current, product_id, drafts);
  }>("combinations_plan", Runs::Task, "productId", "drafts"));
  // Product ids and combination ids have the same type, so swapping them here or in the call would
  // compile. The first list decides what is read from the shop, the second what is changed within
  // it.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> product_ids, std::vector<std::uint64_t> combo_ids,
                           tavo_core::combos::ComboOp op) {
    return combos::combos_preview(*state.host, state.current, product_ids, combo_ids, op);
  }>("combos_preview", Runs::Task, "productIds", "comboIds", "op"));
  // Takes the images per product, not per combination; combo_ids then picks which combinations
  // receive them.
  out.push_back(command<[](State& state, std::vector<std::uint64_t> product_ids, std::vector<std::uint64_t> combo_ids,
                           args::ImagesByProduct images) {
    return combos::combos_images_preview(*state.host, state.current, product_ids, combo_ids, images);
  }>("combos_images_preview", Runs::Task, "productIds", "comboIds", "images"));
}
// clang-format on

}  // namespace tavo_app_lib
