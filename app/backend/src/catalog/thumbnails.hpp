#pragma once
// Product thumbnails for the "tavo-thumb" scheme: "/{profileId}/{imageId}"
// is served from a per-profile disk cache, or fetched once from the open
// shop's public image URL and cached. Only the shop open at the time of the
// request is served; every failure is a plain 404.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_app_lib {
struct ThumbnailResponse;
}

namespace tavo_app_lib::catalog {

class Current;

// A thumbnail is small: a larger answer of the shop is refused and a larger
// cached file is read as a miss, so that one odd image can neither fill the
// memory of the page's image loader nor the disk.
inline constexpr std::size_t kMaxThumbnailBytes = std::size_t{8} * 1024 * 1024;

struct ThumbnailRequest {
  std::string profile_id;
  std::uint64_t image_id = 0;
};

// The profile id and image id of a request path; none when the path names
// no image (no second piece, or one that is not an unsigned decimal).
std::optional<ThumbnailRequest> parse_thumbnail_path(std::string_view path);

// "img/p/1/2/3/123-small_default.jpg": one folder per digit of the id.
std::string image_path(std::uint64_t image_id, std::string_view type);

// The image bytes for `path`, from the cache or the open shop; none on any
// failure.
std::optional<std::string> thumbnail(const Current& current, std::string_view path);

// The scheme's answer: 200 with the bytes, or 404 with an empty body.
ThumbnailResponse thumbnail_response(const Current& current, std::string_view path);

}  // namespace tavo_app_lib::catalog
