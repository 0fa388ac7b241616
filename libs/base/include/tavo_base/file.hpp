#pragma once
// Whole-file reading and crash-safe replacement. A file the application
// rewrites is never left half-written: readers see the old content or the
// new one. Errors are the operating system's own text ("No such file or
// directory"), for the caller to wrap in its message.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavo_base {

std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to a new file beside `target`, flushes it to disk, renames
// it over `target` and flushes the folder. A replaced file keeps its
// permission bits; a new one gets the usual ones (0666 less the umask). On
// failure the temporary file is removed and `target` is untouched.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Copies `source` to `target` the same way (a temporary file beside `target`,
// then a rename), giving the copy the source's permission bits.
std::expected<void, std::string> copy_file_atomic(const std::filesystem::path& source,
                                                  const std::filesystem::path& target);

// Whether `name` is the name of a temporary file that the two functions above
// write beside their target (".{target}.{16 hex digits}.tmp"): one that a
// killed process left behind, or one still being written.
bool is_atomic_write_temp_name(std::string_view name);

// Deletes from `folder` (not from its sub-folders) every file whose name is
// such a temporary name, and nothing else. For start-up, when no write of
// this application can be running in the folder. Failures are ignored.
void remove_atomic_write_temps(const std::filesystem::path& folder);

// The same in `folder` and in every folder below it (symbolic links are not
// followed).
void remove_atomic_write_temps_below(const std::filesystem::path& folder);

}  // namespace tavo_base
