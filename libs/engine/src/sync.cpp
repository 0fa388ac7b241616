#include "tavo_engine/sync.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "page_reader.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/flag_guard.hpp"
#include "tavo_base/parse_unsigned.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_engine/catalog_cache.hpp"
#include "tavo_store/store.hpp"

namespace tavo_engine {

namespace {

// A by-id answer names only products of the chunk asked about, found or
// missing; any other would move the cache past a change it never read.
bool only_asked(std::span<const std::uint64_t> chunk, const tavo_connector::ProductPage& page) {
  const std::set<std::uint64_t> asked(chunk.begin(), chunk.end());
  const auto outside = [&](std::uint64_t id) { return !asked.contains(id); };
  if (std::any_of(page.items.begin(), page.items.end(), [&](const auto& row) { return outside(row.id); })) return false;
  return !page.missing_ids || std::none_of(page.missing_ids->begin(), page.missing_ids->end(), outside);
}

using tavo_connector::ChangeOp;
using tavo_connector::ChangesPage;
using tavo_connector::ProductPage;
using tavo_connector::ProductRow;
using tavo_store::Store;

void report(const ProgressCallback& progress, SyncMode mode, std::uint64_t done, std::uint64_t total) {
  if (progress) progress(Progress{mode, done, std::max(total, done)});
}

// The stored cursor: anything but an unsigned decimal (a sign, a letter, an
// overflow, nothing) reads the feed from its start.
std::uint64_t parse_cursor(const std::optional<std::string>& text) {
  return text ? tavo_base::parse_unsigned(*text).value_or(0) : 0;
}

// What the feed asked for, product by product, once its pages are read.
struct FeedScan {
  std::uint64_t cursor = 0;
  std::map<std::uint64_t, bool> touched;  // id -> deleted; ascending ids
  bool resync = false;
};

SyncResult<FeedScan> read_feed(tavo_connector::ShopConnector& shop, CatalogCache& cache, std::uint64_t cursor) {
  FeedScan scan;
  scan.cursor = cursor;
  for (;;) {
    auto page = shop.changes(scan.cursor, kChangesPageSize);
    if (!page) return std::unexpected(std::move(page.error()));
    if (page->resync) {
      scan.resync = true;
      return scan;
    }
    for (const auto& change : page->changes) {
      if (change.entity == "product") {
        scan.touched[change.entity_id] = change.op == ChangeOp::Delete;
      } else if (change.entity == "category") {
        // A changed or deleted category alike: its products' rows carry its
        // name, so they are read again (a deletion seen in the feed stays).
        auto ids = cache.with([&](Store& store) { return store.ids_in_category(change.entity_id); });
        if (!ids) return std::unexpected(std::move(ids.error()));
        for (const auto id : *ids) scan.touched.try_emplace(id, false);
      }
    }
    const std::uint64_t before = scan.cursor;
    scan.cursor = std::max(scan.cursor, page->next_cursor);
    if (!page->has_more) return scan;
    if (scan.cursor == before) return std::unexpected(paging_stalled("tavo_changes"));
  }
}

}  // namespace

AppError paging_stalled(std::string_view resource) {
  return AppError::server(std::string(resource) + " : la pagination n'avance pas");
}

AppError incoherent_answer(std::string_view resource) {
  return AppError::server(std::string(resource) + " : réponse incohérente du module");
}

std::string now_epoch(const tavo_base::Clock& clock) { return std::to_string(clock.unix_seconds()); }

SyncResult<SyncReport> full(tavo_connector::ShopConnector& shop, CatalogCache& cache, std::uint64_t cursor,
                            std::uint64_t expected_products, const ProgressCallback& progress,
                            const tavo_base::Clock& clock) {
  auto claimed = tavo_base::FlagGuard::try_start(cache.rebuilding, std::string(kSyncRunning));
  if (!claimed) return std::unexpected(std::move(claimed.error()));
  auto rebuild = cache.with([](Store& store) { return store.begin_rebuild(); });
  if (!rebuild) return std::unexpected(std::move(rebuild.error()));

  auto categories = shop.categories();
  if (!categories) return std::unexpected(std::move(categories.error()));
  // The next page is read while the current one is written; whatever stops
  // the run stops the reading too.
  PageReader<ProductPage> pages(
      "tavo_products", "lecture des produits",
      [&shop](std::uint64_t after) {
        auto page = shop.products_page(after, kProductPageSize);
        // A page longer than asked is not what was asked for (and no bound on
        // what a broken module may send): refused whole.
        if (page && page->items.size() > kProductPageSize) {
          return tavo_connector::ShopResult<ProductPage>(std::unexpected(incoherent_answer("tavo_products")));
        }
        return page;
      },
      kPagesReadAhead);
  if (auto written = rebuild->insert_categories(*categories); !written) return std::unexpected(written.error());

  std::uint64_t done = 0;
  std::size_t without_words = 0;
  for (;;) {
    auto next = pages.next();
    if (!next) return std::unexpected(std::move(next.error()));
    const std::optional<ProductPage>& page = *next;
    if (!page) break;
    if (auto written = rebuild->insert_page(page->items); !written) return std::unexpected(written.error());
    without_words += page->items.size();
    // The words are indexed on a thread of the rebuild's own while the next
    // pages are read and written; what it has not been given yet, finish()
    // waits for after the last page.
    if (without_words >= kWordsBatchRows) {
      if (auto indexed = rebuild->index_words(); !indexed) return std::unexpected(indexed.error());
      without_words = 0;
    }
    done += page->items.size();
    report(progress, SyncMode::Full, done, expected_products);
  }

  // The end time, so that "full_sync_at" says when the copy was complete.
  const std::string finished_at = now_epoch(clock);
  auto swapped = cache.with([&](Store& store) { return std::move(*rebuild).finish(store, cursor, finished_at); });
  if (!swapped) return std::unexpected(std::move(swapped.error()));

  SyncReport out;
  out.mode = SyncMode::Full;
  out.upserted = done;
  return out;
}

SyncResult<std::variant<SyncReport, ResyncNeeded>> delta(tavo_connector::ShopConnector& shop, CatalogCache& cache,
                                                         const ProgressCallback& progress) {
  auto stored = cache.with([](Store& store) { return store.state("cursor"); });
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::uint64_t start = parse_cursor(*stored);

  // Categories are read first and always in full (the feed's category
  // entries only say which products to read again), but written only once
  // the whole run has been read, so that a failed run leaves nothing behind.
  auto categories = shop.categories();
  if (!categories) return std::unexpected(std::move(categories.error()));

  auto scan = read_feed(shop, cache, start);
  if (!scan) return std::unexpected(std::move(scan.error()));
  if (scan->resync) return ResyncNeeded{};

  std::vector<std::uint64_t> deleted;
  std::vector<std::uint64_t> reread;
  for (const auto& [id, is_deleted] : scan->touched) (is_deleted ? deleted : reread).push_back(id);

  std::vector<ProductRow> rows;
  rows.reserve(reread.size());
  for (std::size_t first = 0; first < reread.size(); first += kReReadChunk) {
    const std::span<const std::uint64_t> chunk(reread.data() + first, std::min(kReReadChunk, reread.size() - first));
    auto page = shop.products_by_ids(chunk);
    if (!page) return std::unexpected(std::move(page.error()));
    if (!only_asked(chunk, *page)) return std::unexpected(incoherent_answer("tavo_products"));
    std::move(page->items.begin(), page->items.end(), std::back_inserter(rows));
    if (const auto& missing = page->missing_ids) deleted.insert(deleted.end(), missing->begin(), missing->end());
    report(progress, SyncMode::Delta, rows.size(), reread.size());
  }

  auto applied = cache.with([&](Store& store) -> SyncResult<void> {
    if (auto replaced = store.replace_categories(*categories); !replaced) return replaced;
    return store.apply_delta(rows, deleted, scan->cursor);
  });
  if (!applied) return std::unexpected(applied.error());

  SyncReport out;
  out.mode = SyncMode::Delta;
  out.upserted = rows.size();
  out.deleted = deleted.size();
  return out;
}

SyncResult<SyncReport> sync_products(tavo_connector::ShopConnector& shop, CatalogCache& cache,
                                     const ProgressCallback& progress, bool full_requested, bool needs_full_sync,
                                     const tavo_base::Clock& clock) {
  auto meta = shop.meta();
  if (!meta) return std::unexpected(std::move(meta.error()));
  if (auto compatible = meta->compatibility(); !compatible) return std::unexpected(compatible.error());
  const std::uint64_t shop_count = meta->product_count();

  std::optional<std::string_view> reason;
  SyncReport out;
  if (full_requested) {
    reason = kReasonAsked;
  } else if (needs_full_sync) {
    reason = kReasonNewCache;
  } else {
    auto incremental = delta(shop, cache, progress);
    if (!incremental) return std::unexpected(std::move(incremental.error()));
    if (std::holds_alternative<ResyncNeeded>(*incremental)) {
      reason = kReasonFeedPurged;
    } else {
      out = std::get<SyncReport>(std::move(*incremental));
    }
  }
  if (reason) {
    auto rebuilt = full(shop, cache, meta->change_cursor, shop_count, progress, clock);
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    out = std::move(*rebuilt);
    out.full_reason = std::string(*reason);
  }

  auto total = cache.with([&](Store& store) -> SyncResult<std::uint64_t> {
    if (auto stamped = store.set_state("last_sync_at", now_epoch(clock)); !stamped) {
      return std::unexpected(stamped.error());
    }
    return store.count();
  });
  if (!total) return std::unexpected(std::move(total.error()));
  out.total_local = *total;
  if (*total != shop_count) out.mismatch = std::pair{shop_count, *total};
  return out;
}

}  // namespace tavo_engine
