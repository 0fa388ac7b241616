#pragma once
// A selection may name an object twice (a row picked twice, ids pasted
// twice): previews read, plan and count each object once.

#include <cstdint>
#include <span>
#include <vector>

namespace tavo_app_lib {

// The ids in first-given order, each once.
std::vector<std::uint64_t> distinct_ids(std::span<const std::uint64_t> ids);

// The ids ascending, each once.
std::vector<std::uint64_t> sorted_distinct_ids(std::span<const std::uint64_t> ids);

}  // namespace tavo_app_lib
