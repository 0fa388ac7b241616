#include "accounting/accounting.hpp"

namespace tavo_app_lib::accounting {

bool valid_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const char c : text) {
    if (c != '-' && (c < '0' || c > '9')) return false;
  }
  return true;
}

}  // namespace tavo_app_lib::accounting
