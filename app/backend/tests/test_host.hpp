/*
 * Stands in for the desktop side of the application, so that back-end tests run without touching
 * the user's folders or opening anything. The back end calls the Host overrides, possibly from its
 * own threads, and the test reads what they recorded through accessors that copy under the same
 * mutex. The free function turns the callback style of Backend::handle into a blocking call.
 */
#pragma once
// A host for back-end tests: folders in a fresh temporary directory, a manual
// clock, and the events it received.

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tavo_app_lib/backend.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_app_lib::testing {

using tavo_base::testing::TempDir;

class TestHost final : public Host {
 public:
  explicit TestHost(std::filesystem::path root) : root_(std::move(root)) {}

  // Paths are computed from the root and not created here. Two hosts on one root therefore name
  // the same data folder, which the one-instance test relies on.
  std::filesystem::path data_dir() const override { return root_ / "data" / "com.calderwick.vardelle"; }
  std::filesystem::path cache_dir() const override { return root_ / "cache" / "com.calderwick.vardelle"; }
  std::filesystem::path resource_dir() const override { return root_ / "resources"; }
  std::filesystem::path downloads_dir() const override { return root_ / "Downloads"; }
  const tavo_base::Clock& clock() const override { return clock_; }
  profiles::SecretStore& secrets() override { return secrets_; }
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
  }
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    // A simulated failure returns before the path is recorded, so opened() lists successful calls.
    if (open_fails_) return std::unexpected(std::string("xdg-open introuvable"));
    opened_.push_back(path);
    return {};
  }
  void reveal_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(path);
  }
  // Counts the request and returns, so the test process keeps running.
  void restart(const std::filesystem::path&) override { ++restarts_; }

  // The same object that clock() hands out as const: moving it changes the time the back end
  // reads.
  tavo_base::ManualClock& manual_clock() { return clock_; }
  void fail_open(bool fails) {
    std::lock_guard lock(mutex_);
    open_fails_ = fails;
  }
  std::vector<std::filesystem::path> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::filesystem::path> revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::filesystem::path root_;
  tavo_base::ManualClock clock_;
  profiles::MemorySecretStore secrets_;
  // Mutable because the const accessors lock it too.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::filesystem::path> opened_;
  std::vector<std::filesystem::path> revealed_;
  int restarts_ = 0;
  bool open_fails_ = false;
};

// Runs one command and waits for its answer.
inline Reply call(Backend& backend, std::string name, std::string payload_json = "{}") {
  // Lives on this stack frame and is captured by reference, which works because the function
  // blocks until the answer arrives. There is no timeout.
  std::promise<Reply> answered;
  backend.handle(Invocation{std::move(name), std::move(payload_json)},
                 [&](Reply reply) { answered.set_value(std::move(reply)); });
  return answered.get_future().get();
}

}  // namespace tavo_app_lib::testing
