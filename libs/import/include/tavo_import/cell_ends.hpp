#pragma once
// Where each cell of a table ends in its text, in a little over two bytes a
// cell: a file of one-character cells would else spend twice its own size on
// four-byte offsets alone.
//
// Cells are grouped by sixteen: a group keeps where its first cell starts,
// and each cell where it ends relative to that, in sixteen bits. The rare
// group whose text spans 64 KiB or more keeps its cells' ends in full, apart.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavo_import {

class CellEnds {
 public:
  static constexpr std::size_t kGroup = 16;

  // Cells held.
  std::size_t size() const { return relative_.size(); }
  // Where cell `cell` ends (below size()).
  std::uint32_t end(std::size_t cell) const {
    std::uint16_t relative = relative_[cell];
    if (relative != kWide) return group_start_[cell / kGroup] + relative;
    return wide_end_[wide_slot(cell)];
  }
  // Where cell `cell` starts: where the previous one ended (0 for the first;
  // size() gives where the next cell would start).
  std::uint32_t start(std::size_t cell) const {
    if (cell % kGroup == 0) return cell / kGroup < group_start_.size() ? group_start_[cell / kGroup] : last_end_;
    return end(cell - 1);
  }

  void reserve(std::size_t cells) {
    relative_.reserve(cells);
    group_start_.reserve((cells / kGroup) + 1);
  }
  // The room reserved, buffer by buffer, for the caller to advise the
  // kernel on.
  struct Room {
    void* data;
    std::size_t bytes;
  };
  std::array<Room, 2> reserved_room() {
    return {{{relative_.data(), relative_.capacity() * sizeof(std::uint16_t)},
             {group_start_.data(), group_start_.capacity() * sizeof(std::uint32_t)}}};
  }

  // Adds a cell ending at `end`, at or past where the previous one ended.
  void push_back(std::uint32_t end) {
    std::size_t cell = relative_.size();
    if (cell % kGroup == 0) group_start_.push_back(last_end_);
    std::uint32_t relative = end - group_start_.back();
    if (relative < kWide && !kept_wide(cell / kGroup)) {
      relative_.push_back(static_cast<std::uint16_t>(relative));
    } else {
      push_wide(end);
    }
    last_end_ = end;
  }
  // Adds cells ending at `base` plus each of `ends`, in order, all at or
  // past where the previous cell ended: a group at a time where its cells'
  // ends fit in sixteen bits, as push_back would keep them.
  void append(std::uint32_t base, std::span<const std::uint32_t> ends);
  // Keeps the first `cells` cells.
  void truncate(std::size_t cells);

 private:
  // A cell whose end is kept in full.
  static constexpr std::uint16_t kWide = 0xFFFF;

  std::size_t wide_slot(std::size_t cell) const {
    std::size_t group = cell / kGroup;
    auto found = std::lower_bound(wide_group_.begin(), wide_group_.end(), static_cast<std::uint32_t>(group));
    return (static_cast<std::size_t>(found - wide_group_.begin()) * kGroup) + (cell % kGroup);
  }
  // Adds a cell to the last group, kept in full.
  void push_wide(std::uint32_t end);
  // The group's cells are kept in full.
  bool kept_wide(std::size_t group) const { return !wide_group_.empty() && wide_group_.back() == group; }
  // Adds cells ending at `base` plus each of `ends` one by one, from cell
  // number `cell` on (room for them may be held already).
  void push_each(std::size_t cell, std::uint32_t base, std::span<const std::uint32_t> ends);

  std::vector<std::uint16_t> relative_;
  std::vector<std::uint32_t> group_start_;
  // The groups kept in full, in order, and their cells' ends (kGroup each).
  std::vector<std::uint32_t> wide_group_;
  std::vector<std::uint32_t> wide_end_;
  // Where the last cell ends (0 when there is none).
  std::uint32_t last_end_ = 0;
};

}  // namespace tavo_import
