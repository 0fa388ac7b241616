#include "tavo_app/rendering.hpp"

#include <cstdlib>
#include <system_error>

namespace tavo_app {

namespace {

// WebKitGTK's own switch, read by the web processes it starts.
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_gpu_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void prefer_cpu_painting_without_gpu() {
  if (std::getenv(kCpuPainting) != nullptr || has_gpu_render_node()) return;
  // Set once, before any thread that reads the environment exists.
  ::setenv(kCpuPainting, "1", 0);
}

}  // namespace tavo_app
