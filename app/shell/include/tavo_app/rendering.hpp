#pragma once
// How the web view draws: on a machine without a GPU, the page is painted by
// Skia's CPU path rather than by its GPU path on Mesa's software renderer,
// which is several times slower for the same page.

#include <filesystem>

namespace tavo_app {

// True when `dri` (normally /dev/dri) holds a GPU render node ("renderD…").
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

// Before the web view exists: asks WebKit for CPU painting when the machine
// has no GPU render node, unless WEBKIT_SKIA_ENABLE_CPU_RENDERING is already
// set (the user's own choice stands).
void prefer_cpu_painting_without_gpu();

}  // namespace tavo_app
