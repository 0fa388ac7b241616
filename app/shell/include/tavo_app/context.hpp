#pragma once
// The fixed description of the application that the window needs before it
// shows anything. Built once at start-up from the embedded files and never
// changed afterwards.

#include <array>
#include <expected>
#include <string>

#include "tavo_app/assets.hpp"
#include "tavo_app/permissions.hpp"

namespace tavo_app {

struct WindowOptions {
  std::string label = "main";
  std::string title = "Vardelle";
  int width = 1440;
  int height = 900;
  int min_width = 1100;
  int min_height = 700;
};

inline constexpr int kIconSize = 32;
using IconPixels = std::array<unsigned char, kIconSize * kIconSize * 4>;  // RGBA, row by row

struct AppContext {
  std::string product_name = "Vardelle";
  std::string version = "0.2.0";
  std::string identifier = "com.calderwick.vardelle";
  WindowOptions window;
  const AssetTable* assets = nullptr;
  PermissionTable permissions;
  IconPixels icon{};
};

// Fails when the page document is missing or unreadable, or when the
// window's script is absent: no window could show the page then.
std::expected<AppContext, std::string> build_context(const AssetTable& assets);

// The default window icon.
IconPixels default_icon();

}  // namespace tavo_app
