/*
 * Checks the clocks' units, their hexadecimal form and the split between wall time and monotonic
 * time. ManualClock makes the readings exact, so most expectations are plain sums; SystemClock can
 * only be held to a floor and to not going back.
 */
#include "tavo_base/clock.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavo_base {
namespace {

using namespace std::chrono_literals;

constexpr UnixNanos kBillion = 1'000'000'000;

TEST(Clock, UnitsDeriveFromOneReading) {
  ManualClock clock(UnixNanos{1'700'000'000} * kBillion + 123'456'789);
  EXPECT_EQ(clock.unix_seconds(), 1'700'000'000u);
  EXPECT_EQ(clock.unix_millis(), 1'700'000'000'123u);
  EXPECT_EQ(to_lower_hex(clock.unix_nanos()), "17979cfe3d85cd15");
}

TEST(Clock, LowerHexHasNoPrefixNorLeadingZeros) {
  EXPECT_EQ(to_lower_hex(0), "0");
  EXPECT_EQ(to_lower_hex(0xABCDEF), "abcdef");
  EXPECT_EQ(to_lower_hex(~UnixNanos{0}), std::string(32, 'f'));
  // The lone 1 is bit 64, so a value cut to 64 bits would print "0".
  EXPECT_EQ(to_lower_hex(UnixNanos{1} << 64), "1" + std::string(16, '0'));
}

TEST(Clock, SystemTimeBeforeTheEpochReadsAsZero) {
  using std::chrono::system_clock;
  // The nanosecond count is unsigned, so a negative time would wrap to a huge one if it were not
  // held at zero.
  EXPECT_EQ(unix_nanos_of(system_clock::time_point{} - 1s), 0u);
  EXPECT_EQ(unix_nanos_of(system_clock::time_point{}), 0u);
  EXPECT_EQ(unix_nanos_of(system_clock::time_point{} + 90s + 5ns), 90 * kBillion + 5);
}

TEST(Clock, SystemClockReadsNowAndMonotonicNeverGoesBack) {
  SystemClock clock;
  // 2023-01-01 as a floor: any sane machine running these tests is later.
  EXPECT_GT(clock.unix_seconds(), 1'672'531'200u);
  const std::uint64_t first = clock.monotonic_nanos();
  EXPECT_LE(first, clock.monotonic_nanos());
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock clock;
  EXPECT_EQ(clock.unix_nanos(), 0u);
  clock.set_unix_seconds(1'000);
  clock.advance(1500ms);
  // 1,000 s set plus 1.5 s advanced. The monotonic reading below has only the 1.5 s, since setting
  // the wall time does not move it.
  EXPECT_EQ(clock.unix_millis(), 1'001'500u);
  EXPECT_EQ(clock.monotonic_nanos(), 1'500'000'000u);
  clock.advance(-5s);  // a monotonic reading must not go back
  EXPECT_EQ(clock.monotonic_nanos(), 1'500'000'000u);
  clock.set_unix_nanos(7);
  EXPECT_EQ(clock.unix_nanos(), 7u);
  EXPECT_EQ(clock.monotonic_nanos(), 1'500'000'000u);
}

TEST(Clock, ManualClockIsSafeAcrossThreads) {
  ManualClock clock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&clock] {
      for (int i = 0; i < 1000; ++i) {
        clock.advance(1ns);
        (void)clock.unix_nanos();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads of 1,000 steps of 1 ns; an update lost between threads would leave less than
  // 4,000.
  EXPECT_EQ(clock.unix_nanos(), 4000u);
  EXPECT_EQ(clock.monotonic_nanos(), 4000u);
}

}  // namespace
}  // namespace tavo_base
