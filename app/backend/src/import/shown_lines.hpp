#pragma once
// The preview lines sent to the page: errors first, then the rows that
// match nothing, then the others, each group by line; at most the cap.

#include <algorithm>
#include <vector>

#include "import/import.hpp"

namespace tavo_app_lib::import {

template <class Line>
std::vector<Line> shown_lines(std::vector<Line> lines) {
  using tavo_import::plan::Action;
  constexpr int kRanks = 3;
  auto rank = [](const Line& line) {
    if (line.action == Action::Error) return 0;
    if (line.action == Action::Missing) return 1;
    return 2;
  };
  // Planners give their lines in line order: then each group is picked in
  // one pass, and of a large file only the lines shown are moved.
  if (!std::ranges::is_sorted(lines, {}, &Line::line)) std::ranges::stable_sort(lines, {}, &Line::line);
  std::vector<Line> out;
  out.reserve(std::min(lines.size(), kImportLineCap));
  for (int group = 0; group < kRanks; ++group)
    for (Line& line : lines) {
      if (out.size() == kImportLineCap) return out;
      if (rank(line) == group) out.push_back(std::move(line));
    }
  return out;
}

}  // namespace tavo_app_lib::import
