#include "tavo_app_lib/catalog.hpp"

namespace tavo_app_lib::catalog {

std::shared_ptr<Session> Current::get() const {
  std::lock_guard lock(mutex_);
  return session_;
}

void Current::replace(std::shared_ptr<Session> session) {
  std::shared_ptr<Session> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(session_, std::move(session));
  }
  // The previous session may end here: release it outside the lock, since
  // closing its databases and connector takes time.
}

std::expected<std::shared_ptr<Session>, tavo_core::AppError> session(const Current& current) {
  if (auto open = current.get()) return open;
  return std::unexpected(tavo_core::AppError::validation("aucune boutique ouverte"));
}

}  // namespace tavo_app_lib::catalog
