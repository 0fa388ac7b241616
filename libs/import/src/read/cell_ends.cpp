#include "tavo_import/cell_ends.hpp"

#include <algorithm>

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

void CellEnds::append(std::uint32_t base, std::span<const std::uint32_t> ends) {
  if (ends.empty()) return;
  std::size_t first = relative_.size();
  if (first % kGroup != 0 && !wide_group_.empty() && wide_group_.back() == first / kGroup) {
    for (std::uint32_t end : ends) push_back(base + end);
    return;
  }
  // Every group the cells fall in must span less than 64 KiB: else they are
  // added one by one, as push_back keeps them.
  std::uint32_t group_start = first % kGroup == 0 ? last_end_ : group_start_.back();
  for (std::size_t cell = first; cell < first + ends.size();) {
    std::size_t group_end = std::min(((cell / kGroup) + 1) * kGroup, first + ends.size());
    std::uint32_t last = base + ends[group_end - 1 - first];
    if (last - group_start >= kWide) {
      for (std::uint32_t end : ends) push_back(base + end);
      return;
    }
    group_start = last;
    cell = group_end;
  }
  relative_.resize(first + ends.size());
  std::uint16_t* relative = relative_.data();
  group_start = first % kGroup == 0 ? last_end_ : group_start_.back();
  for (std::size_t i = 0; i < ends.size(); ++i) {
    std::size_t cell = first + i;
    if (cell % kGroup == 0) {
      group_start = i == 0 ? last_end_ : base + ends[i - 1];
      group_start_.push_back(group_start);
    }
    relative[cell] = static_cast<std::uint16_t>(base + ends[i] - group_start);
  }
  last_end_ = base + ends.back();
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
