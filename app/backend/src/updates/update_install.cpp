// Installing an offered version: download, signature, unpack beside the
// running version, swap the "current" link, restart.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "catalog/catalog.hpp"
#include "tavo_app_lib/host.hpp"
#include "update_service.hpp"

namespace tavo_app_lib::updates {

namespace fs = std::filesystem;

namespace {

// A package may be large and the line slow; the service's question is not.
constexpr std::chrono::minutes kDownloadTimeout{10};

constexpr std::string_view kBusy = "une opération en masse est en cours : la mise à jour attendra sa fin";

bool bulk_apply_running(const catalog::Current& current) { return current.any_apply_running(); }

// The version names a folder: it must be a plain name.
bool folder_safe(std::string_view version) {
  return !version.empty() && version.front() != '.' &&
         version.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.+-") ==
             std::string_view::npos;
}

std::string random_suffix() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

// An exclusive lock on the install root for the whole install, so that two
// installs (of this process or another copy of the application) never
// interleave their steps. Released when the descriptor closes.
class InstallLock {
 public:
  static std::expected<InstallLock, std::string> take(const fs::path& root) {
    const int fd = ::open((root / ".install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const std::string error = std::strerror(errno);
        ::close(fd);
        return std::unexpected(error);
      }
    }
    return InstallLock(fd);
  }
  InstallLock(InstallLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  InstallLock& operator=(InstallLock&&) = delete;
  ~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit InstallLock(int fd) : fd_(fd) {}
  int fd_;
};

// Removes a folder on every exit path unless it was kept.
class Scratch {
 public:
  explicit Scratch(fs::path path) : path_(std::move(path)) {}
  ~Scratch() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void keep() { path_.clear(); }

 private:
  fs::path path_;
};

std::expected<std::string, AppError> download(const Settings& settings, const Offer& offer) {
  auto client = service_client(settings, kDownloadTimeout);
  if (!client) return std::unexpected(client.error());
  auto response = client->send(tavo_connector::HttpRequest::get(offer.url));
  if (!response) return std::unexpected(update_error(response.error().text));
  if (response->status != 200) {
    return std::unexpected(update_error("téléchargement refusé (" + std::to_string(response->status) + ")"));
  }
  return std::move(response->body);
}

// Points "<root>/current" at `folder_name` in one rename.
std::expected<void, std::string> switch_current(const fs::path& root, const std::string& folder_name) {
  const fs::path link = root / (".current-" + random_suffix());
  std::error_code error;
  fs::create_symlink(folder_name, link, error);
  if (error) return std::unexpected(error.message());
  fs::rename(link, root / "current", error);
  if (error) {
    std::error_code ignored;
    fs::remove(link, ignored);
    return std::unexpected(error.message());
  }
  // The rename reaches the disk before the restart relies on it.
  if (const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return {};
}

}  // namespace

std::expected<void, AppError> install(Host& host, const Settings& settings, const catalog::Current& current,
                                      bulk::JournalState& journal) {
  if (bulk_apply_running(current)) return std::unexpected(AppError::validation(std::string(kBusy)));
  const std::string chosen = channel(journal);
  auto offer = fetch_offer(settings, chosen);
  if (!offer) return std::unexpected(offer.error());
  const std::optional<Offer>& found = *offer;
  if (!found) return std::unexpected(AppError::validation("aucune mise à jour à installer"));
  const Offer& update = *found;

  const auto package = download(settings, update);
  if (!package) return std::unexpected(package.error());
  // Nothing of the package is looked at before its signature holds.
  if (auto verified = verify_signature(settings.public_key, update.signature, *package); !verified) {
    return std::unexpected(update_error(verified.error()));
  }

  const fs::path& root = settings.install_root;
  if (root.empty()) return std::unexpected(update_error("cette installation ne se met pas à jour elle-même"));
  if (!folder_safe(update.version)) return std::unexpected(update_error("version illisible : " + update.version));
  auto lock = InstallLock::take(root);
  if (!lock) return std::unexpected(update_error(lock.error()));

  const std::string folder_name = "vardelle-" + update.version;
  const fs::path folder = root / folder_name;
  std::error_code error;
  const fs::path running = fs::canonical(root / "current", error);
  if (!error && running == fs::weakly_canonical(folder, error)) {
    return std::unexpected(update_error("la version " + update.version + " est déjà installée"));
  }

  const fs::path incoming = root / (".incoming-" + random_suffix());
  if (!fs::create_directory(incoming, error) || error) {
    return std::unexpected(update_error(error ? error.message() : "dossier temporaire déjà présent"));
  }
  Scratch incoming_guard(incoming);
  if (auto unpacked = unpack_package(*package, incoming); !unpacked) {
    return std::unexpected(update_error(unpacked.error()));
  }
  // A folder of that version left by an earlier, unfinished install is not
  // running: it is replaced.
  fs::remove_all(folder, error);
  if (error) return std::unexpected(update_error(error.message()));
  fs::rename(incoming, folder, error);
  if (error) return std::unexpected(update_error(error.message()));
  incoming_guard.keep();
  Scratch folder_guard(folder);

  // A bulk apply may have started during the download: the switch waits
  // for no one, so it is refused and the unpacked version dropped.
  if (bulk_apply_running(current)) return std::unexpected(AppError::validation(std::string(kBusy)));
  if (auto switched = switch_current(root, folder_name); !switched) {
    return std::unexpected(update_error(switched.error()));
  }
  folder_guard.keep();
  // Through the link, so the restarted application runs the new version.
  host.restart(root / "current" / "bin" / "vardelle");
  return {};
}

}  // namespace tavo_app_lib::updates
