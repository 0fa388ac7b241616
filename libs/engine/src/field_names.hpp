#pragma once
// Internal: plans name their fields by exact, case-sensitive text; the
// encoders and the row builder classify them with the same test.

#include <initializer_list>
#include <string_view>

namespace tavo_engine {

inline bool is_one_of(std::string_view field, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (field == name) return true;
  }
  return false;
}

}  // namespace tavo_engine
