#pragma once
// Arithmetic on values from outside (a shop's answer, a file), which may lie
// anywhere in the decimal range: every step is checked, and the first one
// that leaves the range is remembered, so that a long computation reads
// plainly and fails once, at its end, instead of aborting the process.

#include <optional>

#include "tavo_base/decimal.hpp"

namespace tavo_base {

class CheckedArithmetic {
 public:
  Decimal add(const Decimal& a, const Decimal& b) { return kept(a.checked_add(b)); }
  Decimal sub(const Decimal& a, const Decimal& b) { return kept(a.checked_sub(b)); }
  Decimal mul(const Decimal& a, const Decimal& b) { return kept(a.checked_mul(b)); }
  // Some step left the range: every result since is meaningless. A failed
  // step gives zero.
  bool failed() const { return failed_; }

 private:
  Decimal kept(const std::optional<Decimal>& result) {
    if (!result) failed_ = true;
    return result.value_or(Decimal{});
  }
  bool failed_ = false;
};

}  // namespace tavo_base
