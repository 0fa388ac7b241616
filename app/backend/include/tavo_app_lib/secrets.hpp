#pragma once
// Where shop secrets live: the desktop's keyring (Secret Service), addressed
// by account under one service name. Secrets are stored exactly as typed and
// never written to a file or a log.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavo_app_lib::profiles {

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Errors are the keyring's own texts (callers add "trousseau : ").
  // Replaces any earlier value.
  virtual std::expected<void, std::string> write(const std::string& account, const std::string& secret) = 0;
  // nullopt when no secret is stored for the account.
  virtual std::expected<std::optional<std::string>, std::string> read(const std::string& account) = 0;
  // false when there was nothing to delete.
  virtual std::expected<bool, std::string> remove(const std::string& account) = 0;
};

// The Secret Service of the session bus (GNOME Keyring, KWallet…), service
// attribute "com.calderwick.tavoro". A locked keyring is an error, never
// mistaken for a missing secret.
std::unique_ptr<SecretStore> make_keyring_store();

// Process memory only: for tests and the headless driver.
class MemorySecretStore final : public SecretStore {
 public:
  std::expected<void, std::string> write(const std::string& account, const std::string& secret) override;
  std::expected<std::optional<std::string>, std::string> read(const std::string& account) override;
  std::expected<bool, std::string> remove(const std::string& account) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace tavo_app_lib::profiles
