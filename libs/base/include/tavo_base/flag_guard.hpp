#pragma once
// Holds an atomic flag for the length of an operation, so that a second
// operation of the same kind is refused at once, and clears it on every exit
// path, exceptions included.

#include <atomic>
#include <expected>
#include <string>
#include <utility>

#include "tavo_base/app_error.hpp"

namespace tavo_base {

class FlagGuard {
 public:
  // Sets the flag; Validation `refusal` when it was already set.
  static std::expected<FlagGuard, tavo_core::AppError> try_start(std::atomic<bool>& flag, std::string refusal) {
    if (flag.exchange(true)) return std::unexpected(tavo_core::AppError::validation(std::move(refusal)));
    return FlagGuard(flag);
  }

  FlagGuard(FlagGuard&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  FlagGuard& operator=(FlagGuard&&) = delete;
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  ~FlagGuard() {
    if (flag_) flag_->exchange(false);
  }

 private:
  explicit FlagGuard(std::atomic<bool>& flag) : flag_(&flag) {}
  std::atomic<bool>* flag_;
};

}  // namespace tavo_base
