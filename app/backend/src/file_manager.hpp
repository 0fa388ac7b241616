#pragma once
// Showing a file in the desktop's file manager.

#include <filesystem>

namespace tavo_app_lib {

// Starts showing `path` in the file manager and returns at once: the file
// manager's D-Bus interface (FileManager1.ShowItems) selects the file; only
// when that call fails is the folder opened with xdg-open instead, so the
// user never gets two windows. Failures are ignored, as a desktop would.
void reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace tavo_app_lib
