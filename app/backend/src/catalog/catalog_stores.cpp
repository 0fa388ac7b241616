#include "catalog/catalog_stores.hpp"

#include <utility>

#include "tavo_store/store.hpp"

namespace tavo_app_lib::catalog {

std::expected<CatalogStores::Opened, tavo_core::AppError> CatalogStores::open(const std::filesystem::path& path) {
  // Held while the file is opened, so that two openings of one profile
  // cannot each open their own store.
  std::lock_guard lock(mutex_);
  std::erase_if(open_, [](const auto& entry) { return entry.second.expired(); });
  const std::filesystem::path key = path.lexically_normal();
  if (auto shared = open_[key].lock()) {
    auto cursor = shared->with([](tavo_store::Store& store) { return store.state("cursor"); });
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    return Opened{std::move(shared), !cursor->has_value()};
  }
  auto opened = tavo_store::Store::open(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto cache = std::make_shared<tavo_engine::CatalogCache>(std::move(opened->store));
  open_[key] = cache;
  return Opened{std::move(cache), opened->needs_full_sync};
}

}  // namespace tavo_app_lib::catalog
