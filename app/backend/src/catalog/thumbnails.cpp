#include "catalog/thumbnails.hpp"

#include <filesystem>
#include <system_error>

#include "catalog/catalog.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/parse_unsigned.hpp"
#include "tavo_connector/http.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::catalog {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultImageType = "small_default";

// An empty file is a write that never finished (or a disk that filled up):
// it is a miss, as is a file too large to be a thumbnail.
std::optional<std::string> read_cached(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error || size == 0 || size > kMaxThumbnailBytes) return std::nullopt;
  auto bytes = tavo_base::read_file(file);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::string> image_type(Session& session) {
  return session.image_type.get_or_init([&]() -> std::optional<std::string> {
    if (!session.shop_connector) return std::nullopt;
    auto meta = session.shop_connector->meta();
    if (!meta) return std::nullopt;
    return meta->thumbnail_type.empty() ? std::string(kDefaultImageType) : meta->thumbnail_type;
  });
}

std::string strip_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

std::optional<std::string> fetch(const Session& session, std::uint64_t image_id, std::string_view type) {
  if (!session.image_client) return std::nullopt;
  auto request = tavo_connector::HttpRequest::get(strip_trailing_slashes(session.shop_profile.url) + "/" +
                                                  image_path(image_id, type));
  // The image client follows redirects and sends these credentials only to
  // the shop's own origin.
  if (session.http_auth) request.auth = tavo_connector::BasicAuth{session.http_auth->first, session.http_auth->second};
  auto response = session.image_client->send(request);
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  const auto content_type = response->headers.first_visible_text("Content-Type");
  if (!content_type || !content_type->starts_with("image/")) return std::nullopt;
  if (response->body.size() > kMaxThumbnailBytes) return std::nullopt;
  return std::move(response->body);
}

}  // namespace

std::optional<ThumbnailRequest> parse_thumbnail_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view second = path.substr(slash + 1);
  second = second.substr(0, second.find('/'));
  const auto image_id = tavo_base::parse_unsigned(second);
  if (!image_id) return std::nullopt;
  return ThumbnailRequest{std::string(path.substr(0, slash)), *image_id};
}

std::string image_path(std::uint64_t image_id, std::string_view type) {
  const std::string digits = std::to_string(image_id);
  std::string folders;
  for (const char digit : digits) {
    if (!folders.empty()) folders += '/';
    folders += digit;
  }
  std::string out = "img/p/";
  out += folders;
  out += '/';
  out += digits;
  out += '-';
  out += type;
  out += ".jpg";
  return out;
}

std::optional<std::string> thumbnail(const Current& current, std::string_view path) {
  const auto request = parse_thumbnail_path(path);
  if (!request) return std::nullopt;
  const std::shared_ptr<Session> session = current.get();
  if (!session || session->shop_profile.id != request->profile_id || request->image_id == 0) return std::nullopt;

  // Without a folder of its own the image is still served, just not kept.
  const fs::path cache_file =
      session->thumbs_dir.empty() ? fs::path() : session->thumbs_dir / (std::to_string(request->image_id) + ".jpg");
  if (!cache_file.empty()) {
    if (auto cached = read_cached(cache_file)) return cached;
  }

  const auto type = image_type(*session);
  if (!type) return std::nullopt;
  auto bytes = fetch(*session, request->image_id, *type);
  if (!bytes) return std::nullopt;
  // Written aside and renamed, so a reader never sees half an image; a
  // failed write only means the next request fetches again. An empty answer
  // is served as it came but not kept: an empty file is a miss.
  if (!cache_file.empty() && !bytes->empty()) {
    [[maybe_unused]] const auto kept = tavo_base::write_file_atomic(cache_file, *bytes);
  }
  return bytes;
}

ThumbnailResponse thumbnail_response(const Current& current, std::string_view path) {
  auto bytes = thumbnail(current, path);
  if (!bytes) return ThumbnailResponse{};
  ThumbnailResponse response;
  response.status = 200;
  response.content_type = "image/jpeg";
  response.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=86400"}};
  response.body = std::move(*bytes);
  return response;
}

}  // namespace tavo_app_lib::catalog
