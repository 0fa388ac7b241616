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
  std::size_t first = relative_.size();
  relative_.resize(first + ends.size());
  std::uint32_t group_start = first % kGroup == 0 ? last_end_ : group_start_.back();
  for (std::size_t i = 0; i < ends.size();) {
    std::size_t cell = first + i;
    bool opens_group = cell % kGroup == 0;
    if (opens_group) group_start = i == 0 ? last_end_ : base + ends[i - 1];
    std::size_t stop = std::min(ends.size(), i + kGroup - (cell % kGroup));
    bool was_wide = !opens_group && !wide_group_.empty() && wide_group_.back() == cell / kGroup;
    if (was_wide || base + ends[stop - 1] - group_start >= kWide) {
      // The rest goes one by one, as push_back keeps a group spanning
      // 64 KiB or more.
      relative_.resize(cell);
      if (i != 0) last_end_ = base + ends[i - 1];
      for (; i < ends.size(); ++i) push_back(base + ends[i]);
      return;
    }
    if (opens_group) group_start_.push_back(group_start);
    // Unsigned arithmetic wraps: base + end - group_start, which fits.
    std::uint32_t shift = base - group_start;
    std::uint16_t* relative = relative_.data() + first;
    if (stop - i == kGroup) {
      // A whole group, in a loop of known length the compiler unrolls.
      for (std::size_t k = 0; k < kGroup; ++k) relative[i + k] = static_cast<std::uint16_t>(ends[i + k] + shift);
      i = stop;
    }
    for (; i < stop; ++i) relative[i] = static_cast<std::uint16_t>(ends[i] + shift);
  }
  if (!ends.empty()) last_end_ = base + ends.back();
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
