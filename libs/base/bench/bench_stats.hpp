#pragma once
// What the benchmarks of every library make of their runs.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace tavo_base::bench {

inline double millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The middle run (the mean of the two middle ones for an even count): on a
// busy machine one slow run moves it far less than it moves a mean.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[(n / 2) - 1] + values[n / 2]) / 2;
}

}  // namespace tavo_base::bench
