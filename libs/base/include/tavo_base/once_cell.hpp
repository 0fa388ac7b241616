#pragma once
// A value computed at most once by whoever asks first; the others wait for
// that outcome. An initialiser that gives nothing leaves the cell empty, so
// the next caller tries again.

#include <mutex>
#include <optional>

namespace tavo_base {

template <class T>
class OnceCell {
 public:
  // `init` returns std::optional<T>.
  template <class Init>
  std::optional<T> get_or_init(Init&& init) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = init();
    return value_;
  }

  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace tavo_base
