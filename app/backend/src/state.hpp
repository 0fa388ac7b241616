#pragma once
// What every command can reach: the host (the application handle), the
// managed state, and the worker pool. Private to the back end.

#include <memory>

#include "catalog/catalog.hpp"
#include "catalog/catalog_stores.hpp"
#include "categories/categories.hpp"
#include "command_table.hpp"
#include "journal/journal_state.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/folder_lock.hpp"
#include "tavo_base/task_pool.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib {

struct State {
  State(tavo_base::FolderLock instance, std::shared_ptr<Host> host, tavo_store::journal::Journal journal)
      : instance(std::move(instance)), host(std::move(host)), journal(std::move(journal)) {}

  // This process's hold on the data folder: no other instance reads or
  // rewrites its files (profiles.json, the journal, the caches) meanwhile.
  tavo_base::FolderLock instance;
  std::shared_ptr<Host> host;
  catalog::Current current;
  catalog::CatalogStores catalog_stores;
  bulk::JournalState journal;
  // Client-key stamps of category edits, never repeated in the process.
  categories::EditStamps category_stamps;
  CommandTable commands;
  // The background update check; ~Backend stops it first.
  updates::PeriodicCheck update_check;
  // Last, so that it is destroyed first: running commands finish while the
  // state they use is still alive.
  tavo_base::TaskPool pool;
};

}  // namespace tavo_app_lib
