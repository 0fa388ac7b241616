#pragma once
// Keeping the installed application current: the release channel the user
// follows, the question to the maker's update service, the background check
// that tells the page about a newer version, and the install.
//
// An installation that updates itself is laid out as an install root that
// holds one folder per version and a symbolic link "current" naming the one
// that runs:
//
//   <root>/current -> vardelle-1.4.0
//   <root>/vardelle-1.3.2/bin/vardelle
//   <root>/vardelle-1.4.0/bin/vardelle
//
// A package is a gzip-compressed tar of one version's folder content,
// signed with minisign (Ed25519). Its signature is checked before a single
// byte of it is unpacked; it is unpacked into a new folder beside the
// running one, and the link is swapped in one rename, so that a failure at
// any step leaves the running version in place.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "journal/journal_state.hpp"
#include "tavo_base/app_error.hpp"

namespace tavo_base::json {
class Kind;
}

namespace tavo_app_lib {
class Host;
}
namespace tavo_app_lib::catalog {
class Current;
}

namespace tavo_app_lib::updates {

using tavo_core::AppError;

// The answer of "update_check" and the payload of "update-available".
struct UpdateInfo {
  std::string current;
  std::string channel;
  std::optional<std::string> version;
  std::optional<std::string> notes;
};
const tavo_base::json::Kind& tavo_json_kind(const UpdateInfo*);

// Everything an update needs to know about this build and this machine.
struct Settings {
  // Scheme and host of the update service, without a trailing "/"; only
  // https is ever spoken to it.
  std::string base_url;
  // The minisign public key every package must be signed with: base64 of
  // the key file (152 characters).
  std::string public_key;
  std::string current_version;
  std::string target;  // "linux"
  std::string arch;    // the machine's architecture
  // Where the versioned folders and "current" live; empty when the running
  // copy was not installed that way (a distribution package, a build tree),
  // which then cannot update itself.
  std::filesystem::path install_root;
  // When not empty, the only certificate authority trusted (tests).
  std::string pinned_ca_pem;
  std::chrono::seconds first_check{60};
  std::chrono::seconds check_period{21600};

  // The build's constants and the install root of the running executable.
  static Settings for_this_build();
};

// "beta" when the stored channel is exactly "beta"; "stable" otherwise, a
// failed read included.
std::string channel(bulk::JournalState& journal);
// Stores "beta" for exactly "beta", "stable" for any other text.
std::expected<void, AppError> set_channel(bulk::JournalState& journal, std::string_view requested);

// "{base}/v1/updates/{target}/{arch}/{current}?channel={channel}"
std::string endpoint(const Settings& settings, std::string_view channel);

// Asks the service; the version and notes on offer, or none for nothing newer.
std::expected<UpdateInfo, AppError> check(const Settings& settings, bulk::JournalState& journal);

// Refused while a bulk apply runs on any session; otherwise asks the
// service afresh, downloads, verifies, unpacks, switches "current" and calls
// Host::restart(). Returns only on failure — or, with a host whose restart
// returns (tests), after the switch.
std::expected<void, AppError> install(Host& host, const Settings& settings, const catalog::Current& current,
                                      bulk::JournalState& journal);

// Semantic versions ("1.4.0-beta.2+build"): <0, 0 or >0; none when either
// is not a semantic version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Checks a minisign signature (the base64 of a signature file) of `data`
// against a public key (the base64 of a key file). Both the prehashed
// ("ED") and the legacy ("Ed") forms are accepted; the trusted comment is
// checked too. The error says what did not match.
std::expected<void, std::string> verify_signature(std::string_view public_key_base64, std::string_view signature_base64,
                                                  std::string_view data);

// Unpacks a gzip-compressed tar into the existing empty folder `into`.
// Only files, folders and symbolic links that stay inside are accepted: an
// absolute name, a ".." step, a link leaving the folder, a hard link or a
// device ends the unpacking with an error. Bounded in size and entries.
std::expected<void, std::string> unpack_package(std::string_view package, const std::filesystem::path& into);

// The background check: after `first_check`, then `check_period` after the
// end of each check, it asks the service and emits "update-available" when a
// version is on offer. Errors are dropped. It runs on a thread of its own
// rather than on the command pool, whose wait for idleness would otherwise
// never end; it sleeps on a condition, so stop() (and the destructor) end it
// at once, or once a check under way has had its answer.
class PeriodicCheck {
 public:
  PeriodicCheck() = default;
  ~PeriodicCheck() { stop(); }
  PeriodicCheck(const PeriodicCheck&) = delete;
  PeriodicCheck& operator=(const PeriodicCheck&) = delete;

  // `journal` must outlive stop().
  void start(std::shared_ptr<Host> host, bulk::JournalState& journal, Settings settings);
  void stop();

 private:
  struct Signal {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
  };
  std::shared_ptr<Signal> signal_;
  std::thread thread_;
};

}  // namespace tavo_app_lib::updates
