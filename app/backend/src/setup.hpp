#pragma once
// Start-up work on the data directory, before any command runs.

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <system_error>

namespace tavo_app_lib {

namespace migrate_old_data_dir {
// Recursive copy of `from` into `to` (directories created, files copied with
// their permission bits through a temporary file and a rename, symbolic
// links copied through to their target's contents). The first failure ends
// the copy and its text is returned; what was copied before it stays.
std::expected<void, std::string> copy(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace migrate_old_data_dir

// Creates the data directory and, on a first start, copies the earlier
// product's directory into it. A failed copy is reported on `errors` and
// start-up goes on; a data directory that cannot be created is fatal.
std::error_code prepare_data_dir(const std::filesystem::path& data_dir, std::ostream& errors);

}  // namespace tavo_app_lib
