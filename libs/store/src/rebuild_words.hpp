#pragma once
// The full-text index of a rebuild, written on a thread of its own into a
// scratch file beside the new cache while the rows go on loading. Tokenizing
// the words costs about as much as inserting the rows themselves; on its own
// connection it no longer holds up the rows' writer, and finish() only copies
// the finished index's tables into the new file.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tavo_store/sqlite.hpp"
#include "tavo_store/store.hpp"

namespace tavo_store::detail {

// The texts of a row the full-text index holds, as the products table
// stores them.
struct WordRow {
  std::uint64_t id = 0;
  std::string name;
  std::string reference;
  std::string ean13;
};

class RebuildWords {
 public:
  // A fresh scratch file at `path` (a leftover is discarded first) holding
  // the cache's full-text table, and the thread that fills it.
  static StoreResult<std::unique_ptr<RebuildWords>> start(std::filesystem::path path);

  // Stops the thread, dropping what still waits, and deletes the scratch
  // file.
  ~RebuildWords();
  RebuildWords(const RebuildWords&) = delete;
  RebuildWords& operator=(const RebuildWords&) = delete;

  // Keeps the rows' texts until the next hand_over().
  void stage(std::span<const ProductRow> rows);
  // Passes the rows staged so far to the thread; returns at once.
  void hand_over();

  // Hands over what is staged, then waits until the thread has written it
  // all and closed the scratch file; the thread's first failure, if any.
  StoreResult<void> complete();

  // The completed index into the new file: attach() before the caller's
  // last transaction (ATTACH cannot run inside one), copy_into() inside it,
  // over the new file's still empty full-text index, detach() after it.
  StoreResult<void> attach(sqlite::Database& db) const;
  static StoreResult<void> copy_into(sqlite::Database& db);
  static StoreResult<void> detach(sqlite::Database& db);

 private:
  RebuildWords(std::filesystem::path path, sqlite::Database db);

  void write_all();
  StoreResult<void> write_batches(sqlite::Database& db);
  // The next batch to write, or none once the input is closed and drained
  // or the writer is stopped.
  std::optional<std::vector<WordRow>> next_batch();

  const std::filesystem::path path_;
  std::optional<sqlite::Database> db_;  // the thread's alone once it runs
  std::vector<WordRow> staged_;         // the caller's side

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<WordRow>> waiting_;
  bool closed_ = false;    // no more batches will come
  bool stopping_ = false;  // drop everything and end
  bool done_ = false;
  StoreResult<void> result_;
  std::thread thread_;  // last: started once the rest is in place
};

}  // namespace tavo_store::detail
