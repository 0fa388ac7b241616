#pragma once
// The texts preview's planned texts, and the one journal change per product
// they add up to: {language id: {field key: text}} as the shop holds it and
// as planned, written as JSON text with the keys in ascending byte order at
// both levels ("10" before "2", "descriptionShort" before "name").

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tavo_core/text_op.hpp"
#include "tavo_store/journal_change.hpp"

namespace tavo_app_lib::texts {

// One text that the preview changes.
struct ChangedText {
  std::uint64_t product_id = 0;
  std::uint64_t lang_id = 0;
  tavo_core::texts::TextField field = tavo_core::texts::TextField::Name;
  const std::string* before = nullptr;  // the shop's text, owned by the read answers
  std::string after;
  std::uint64_t length = 0;  // characters of `after`
};

// One change per product, in ascending product id order. A text planned
// twice for one product, language and field keeps its later plan.
std::vector<tavo_store::journal::Change> changes_of(std::span<const ChangedText> planned);

}  // namespace tavo_app_lib::texts
