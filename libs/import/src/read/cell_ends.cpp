#include "tavo_import/cell_ends.hpp"

#include <algorithm>

namespace tavo_import {

void CellEnds::push_wide(std::uint32_t end) {
  std::size_t group = group_start_.size() - 1;
  if (!kept_wide(group)) {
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

namespace {

// Writes the ends of `count` cells of one group as offsets from its start:
// each end plus `shift`, wrapping as unsigned arithmetic does.
void put_relative(std::uint16_t* relative, const std::uint32_t* ends, std::size_t count, std::uint32_t shift) {
  if (count == CellEnds::kGroup) {
    // A whole group, in a loop of known length the compiler unrolls.
    for (std::size_t i = 0; i < CellEnds::kGroup; ++i) relative[i] = static_cast<std::uint16_t>(ends[i] + shift);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) relative[i] = static_cast<std::uint16_t>(ends[i] + shift);
}

}  // namespace

void CellEnds::append(std::uint32_t base, std::span<const std::uint32_t> ends) {
  std::size_t first = relative_.size();
  relative_.resize(first + ends.size());
  std::uint32_t group_start = first % kGroup == 0 ? last_end_ : group_start_.back();
  for (std::size_t i = 0; i < ends.size();) {
    std::size_t cell = first + i;
    bool opens_group = cell % kGroup == 0;
    if (opens_group && i != 0) group_start = base + ends[i - 1];
    std::size_t stop = std::min(ends.size(), i + kGroup - (cell % kGroup));
    if ((!opens_group && kept_wide(cell / kGroup)) || base + ends[stop - 1] - group_start >= kWide) {
      push_each(cell, base, ends.subspan(i));
      return;
    }
    if (opens_group) group_start_.push_back(group_start);
    put_relative(relative_.data() + cell, ends.data() + i, stop - i, base - group_start);
    i = stop;
  }
  if (!ends.empty()) last_end_ = base + ends.back();
}

void CellEnds::push_each(std::size_t cell, std::uint32_t base, std::span<const std::uint32_t> ends) {
  // The room taken for them is given back; the last cell kept ends where
  // the one before the first of them does.
  relative_.resize(cell);
  if (cell != 0) last_end_ = end(cell - 1);
  for (std::uint32_t each : ends) push_back(base + each);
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
