/*
 * Advises the kernel on just the whole 2 MiB pages within a buffer; a range holding none is left
 * alone.
 */
#include "huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tavo_import {

void prefer_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  auto first = reinterpret_cast<std::uintptr_t>(data);
  // Rounded inwards: a buffer from 1 MiB to 5 MiB gives 2 to 4.
  std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
  if (end <= start) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the range lies within the caller's buffer.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace tavo_import
