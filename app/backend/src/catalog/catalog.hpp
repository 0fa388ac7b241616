#pragma once
// The open shop: one `Session` at a time, held by the `Current` slot.
//
// Commands take a shared reference to the session when they start and keep
// it for their whole run, so opening another shop never pulls a session from
// under a running command.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bulk/pending.hpp"
#include "profiles/profiles.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/flag_guard.hpp"
#include "tavo_base/guarded.hpp"
#include "tavo_base/once_cell.hpp"
#include "tavo_engine/catalog_cache.hpp"

namespace tavo_connector {
class ShopConnector;
class HttpClient;
}  // namespace tavo_connector
namespace tavo_import {
class Table;
}
namespace tavo_store {
class Store;
namespace sales {
class SalesStore;
}
}  // namespace tavo_store

namespace tavo_app_lib::import {
// The file an import works on, as "import_open" read it.
struct OpenFile {
  std::string name;
  std::shared_ptr<const tavo_import::Table> table;
};
// The shop's combinations and attribute groups, for the file's previews.
struct ShopCombinations;
}  // namespace tavo_app_lib::import

namespace tavo_app_lib::catalog {

// A store shared by the commands of one session, reached under its lock.
template <class T>
using SharedStore = std::shared_ptr<tavo_base::Guarded<T>>;

struct Session {
  // Whether the shop offers the sales copy (its module reports
  // "sales.changes"); asked once per session, a failed request counting as
  // no for the rest of it.
  bool sales_supported();
  // Supported, and a first sales synchronisation has stored its "cursor"
  // (a cache read error counts as not ready).
  bool sales_ready();

  profiles::StoredProfile shop_profile;
  std::shared_ptr<tavo_connector::ShopConnector> shop_connector;
  // Shared with every other session of the same profile (CatalogStores).
  std::shared_ptr<tavo_engine::CatalogCache> catalog_store;
  SharedStore<tavo_store::sales::SalesStore> sales_store;
  std::filesystem::path thumbs_dir;
  // Product images: 15 s per request, the profile's TLS setting.
  std::shared_ptr<const tavo_connector::HttpClient> image_client;
  // The shop's image type name, asked of the shop once per session.
  tavo_base::OnceCell<std::string> image_type;
  std::optional<std::pair<std::string, std::string>> http_auth;
  bulk::PendingSlot pending_plan;
  // The open import file, replaced by each "import_open".
  tavo_base::Guarded<std::optional<import::OpenFile>> open_import;
  // Loaded by the first preview of the open file that needs them, emptied
  // by "import_open": shop changes made since are not seen by its previews.
  tavo_base::Guarded<std::shared_ptr<const import::ShopCombinations>> import_combinations;
  // Whether the shop offers sales data, asked once per session.
  tavo_base::OnceCell<bool> sales_support_cache;

  // Five flags guard the long operations of one session: a second run of
  // the same kind is refused at once (see FlagGuard).
  std::atomic<bool> needs_full_sync{false};
  std::atomic<bool> syncing{false};
  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> busy{false};
  std::atomic<bool> sales_syncing{false};
};

// The open-shop slot. Its lock is held only to copy or swap the reference.
class Current {
 public:
  std::shared_ptr<Session> get() const;
  void replace(std::shared_ptr<Session> session);

  // Bulk applies running on any session, those of replaced sessions
  // included: installing an update waits for every one of them.
  class ApplyMark {
   public:
    explicit ApplyMark(std::atomic<int>& count) : count_(&count) { count_->fetch_add(1); }
    ApplyMark(ApplyMark&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    ApplyMark& operator=(ApplyMark&&) = delete;
    ~ApplyMark() {
      if (count_) count_->fetch_sub(1);
    }

   private:
    std::atomic<int>* count_;
  };
  ApplyMark mark_apply() const { return ApplyMark(applies_running_); }
  bool any_apply_running() const { return applies_running_.load() > 0; }

  // The id a preview gives its plan: the preview's formula, unless that id
  // was issued before in this process, by any session.
  std::uint64_t issue_plan_id(std::uint64_t formula_id) const { return plan_ids_.issue(formula_id); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Session> session_;
  mutable std::atomic<int> applies_running_{0};
  mutable bulk::PlanIdRegister plan_ids_;
};

// The open session, or Validation "aucune boutique ouverte".
std::expected<std::shared_ptr<Session>, tavo_core::AppError> session(const Current& current);

// Holds one of a session's flags for the length of an operation.
using FlagGuard = tavo_base::FlagGuard;

}  // namespace tavo_app_lib::catalog
