#pragma once
// Accounting helpers shared with other commands.

#include <string_view>

namespace tavo_app_lib::accounting {

// A period end as the page sends it: 10 bytes, "-" as the 5th and 8th,
// digits elsewhere once the dashes are dropped. Month and day ranges are
// the shop's to judge.
bool valid_date(std::string_view text);

}  // namespace tavo_app_lib::accounting
