#pragma once
// Time as the back end reads it. Every use of "now" goes through a Clock so
// that tests can pin the time: client keys, file names and freshness checks
// all derive from it.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace tavo_base {

// Nanoseconds since the UNIX epoch; 128 bits never overflow.
using UnixNanos = unsigned __int128;

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time since the UNIX epoch; 0 when the clock reads earlier.
  virtual UnixNanos unix_nanos() const = 0;
  // A reading that never goes backwards, for measuring durations only.
  virtual std::uint64_t monotonic_nanos() const = 0;

  // Whole milliseconds and seconds of the same reading as unix_nanos, so
  // the three units can never disagree about the time.
  std::uint64_t unix_millis() const;
  std::uint64_t unix_seconds() const;
};

// The operating system's clocks.
class SystemClock final : public Clock {
 public:
  UnixNanos unix_nanos() const override;
  std::uint64_t monotonic_nanos() const override;
};

// A clock that moves only when told to; safe to read and move from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(UnixNanos unix_nanos = 0, std::uint64_t monotonic_nanos = 0)
      : unix_nanos_(unix_nanos), monotonic_nanos_(monotonic_nanos) {}

  UnixNanos unix_nanos() const override;
  std::uint64_t monotonic_nanos() const override;

  void set_unix_nanos(UnixNanos value);
  void set_unix_seconds(std::uint64_t seconds);
  // Moves both readings forward by the same duration.
  void advance(std::chrono::nanoseconds duration);

 private:
  mutable std::mutex mutex_;
  UnixNanos unix_nanos_;
  std::uint64_t monotonic_nanos_;
};

// A system_clock time point as nanoseconds since the epoch, 0 before it.
UnixNanos unix_nanos_of(std::chrono::system_clock::time_point time);

// Lower-case hexadecimal without prefix or leading zeros ("0" for zero): the
// form of the time stamps inside client keys.
std::string to_lower_hex(unsigned __int128 value);

}  // namespace tavo_base
