#pragma once
// The catalog caches open in this process, one per cache file. Every session
// opened on a profile shares that profile's cache: the swap that ends a full
// rebuild then reaches all of them at once, no session is left reading a
// file the swap replaced, and two rebuilds of one file cannot run side by
// side. The sessions hold the cache; it closes when the last of them ends.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "tavo_base/app_error.hpp"
#include "tavo_engine/catalog_cache.hpp"

namespace tavo_app_lib::catalog {

class CatalogStores {
 public:
  struct Opened {
    std::shared_ptr<tavo_engine::CatalogCache> cache;
    // The file was created by this opening or holds no cursor yet.
    bool needs_full_sync = false;
  };

  // The cache already open on `path`, or the store opened on it now.
  std::expected<Opened, tavo_core::AppError> open(const std::filesystem::path& path);

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, std::weak_ptr<tavo_engine::CatalogCache>> open_;
};

}  // namespace tavo_app_lib::catalog
