/*
 * Supplies wall time in nanoseconds since the Unix epoch and a separate monotonic counter.
 * Milliseconds and seconds are derived from unix_nanos(), so each clock only has to provide
 * nanoseconds. One clock reads the standard library's clocks; the other holds both counters under
 * a mutex and moves only when told to.
 */
#include "tavo_base/clock.hpp"

#include <algorithm>

namespace tavo_base {

namespace {
constexpr UnixNanos kNanosPerMilli = 1'000'000;
constexpr UnixNanos kNanosPerSecond = 1'000'000'000;
}  // namespace

// Division drops the fraction: 1,999,999 ns is 1 ms.
std::uint64_t Clock::unix_millis() const { return static_cast<std::uint64_t>(unix_nanos() / kNanosPerMilli); }

std::uint64_t Clock::unix_seconds() const { return static_cast<std::uint64_t>(unix_nanos() / kNanosPerSecond); }

UnixNanos unix_nanos_of(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  // Times before the epoch read as 0, so the conversions below never meet a negative count.
  if (since_epoch.count() <= 0) return 0;
  // Split into seconds and the rest so that a clock whose tick is coarser or
  // finer than a nanosecond still converts without overflow.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  // floor keeps this from 0 to under one second: 1.5 s splits into 1 and 500,000,000.
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return static_cast<UnixNanos>(seconds.count()) * kNanosPerSecond + static_cast<UnixNanos>(rest.count());
}

UnixNanos SystemClock::unix_nanos() const { return unix_nanos_of(std::chrono::system_clock::now()); }

// steady_clock's starting point is unspecified, so only differences between two readings mean
// anything.
std::uint64_t SystemClock::monotonic_nanos() const {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count());
}

UnixNanos ManualClock::unix_nanos() const {
  std::lock_guard lock(mutex_);
  return unix_nanos_;
}

std::uint64_t ManualClock::monotonic_nanos() const {
  std::lock_guard lock(mutex_);
  return monotonic_nanos_;
}

// Leaves the monotonic counter alone, as when a real wall clock is reset.
void ManualClock::set_unix_nanos(UnixNanos value) {
  std::lock_guard lock(mutex_);
  unix_nanos_ = value;
}

// Takes no lock here because set_unix_nanos takes it.
void ManualClock::set_unix_seconds(std::uint64_t seconds) {
  set_unix_nanos(static_cast<UnixNanos>(seconds) * kNanosPerSecond);
}

// A negative duration counts as zero, so the monotonic counter is not turned back.
void ManualClock::advance(std::chrono::nanoseconds duration) {
  const auto step = static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
  std::lock_guard lock(mutex_);
  unix_nanos_ += step;
  monotonic_nanos_ += step;
}

// Fills the buffer from its end; 128 bits need at most 32 digits. The do-while writes one digit
// even for 0, so 0 gives "0" and 255 gives "ff".
std::string to_lower_hex(unsigned __int128 value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buffer[32];
  std::size_t start = sizeof buffer;
  do {
    buffer[--start] = kDigits[static_cast<unsigned>(value & 0xF)];
    value >>= 4;
  } while (value != 0);
  return std::string(buffer + start, sizeof buffer - start);
}

}  // namespace tavo_base
