#include "tavo_app/script_memory.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace tavo_app {

namespace {

// JavaScriptCore's own option, read by the web processes WebKit starts.
constexpr const char* kScriptRamSize = "JSC_forceRAMSize";
constexpr std::uint64_t kAssumedRam = std::uint64_t{512} << 20U;
constexpr const char* kAssumedRamText = "536870912";

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

void bound_script_heap_growth() {
  if (std::getenv(kScriptRamSize) != nullptr || physical_memory() <= kAssumedRam) return;
  // Set once, before any thread that reads the environment exists.
  ::setenv(kScriptRamSize, kAssumedRamText, 0);
}

}  // namespace tavo_app
