#include "tavo_import/cell_ends.hpp"

namespace tavo_import {

void CellEnds::push_wide(std::uint32_t end) {
  std::size_t group = group_start_.size() - 1;
  if (wide_group_.empty() || wide_group_.back() != group) {
    // The group's cells so far move to the full ends.
    wide_group_.push_back(static_cast<std::uint32_t>(group));
    for (std::size_t cell = group * kGroup; cell < relative_.size(); ++cell) {
      wide_end_.push_back(group_start_[group] + relative_[cell]);
      relative_[cell] = kWide;
    }
  }
  relative_.push_back(kWide);
  wide_end_.push_back(end);
}

void CellEnds::truncate(std::size_t cells) {
  if (cells >= size()) return;
  relative_.resize(cells);
  std::size_t groups = (cells + kGroup - 1) / kGroup;
  group_start_.resize(groups);
  while (!wide_group_.empty() && wide_group_.back() >= groups) wide_group_.pop_back();
  // Only the last group kept may be partly filled.
  std::size_t wide_cells = wide_group_.size() * kGroup;
  if (!wide_group_.empty() && wide_group_.back() + 1 == groups) wide_cells -= groups * kGroup - cells;
  wide_end_.resize(wide_cells);
  last_end_ = cells == 0 ? 0 : end(cells - 1);
}

}  // namespace tavo_import
