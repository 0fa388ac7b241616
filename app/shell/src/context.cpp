/*
 * Builds the application's start-up description, refusing when the page document or window script
 * is empty or absent. The icon is drawn pixel by pixel from distances, so no image file is read.
 */
#include "tavo_app/context.hpp"

#include <algorithm>
#include <cmath>

namespace tavo_app {

namespace {

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // Position of the nearest point along the segment, held to 0..1 so that it stays between the
  // ends. The two ends must differ, or this divides by zero.
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

IconPixels default_icon() {
  // A white "V" on the accent colour, in a rounded square.
  IconPixels pixels{};
  constexpr double kRadius = 7.0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      // Nearest point of the inner square 7..25. Pixel (0, 0) has its centre at 0.5, so its
      // distance is hypot(6.5, 6.5), about 9.2, and it falls outside the radius; along a straight
      // edge the distance is only 6.5.
      const double nx = std::clamp(cx, kRadius, kIconSize - kRadius);
      const double ny = std::clamp(cy, kRadius, kIconSize - kRadius);
      const bool inside = std::hypot(cx - nx, cy - ny) <= kRadius;
      const double stroke = std::min(segment_distance(cx, cy, 9, 8, 16, 24), segment_distance(cx, cy, 23, 8, 16, 24));
      unsigned char* p = &pixels[(y * kIconSize + x) * 4];
      // The array starts zeroed, so a skipped pixel keeps alpha 0.
      if (!inside) continue;  // transparent corner
      if (stroke <= 2.2) {
        p[0] = p[1] = p[2] = 0xff;
      } else {
        p[0] = 0x0e, p[1] = 0x6b, p[2] = 0x63;
      }
      p[3] = 0xff;
    }
  }
  return pixels;
}

std::expected<AppContext, std::string> build_context(const AssetTable& assets) {
  const EmbeddedFile* document = assets.find("/index.html");
  if (document == nullptr || document->data.empty()) {
    return std::unexpected("le document de la page manque aux fichiers embarqués");
  }
  if (assets.init_script.empty()) return std::unexpected("le script de la fenêtre manque aux fichiers embarqués");

  AppContext context;
  // Only the address is kept: the table must outlive the context.
  context.assets = &assets;
  context.permissions = PermissionTable::standard();
  context.icon = default_icon();
  return context;
}

}  // namespace tavo_app
