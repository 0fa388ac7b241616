#include "setup.hpp"

#include "tavo_base/file.hpp"

#include <ostream>
#include <string>

namespace tavo_app_lib {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEarlierIdentifier = "com.calderwick.tavoro";

bool exists_readable(const fs::path& path) {
  std::error_code ignored;
  // An entry whose status cannot be read counts as absent.
  return fs::exists(path, ignored);
}

}  // namespace

namespace migrate_old_data_dir {

std::expected<void, std::string> copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return std::unexpected(error.message());
  fs::directory_iterator entries(from, error);
  if (error) return std::unexpected(error.message());
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return std::unexpected(error.message());
    const fs::directory_entry& entry = *entries;
    const fs::path target = to / entry.path().filename();
    const fs::file_status status = entry.symlink_status(error);
    if (error) return std::unexpected(error.message());
    // Files go through a temporary file and a rename, so an interrupted
    // migration never leaves a half-written "settings.db" behind; a symbolic
    // link is copied through to its target's contents.
    auto copied = fs::is_directory(status) ? migrate_old_data_dir::copy(entry.path(), target)
                                           : tavo_base::copy_file_atomic(entry.path(), target);
    if (!copied) return copied;
  }
  if (error) return std::unexpected(error.message());
  return {};
}

}  // namespace migrate_old_data_dir

std::error_code prepare_data_dir(const fs::path& data_dir, std::ostream& errors) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return error;

  const fs::path earlier = data_dir.parent_path() / kEarlierIdentifier;
  std::error_code ignored;
  const bool migrate = !exists_readable(data_dir / "settings.db") && !exists_readable(data_dir / "profiles.json") &&
                       fs::is_directory(earlier, ignored) && earlier.lexically_normal() != data_dir.lexically_normal();
  if (migrate) {
    if (const auto copied = migrate_old_data_dir::copy(earlier, data_dir); !copied) {
      errors << "migration des données de " << earlier.string() << " impossible : " << copied.error() << '\n';
    }
  }
  return {};
}

}  // namespace tavo_app_lib
