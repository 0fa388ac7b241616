#pragma once
// One planned change of the journal, on its own: planners that only produce
// changes need nothing else of the journal.

#include <cstdint>
#include <string>

namespace tavo_store::journal {

// One planned change of one field of one object, all values as text in the
// field's encoding. `old_value` is what the shop is expected to hold (empty
// when there is none); `new_value` is empty for the undo of a creation.
struct Change {
  std::uint64_t product_id = 0;
  std::string field;
  std::string old_value;
  std::string new_value;

  bool operator==(const Change&) const = default;
};

}  // namespace tavo_store::journal
