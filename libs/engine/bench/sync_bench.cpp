// A full catalog synchronisation at the size of large shops (100,000 and
// 300,000 generated products): the fake shop in its own process, the
// webservice connector over loopback, a real cache file (rebuild and swap).
// Beside it, in the same run:
//   - the strict floor: the same rows, rendered beforehand, inserted into
//     bare tables with no index, then every index and the full-text index
//     built once (what writing the cache cannot go below);
//   - the reads alone: raw GETs of the same pages (the shop serving them)
//     and the connector reading them (GET and decoding), which a sync that
//     reads ahead hides behind its writes;
//   - the bound of reading ahead: the longer of the raw GETs and the bare
//     insert, then the indexes built once, since no index can be finished
//     before the shop has served the last page;
//   - the bound of this sync's design, which indexes the words on a thread
//     of their own while it reads and writes the rows: the longest of the
//     raw GETs, the bare insert and the full-text index alone, then the
//     other indexes and the synced commit, which cannot start before the
//     last page is in. When the shop's serving alone is most of the strict
//     floor, this bound is above it;
//   - the peak resident memory of this process through its first sync (the
//     shop's memory is its own process's).
// Medians of interleaved runs; the sync's ratio is to the strict floor.
// Run by hand in a release build; each size runs in a process of its own;
// an argument runs that size alone ("100000").

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bare_catalog.hpp"
#include "bench_stats.hpp"
#include "page_reads.hpp"
#include "shop_process.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_conn_webservice/webservice_connector.hpp"
#include "tavo_engine/catalog_cache.hpp"
#include "tavo_engine/sync.hpp"
#include "tavo_store/store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavo_connector::ProductRow;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using tavo_base::bench::median;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "sync bench: %s\n", why.c_str());
  std::exit(1);
}

using tavo_engine::bench::ShopProcess;

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void run_size(const fs::path& dir, std::uint64_t count) {
  const auto started = Clock::now();
  ShopProcess shop(std::to_string(count));
  std::printf("\n%llu products (the fake shop ready in its own process in %.2f s)\n",
              static_cast<unsigned long long>(count), seconds_since(started));

  auto connector = tavo_conn_webservice::WebserviceConnector::create({shop.url(), shop.key(), false});
  if (!connector) fail(connector.error().display());
  (*connector)->uses_bridge();  // the one index read, outside the timings

  auto opened = tavo_store::Store::open(dir / ("shop-" + std::to_string(count) + ".db"));
  if (!opened) fail(opened.error().display());
  tavo_engine::CatalogCache cache(std::move(opened->store));
  const tavo_base::SystemClock clock;
  std::uint64_t synced = 0;
  auto sync = [&] {
    const auto start = Clock::now();
    auto report = tavo_engine::sync_products(**connector, cache, {}, true, false, clock);
    if (!report) fail(report.error().display());
    synced = report->upserted;
    return seconds_since(start);
  };
  const double first_sync = sync();
  const double rss = peak_rss_mib();

  // The rows and the page addresses for the floors, read once.
  tavo_conn_webservice::bench::PageRead read;
  auto read_pages = [&] {
    read = {};  // the last read's rows freed outside the timing
    const auto start = Clock::now();
    auto pages = tavo_conn_webservice::bench::read_product_pages(**connector, tavo_engine::kProductPageSize);
    if (!pages) fail(pages.error().display());
    read = std::move(*pages);
    return seconds_since(start);
  };
  read_pages();
  const std::vector<ProductRow> rows = read.rows();
  const std::vector<std::string> urls = read.urls;

  auto client = tavo_connector::HttpClient::create();
  if (!client) fail(client.error());
  std::size_t bytes = 0;
  auto raw_gets = [&] {
    const auto start = Clock::now();
    auto received = tavo_conn_webservice::bench::raw_gets(*client, urls, shop.key());
    if (!received) fail("raw GET failed: " + received.error());
    bytes = *received;
    return seconds_since(start);
  };

  const int rounds = count > 150'000 ? 3 : 5;
  std::vector<double> sync_s{first_sync};
  std::vector<double> insert_s;
  std::vector<double> read_s;
  std::vector<double> raw_s;
  std::vector<double> overlap_s;
  std::vector<double> design_s;
  std::vector<double> bare_insert_s;
  std::vector<double> bare_index_s;
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) sync_s.push_back(sync());
    const auto bare = tavo_store::bench::bare_rebuild(dir, rows, tavo_engine::kProductPageSize);
    insert_s.push_back(bare.total_ms() / 1000.0);
    bare_insert_s.push_back(bare.insert_ms / 1000.0);
    bare_index_s.push_back(bare.index_ms / 1000.0);
    read_s.push_back(read_pages());
    raw_s.push_back(raw_gets());
    // However well it reads ahead, a sync cannot build its indexes before
    // the shop has served the last page.
    overlap_s.push_back((std::max(raw_s.back() * 1000.0, bare.insert_ms) + bare.index_ms) / 1000.0);
    design_s.push_back(
        (std::max({raw_s.back() * 1000.0, bare.insert_ms, bare.words_ms}) + bare.index_ms - bare.words_ms) / 1000.0);
  }
  const double sync_m = median(sync_s);
  const double insert_m = median(insert_s);
  const double read_m = median(read_s);
  const double raw_m = median(raw_s);
  const double overlap_m = median(overlap_s);
  std::printf("  %zu pages, %.1f MB of JSON; medians of %d runs\n", urls.size(), static_cast<double>(bytes) / 1e6,
              rounds);
  std::printf("  full sync (read ahead, rebuild, swap)             %7.3f s   %7.0f products/s\n", sync_m,
              static_cast<double>(synced) / sync_m);
  std::printf("  strict floor: bare insert, indexes built once     %7.3f s   ratio %.2f\n", insert_m,
              sync_m / insert_m);
  std::printf("    of which the rows into bare tables              %7.3f s\n", median(bare_insert_s));
  std::printf("    of which the indexes built once, synced commit  %7.3f s\n", median(bare_index_s));
  std::printf("  reads alone: raw GETs of the pages                %7.3f s   %.2f of the strict floor\n", raw_m,
              raw_m / insert_m);
  std::printf("  reads alone: connector (GET and decoding)         %7.3f s\n", read_m);
  std::printf("  reads and strict floor one after the other        %7.3f s   ratio %.2f\n", read_m + insert_m,
              sync_m / (read_m + insert_m));
  std::printf("  raw GETs beside bare insert, then indexes once    %7.3f s   ratio %.2f\n", overlap_m,
              sync_m / overlap_m);
  std::printf("  raw GETs, inserts, words side by side, then rest  %7.3f s   ratio %.2f (%.2f of the strict floor)\n",
              median(design_s), sync_m / median(design_s), median(design_s) / insert_m);
  std::printf("  peak resident memory through the first sync       %7.1f MiB\n", rss);
  std::fflush(stdout);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    // One process per size, so that each peak of memory is its own.
    for (const char* size : {"100000", "300000"}) {
      pid_t child = 0;
      char* args[] = {argv[0], const_cast<char*>(size), nullptr};
      if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
      int status = 0;
      ::waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "tavo-sync-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  std::printf("full catalog synchronisation beside its floors, measured in the same run\n");
  run_size(dir, std::strtoull(argv[1], nullptr, 10));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sync bench: %s\n", failure.what());
    return 1;
  }
}
