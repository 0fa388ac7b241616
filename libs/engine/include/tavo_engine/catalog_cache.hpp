#pragma once
// The catalog cache of one profile as the commands reach it: the store under
// its lock. One process keeps one per cache file, shared by every session
// opened on that profile, so the swap that ends a full rebuild reaches all of
// them at once.

#include <atomic>

#include "tavo_base/guarded.hpp"
#include "tavo_store/store.hpp"

namespace tavo_engine {

class CatalogCache : public tavo_base::Guarded<tavo_store::Store> {
 public:
  using Guarded::Guarded;

  // Set for the whole of a full rebuild: a second one would write the same
  // ".new" file under the first.
  std::atomic<bool> rebuilding{false};
};

}  // namespace tavo_engine
