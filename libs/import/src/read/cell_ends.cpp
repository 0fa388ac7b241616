#include "tavo_import/cell_ends.hpp"

namespace tavo_import {

void CellEnds::push_back(std::uint32_t end) {
  std::size_t cell = relative_.size();
  if (cell % kGroup == 0) group_start_.push_back(last_end_);
  std::size_t group = cell / kGroup;
  bool wide = !wide_group_.empty() && wide_group_.back() == group;
  if (!wide && end - group_start_[group] >= kWide) {
    widen_last_group();
    wide = true;
  }
  if (wide) {
    relative_.push_back(kWide);
    wide_end_.push_back(end);
  } else {
    relative_.push_back(static_cast<std::uint16_t>(end - group_start_[group]));
  }
  last_end_ = end;
}

void CellEnds::widen_last_group() {
  std::size_t group = group_start_.size() - 1;
  wide_group_.push_back(static_cast<std::uint32_t>(group));
  for (std::size_t cell = group * kGroup; cell < relative_.size(); ++cell) {
    wide_end_.push_back(group_start_[group] + relative_[cell]);
    relative_[cell] = kWide;
  }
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
