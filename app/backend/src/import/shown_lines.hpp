#pragma once
// The preview lines sent to the page: errors first, then the rows that
// match nothing, then the others, each group by line; at most the cap.

#include <algorithm>
#include <vector>

#include "tavo_app_lib/import.hpp"

namespace tavo_app_lib::import {

template <class Line>
std::vector<Line> shown_lines(std::vector<Line> lines) {
  using tavo_import::plan::Action;
  auto rank = [](const Line& line) {
    if (line.action == Action::Error) return 0;
    if (line.action == Action::Missing) return 1;
    return 2;
  };
  std::ranges::stable_sort(
      lines, [&](const Line& a, const Line& b) { return rank(a) != rank(b) ? rank(a) < rank(b) : a.line < b.line; });
  if (lines.size() > kImportLineCap) lines.resize(kImportLineCap);
  return lines;
}

}  // namespace tavo_app_lib::import
