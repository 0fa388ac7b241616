#pragma once
// A value that is only reached under its own lock: `with` runs a call on it
// while the lock is held, and nothing else can touch it. The lock is held for
// that call alone, never across a shop request unless the call makes one.

#include <mutex>
#include <utility>

namespace tavo_base {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class Call>
  auto with(Call&& call) {
    std::lock_guard lock(mutex_);
    return std::forward<Call>(call)(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace tavo_base
