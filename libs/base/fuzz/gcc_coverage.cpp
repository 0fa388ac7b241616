// Coverage feedback for libFuzzer when the target is built by g++, which has
// no -fsanitize=fuzzer. g++'s -fsanitize-coverage=trace-pc calls
// __sanitizer_cov_trace_pc() in every basic block; libFuzzer no longer
// accepts that hook, so this file defines it (linked first, with multiple
// definitions allowed): each call bumps an 8-bit counter chosen by the
// calling address, and the counters are handed to libFuzzer as clang's
// inline counters are. Integer comparisons reach libFuzzer through
// trace-cmp; the floating-point comparison hooks g++ adds are no-ops.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {
constexpr std::size_t kCounters = 1 << 16;
std::uint8_t counters[kCounters];
std::uintptr_t pc_table[kCounters * 2];

struct Register {
  Register() {
    for (std::size_t i = 0; i < kCounters; ++i) {
      pc_table[2 * i] = i + 1;  // stand-in addresses, one per counter
      pc_table[2 * i + 1] = 0;
    }
    __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
    __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * kCounters);
  }
} register_counters;
}  // namespace

extern "C" {
__attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  pc *= 0x9E3779B97F4A7C15ull;
  ++counters[pc >> (64 - 16)];
}
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}
