/*
 * Keeps secrets in a map held in memory, with the mutex locked through each operation: writing
 * again replaces the value, an unknown account reads as nullopt, and removing one returns false
 * rather than an error.
 */
#include "tavo_app_lib/secrets.hpp"

namespace tavo_app_lib::profiles {

std::expected<void, std::string> MemorySecretStore::write(const std::string& account, const std::string& secret) {
  std::lock_guard lock(mutex_);
  secrets_[account] = secret;
  return {};
}

std::expected<std::optional<std::string>, std::string> MemorySecretStore::read(const std::string& account) {
  std::lock_guard lock(mutex_);
  const auto found = secrets_.find(account);
  if (found == secrets_.end()) return std::nullopt;
  return found->second;
}

std::expected<bool, std::string> MemorySecretStore::remove(const std::string& account) {
  std::lock_guard lock(mutex_);
  return secrets_.erase(account) > 0;
}

}  // namespace tavo_app_lib::profiles
