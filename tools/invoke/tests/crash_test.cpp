// The headless driver killed (SIGKILL) at random moments of a full catalog
// synchronisation, of a bulk apply and of the journal's migration, against
// the fake shop program over loopback. After each kill the driver starts
// again on the same folders and must find: the catalog cache whole, with the
// old or the new content; no action left "running"; no "ok" line that the
// shop does not hold; no temporary file left by an interrupted write.
//
// TAVO_CRASH_KILLS sets the number of kills per scenario (20 by default),
// TAVO_CRASH_SEED the seed of the random moments (printed on failure).

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/testing/temp_dir.hpp"
#include "tavo_store/journal.hpp"
#include "tavo_store/sqlite.hpp"

namespace tavo_invoke::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kAnswerTimeout = std::chrono::seconds(60);
constexpr const char* kProfile = "crash";

unsigned env_number(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// The fake shop program, its control API and its module reads.
class ShopProgram {
 public:
  explicit ShopProgram(const std::string& seed)
      : process_({TAVO_FAKESHOP_PROGRAM, "--listen", "127.0.0.1:0", "--seed", seed}) {
    const auto ready = process_.read_line(Clock::now() + std::chrono::seconds(30));
    if (!ready) throw std::runtime_error("the fake shop did not start");
    const json info = json::parse(*ready);
    url_ = info.at("url");
    key_ = info.at("webserviceKey");
    client_ = std::make_unique<httplib::Client>(url_);
    client_->set_read_timeout(30);
  }

  const std::string& url() const { return url_; }
  const std::string& key() const { return key_; }

  json control(const std::string& route, const json& body) {
    auto answer = client_->Post("/__ctl" + route, body.dump(), "application/json");
    if (!answer || answer->status != 200) throw std::runtime_error("control " + route + " refused");
    return json::parse(answer->body);
  }

  // The body of a module read ("tavo_texts?ids=1,2"), as the shop answers now.
  std::string module_read(const std::string& resource) {
    auto answer = client_->Get("/api/" + resource, {httplib::make_basic_authentication_header(key_, "")});
    if (!answer || answer->status != 200) throw std::runtime_error("the shop does not answer " + resource);
    return answer->body;
  }

  // Every product's stock as the shop holds it now.
  std::map<std::uint64_t, std::int64_t> stock() {
    std::map<std::uint64_t, std::int64_t> out;
    std::uint64_t after = 0;
    for (;;) {
      auto answer = client_->Get("/api/tavo_products?after_id=" + std::to_string(after) + "&limit=1000",
                                 {httplib::make_basic_authentication_header(key_, "")});
      if (!answer || answer->status != 200) throw std::runtime_error("the shop does not list its products");
      const json page = json::parse(answer->body);
      for (const auto& item : page.at("items")) out[item.at("id")] = item.at("quantity");
      if (!page.at("hasMore").get<bool>()) return out;
      after = page.at("nextAfterId");
    }
  }

 private:
  ChildProcess process_;
  std::string url_;
  std::string key_;
  std::unique_ptr<httplib::Client> client_;
};

// The sanitizer options of the driver: those of the test, without the leak
// check at exit. Worker threads of the driver may still be ending when it
// exits, and the per-thread state a TLS library frees as a thread ends then
// shows as a leak now and then; leaks are the in-process tests' business.
std::string driver_sanitizer_options() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr ? inherited : "";
  return options + (options.empty() ? "" : ":") + "detect_leaks=0";
}

// tavo-invoke on the scenario's folders, secrets in memory.
class Driver {
 public:
  explicit Driver(const fs::path& root)
      : process_({TAVO_INVOKE_PROGRAM}, {{"HOME", (root / "home").string()},
                                         {"XDG_DATA_HOME", (root / "data").string()},
                                         {"XDG_CONFIG_HOME", (root / "config").string()},
                                         {"XDG_CACHE_HOME", (root / "cache").string()},
                                         {"TAVO_SECRETS", "memory"},
                                         {"ASAN_OPTIONS", driver_sanitizer_options()}}) {}

  void send(const std::string& command, const json& args) {
    if (!process_.write_line(json{{"cmd", command}, {"args", args}}.dump())) {
      throw std::runtime_error("the driver stopped reading");
    }
  }

  // The answer to the command sent last; events met on the way are kept.
  json answer() {
    const auto deadline = Clock::now() + kAnswerTimeout;
    for (;;) {
      const auto line = process_.read_line(deadline);
      if (!line) throw std::runtime_error("no answer from the driver");
      json parsed = json::parse(*line);
      if (parsed.contains("event")) {
        events_.push_back(std::move(parsed));
        continue;
      }
      return parsed;
    }
  }

  // Sends a command and returns its result; a refusal throws.
  json call(const std::string& command, const json& args = json::object()) {
    send(command, args);
    json reply = answer();
    if (!reply.contains("ok")) throw std::runtime_error(command + " refused: " + reply.dump());
    return reply.at("ok");
  }

  // Waits for the n-th event of that name since the driver started.
  bool wait_event(const std::string& name, std::size_t n, Clock::time_point deadline) {
    for (;;) {
      std::size_t seen = 0;
      for (const auto& event : events_) {
        if (event.at("event") == name) ++seen;
      }
      if (seen >= n) return true;
      const auto line = process_.read_line(deadline);
      if (!line) return false;
      json parsed = json::parse(*line);
      if (!parsed.contains("event")) return false;  // the command ended first
      events_.push_back(std::move(parsed));
    }
  }

  // Sends the scenario's profile (secrets live in memory only, so every
  // start gives the key again) and its opening, without waiting.
  void send_open(ShopProgram& shop) {
    const json input = {{"id", kProfile},       {"kind", "webservice"}, {"name", "Crash"},       {"url", shop.url()},
                        {"secret", shop.key()}, {"station", "Poste"},   {"devInsecureTls", true}};
    send("save_profile", {{"input", input}});
    send("catalog_open", {{"profileId", kProfile}});
  }

  // Saves the profile and opens it; returns the open answer.
  json open(ShopProgram& shop) {
    send_open(shop);
    for (const char* command : {"save_profile", "catalog_open"}) {
      json reply = answer();
      if (!reply.contains("ok")) throw std::runtime_error(std::string(command) + " refused: " + reply.dump());
      if (std::string_view(command) == "catalog_open") return reply.at("ok");
    }
    return {};
  }

  void kill() { process_.kill(); }
  int finish() { return process_.finish(std::chrono::seconds(30)); }

 private:
  ChildProcess process_;
  std::vector<json> events_;
};

// Where a kill lands: after a random time, or just after a progress event
// (the next page or batch, or the swap that follows the last one).
struct KillPoint {
  std::string describe;
  milliseconds delay{0};
  std::optional<std::pair<std::string, std::size_t>> after_event;
};

class CrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  void SetUp() override {
    kills_ = env_number("TAVO_CRASH_KILLS", 20);
    seed_ = env_number("TAVO_CRASH_SEED", 20250611);
    random_.seed(seed_);
  }

  fs::path data_dir() const { return dir_ / "data" / "com.calderwick.vardelle"; }
  fs::path cache_file() const { return data_dir() / "cache" / (std::string(kProfile) + ".db"); }

  milliseconds uniform(milliseconds upper) {
    return milliseconds(std::uniform_int_distribution<long>(0, std::max<long>(upper.count(), 1))(random_));
  }

  KillPoint choose(milliseconds whole_run, const std::string& event, std::size_t events) {
    switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
      case 0: return {"after a random time", uniform(whole_run), std::nullopt};
      case 1: {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, events)(random_);
        return {"after " + event + " " + std::to_string(n), uniform(milliseconds(15)), std::pair{event, n}};
      }
      default: return {"after the last " + event, uniform(milliseconds(40)), std::pair{event, events}};
    }
  }

  // Kills the driver at `point`, counted from now (at once after the wait
  // when the command ends before the event comes).
  static void kill_at(Driver& driver, const KillPoint& point) {
    const auto deadline = Clock::now() + kAnswerTimeout;
    if (point.after_event) driver.wait_event(point.after_event->first, point.after_event->second, deadline);
    std::this_thread::sleep_for(point.delay);
    driver.kill();
  }

  // The files of interrupted writes under the scenario's folders (or of
  // writes under way, while a driver runs: a folder that goes meanwhile
  // ends the walk).
  std::vector<fs::path> temporary_files() const {
    std::vector<fs::path> out;
    std::error_code error;
    fs::recursive_directory_iterator entries(dir_.path(), error);
    for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
      const std::string name = entries->path().filename().string();
      if (tavo_base::is_atomic_write_temp_name(name) || name.ends_with(".db.new")) out.push_back(entries->path());
    }
    return out;
  }

  // No file of an interrupted write may remain once the driver has started.
  void expect_no_temporary_file(const std::string& where) const {
    for (const fs::path& path : temporary_files()) ADD_FAILURE() << where << ": " << path;
  }

  // Watches the sales cache from outside until it holds no order, or the
  // deadline.
  static void wait_for_no_order(const fs::path& file, Clock::time_point deadline) {
    namespace sqlite = tavo_store::sqlite;
    auto db = sqlite::Database::open(file, sqlite::OpenFlags::read_only);
    if (!db || !db->set_busy_timeout(milliseconds(20))) return;
    while (Clock::now() < deadline) {
      auto count = db->prepare("SELECT COUNT(*) FROM orders");
      if (count && count->step().value_or(false) && count->column_int64(0).value_or(1) == 0) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // Every kill is tried, so that a run tells how many of them fail.
  void report_failures(const char* scenario, unsigned failures) const {
    std::printf("%s: %u kills, %u failed (seed %u)\n", scenario, kills_, failures, seed_);
    EXPECT_EQ(failures, 0u);
  }

  std::string where(unsigned kill, const KillPoint& point) const {
    return "seed " + std::to_string(seed_) + ", kill " + std::to_string(kill) + " " + point.describe + " (" +
           std::to_string(point.delay.count()) + " ms)";
  }

  // Runs `trial` once per kill and counts the kills after which it found a
  // fault (its text; empty when none), so that a run before a fix and one
  // after it give comparable figures.
  void count_faults(const std::string& scenario, const std::function<std::string(unsigned)>& trial) const {
    unsigned faults = 0;
    std::string first;
    for (unsigned kill = 1; kill <= kills_; ++kill) {
      std::string fault;
      try {
        fault = trial(kill);
      } catch (const std::exception& e) {
        fault = e.what();
      }
      if (fault.empty()) continue;
      ++faults;
      if (first.empty()) first = "kill " + std::to_string(kill) + ": " + fault;
    }
    std::printf("%s: %u of %u kills left a fault (seed %u)\n", scenario.c_str(), faults, kills_, seed_);
    EXPECT_EQ(faults, 0u) << scenario << ", seed " << seed_ << ", first " << first;
  }

  // Opens the shop, synchronises it and gives the ids of its products.
  std::vector<std::uint64_t> synced_ids(ShopProgram& shop, std::uint64_t products) {
    std::vector<std::uint64_t> ids;
    Driver driver(dir_.path());
    driver.open(shop);
    driver.call("catalog_sync", {{"full", true}});
    for (std::uint64_t offset = 0; ids.size() < products; offset += 1000) {
      const json page =
          driver.call("catalog_query", {{"query", {{"sort", "id"}, {"offset", offset}, {"limit", 1000}}}});
      if (page.at("rows").empty()) break;
      for (const auto& row : page.at("rows")) ids.push_back(row.at("id"));
    }
    EXPECT_EQ(driver.finish(), 0);
    return ids;
  }

  // How long a whole apply takes from its preview, on a driver of its own.
  milliseconds timed_apply(ShopProgram& shop, const std::function<void(Driver&)>& send_apply) {
    Driver driver(dir_.path());
    driver.open(shop);
    const auto started = Clock::now();
    send_apply(driver);
    const json reply = driver.answer();
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    EXPECT_EQ(driver.finish(), 0);
    return took;
  }

  // After a kill of an apply: the action it journalled (none when the kill
  // came first) is retried until none of its lines waits, every line of the
  // retry must be "ok", and undoing both must leave the shop as `shop_state`
  // read before the apply. Gives the fault found, empty when none.
  static std::string retry_then_undo(Driver& driver, std::int64_t last_before, const std::string& before,
                                     const std::function<std::string()>& shop_state) {
    const json actions = driver.call("journal_list");
    const json& newest = actions.at(0);
    std::vector<std::int64_t> to_undo;
    if (newest.at("id").get<std::int64_t>() > last_before) {
      const std::int64_t applied = newest.at("id");
      to_undo.push_back(applied);
      driver.send("journal_retry_preview", {{"actionId", applied}, {"force", false}});
      const json retry = driver.answer();
      if (retry.contains("ok")) {
        const json done = driver.call("bulk_apply", {{"planId", retry.at("ok").at("planId")}});
        const std::int64_t again = done.at("actionId");
        to_undo.push_back(again);
        const json lines = driver.call("journal_detail", {{"actionId", again}, {"kind", "retry"}});
        for (const auto& line : lines) {
          if (line.at("status") != "ok") return "a retried line is " + line.dump();
        }
      }
    }
    for (auto it = to_undo.rbegin(); it != to_undo.rend(); ++it) {
      const json undo = driver.call("undo_preview", {{"actionId", *it}});
      const json undone = driver.call("bulk_apply", {{"planId", undo.at("planId")}});
      if (undone.at("report").at("ok") != undo.at("lines")) return "the undo did not apply whole: " + undone.dump();
    }
    if (shop_state() != before)
      return "the shop is not as before the apply after " + std::to_string(to_undo.size()) + " undo(s)";
    return {};
  }

  static std::int64_t newest_action(Driver& driver) {
    const json actions = driver.call("journal_list");
    return actions.empty() ? 0 : actions.at(0).at("id").get<std::int64_t>();
  }

  using SendApply = std::function<void(Driver&, unsigned round)>;

  // Starts the apply of round `kill` on a driver of its own and kills it at
  // `point`. Gives the newest action journalled before it (0 for none).
  std::int64_t kill_an_apply(ShopProgram& shop, const SendApply& send_apply, unsigned kill, const KillPoint& point) {
    Driver driver(dir_.path());
    driver.open(shop);
    const std::int64_t last_before = newest_action(driver);
    send_apply(driver, kill);
    kill_at(driver, point);
    return last_before;
  }

  // Ends a trial's driver: its failure is a fault too, and a fault says
  // which kill left it.
  std::string end_trial(Driver& driver, std::string fault, unsigned kill, const KillPoint& point) const {
    if (driver.finish() != 0 && fault.empty()) fault = "the driver failed";
    return fault.empty() ? fault : where(kill, point) + ": " + fault;
  }

  // An apply killed at random moments, each kill followed by a driver that
  // retries the action and undoes it (`retry_then_undo`), the shop as
  // `shop_state` tells it then equal to what it was before the apply.
  void kill_retry_and_undo(const std::string& scenario, ShopProgram& shop, std::size_t batches,
                           const SendApply& send_apply, const std::function<std::string()>& shop_state) {
    const milliseconds whole_run = timed_apply(shop, [&](Driver& driver) { send_apply(driver, 0); });
    count_faults(scenario, [&](unsigned kill) {
      const KillPoint point = choose(whole_run, "bulk-progress", batches);
      const std::string before = shop_state();
      const std::int64_t last_before = kill_an_apply(shop, send_apply, kill, point);
      Driver driver(dir_.path());
      driver.open(shop);
      return end_trial(driver, retry_then_undo(driver, last_before, before, shop_state), kill, point);
    });
  }

  tavo_base::testing::TempDir dir_;
  unsigned kills_ = 20;
  unsigned seed_ = 0;
  std::mt19937 random_;
};

// --- full synchronisation ---------------------------------------------------

TEST_F(CrashTest, KilledFullSyncLeavesTheOldOrTheNewCache) {
  constexpr std::uint64_t kProducts = 1200;
  constexpr std::size_t kPages = 2;  // of 1000 products
  ShopProgram shop(std::to_string(kProducts));
  std::uint64_t marked = 0;  // the product whose price tells old from new
  std::string cached_price;
  // The whole road from the driver's start: a kill may land in the saving
  // of the profile, the opening, a page, or the swap.
  milliseconds whole_run{0};
  {
    const auto started = Clock::now();
    Driver driver(dir_.path());
    driver.open(shop);
    driver.call("catalog_sync", {{"full", true}});
    whole_run = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    const json first = driver.call("catalog_query", {{"query", {{"sort", "id"}, {"offset", 0}, {"limit", 1}}}});
    marked = first.at("rows").at(0).at("id");
    cached_price = first.at("rows").at(0).at("price");
    ASSERT_EQ(driver.finish(), 0);
  }

  for (unsigned kill = 1; kill <= kills_; ++kill) {
    const KillPoint point = choose(whole_run, "sync-progress", kPages);
    const std::string new_price = std::to_string(100 + kill) + ".000000";
    shop.control("/edit", {{"entity", "product"}, {"id", marked}, {"set", {{"price", new_price}}}});
    {
      Driver driver(dir_.path());
      driver.send_open(shop);
      driver.send("catalog_sync", {{"full", true}});
      kill_at(driver, point);
    }
    SCOPED_TRACE(where(kill, point));
    Driver driver(dir_.path());
    const json opened = driver.open(shop);
    EXPECT_EQ(opened.at("count"), kProducts);
    EXPECT_FALSE(opened.at("needsFullSync").get<bool>());
    const json first = driver.call("catalog_query", {{"query", {{"sort", "id"}, {"offset", 0}, {"limit", 1}}}});
    const std::string price = first.at("rows").at(0).at("price");
    EXPECT_TRUE(price == cached_price || price == new_price)
        << price << " is neither " << cached_price << " nor " << new_price;
    cached_price = price;
    expect_no_temporary_file("after the restart");
    EXPECT_EQ(driver.finish(), 0);
    if (HasFailure()) return;
  }
}

// --- full sales synchronisation ---------------------------------------------

TEST_F(CrashTest, KilledFullSalesSyncIsRebuiltByTheNextSync) {
  constexpr std::uint64_t kOrders = 1000;
  constexpr std::uint64_t kCustomers = 500;
  constexpr std::size_t kPages = 2;  // of 1000 records
  ShopProgram shop(std::to_string(kOrders * 2));
  const fs::path sales_file = data_dir() / "cache" / (std::string(kProfile) + "-sales.db");
  milliseconds whole_sync{0};
  milliseconds until_first_page{0};
  {
    Driver driver(dir_.path());
    driver.open(shop);
    const json first = driver.call("sales_sync", {{"full", true}});
    ASSERT_EQ(first.at("orders"), kOrders);
    ASSERT_EQ(first.at("customers"), kCustomers);
    ASSERT_EQ(driver.finish(), 0);
  }
  {
    // Again from a full cache, as every killed run below starts.
    Driver driver(dir_.path());
    driver.open(shop);
    const auto started = Clock::now();
    driver.send("sales_sync", {{"full", true}});
    ASSERT_TRUE(driver.wait_event("sales-progress", 1, Clock::now() + kAnswerTimeout));
    until_first_page = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    ASSERT_TRUE(driver.answer().contains("ok"));
    whole_sync = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    std::printf("full sales sync: %lld ms, first page after %lld ms\n", static_cast<long long>(whole_sync.count()),
                static_cast<long long>(until_first_page.count()));
    ASSERT_EQ(driver.finish(), 0);
  }

  unsigned failures = 0;
  for (unsigned kill = 1; kill <= kills_; ++kill) {
    // A third of the kills within two milliseconds of the previous copy's
    // orders being seen gone: while the cache is emptied.
    const bool on_emptying = kill % 3 == 0;
    const KillPoint point = on_emptying
                                ? KillPoint{"once the orders are emptied", uniform(milliseconds(2)), std::nullopt}
                                : choose(whole_sync, "sales-progress", kPages);
    {
      Driver driver(dir_.path());
      driver.open(shop);
      driver.send("sales_sync", {{"full", true}});
      if (on_emptying) wait_for_no_order(sales_file, Clock::now() + kAnswerTimeout);
      kill_at(driver, point);
    }
    SCOPED_TRACE(where(kill, point));
    Driver driver(dir_.path());
    driver.open(shop);
    const json report = driver.call("sales_sync", {{"full", false}});
    const std::size_t listed = driver.call("orders_list", {{"since", nullptr}}).at("items").size();
    EXPECT_EQ(report.at("orders"), kOrders) << report.dump();
    EXPECT_EQ(report.at("customers"), kCustomers) << report.dump();
    EXPECT_EQ(listed, kOrders);
    if (report.at("orders") != kOrders || report.at("customers") != kCustomers || listed != kOrders) ++failures;
    expect_no_temporary_file("after the restart");
    EXPECT_EQ(driver.finish(), 0);
  }
  report_failures("full sales sync", failures);
}

// --- accounting export ------------------------------------------------------

TEST_F(CrashTest, KilledFecExportLeavesNoFileBehind) {
  // 2,500 invoices: a FEC of some 1 MB.
  ShopProgram shop("demo");
  shop.control("/generate", {{"invoices", 2500}});
  const json args = {
      {"from", "2025-01-01"}, {"to", "2025-01-31"}, {"settings", json::object()}, {"format", "fec"}, {"what", "sales"}};
  milliseconds whole_export{0};
  {
    Driver driver(dir_.path());
    driver.open(shop);
    const auto started = Clock::now();
    const std::string path = driver.call("accounting_export", args);
    whole_export = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    std::printf("FEC export: %lld ms, %ju bytes\n", static_cast<long long>(whole_export.count()),
                static_cast<std::uintmax_t>(fs::file_size(path)));
    ASSERT_GT(fs::file_size(path), 500'000u);
    ASSERT_EQ(driver.finish(), 0);
  }

  unsigned failures = 0;
  for (unsigned kill = 1; kill <= kills_; ++kill) {
    // Half of the kills at a random moment of the export, half within a few
    // milliseconds of its temporary file's appearance.
    const bool on_write = kill % 2 == 0;
    const KillPoint point{on_write ? "once the file is being written" : "after a random time",
                          on_write ? uniform(milliseconds(3)) : uniform(whole_export), std::nullopt};
    {
      Driver driver(dir_.path());
      driver.open(shop);
      driver.send("accounting_export", args);
      if (on_write) {
        const auto deadline = Clock::now() + kAnswerTimeout;
        while (temporary_files().empty() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
      }
      kill_at(driver, point);
    }
    SCOPED_TRACE(where(kill, point));
    Driver driver(dir_.path());
    EXPECT_TRUE(driver.call("list_profiles").is_array());
    const std::vector<fs::path> left = temporary_files();
    for (const fs::path& path : left) ADD_FAILURE() << "after the restart: " << path;
    if (!left.empty()) ++failures;
    EXPECT_EQ(driver.finish(), 0);
  }
  report_failures("FEC export", failures);
}

// --- bulk apply -------------------------------------------------------------

TEST_F(CrashTest, KilledApplyIsClosedAndJournalsOnlyWhatTheShopHolds) {
  constexpr std::uint64_t kProducts = 150;
  constexpr std::size_t kBatches = 3;  // stock rows go out 50 at a time
  ShopProgram shop(std::to_string(kProducts));
  std::vector<std::uint64_t> ids;
  {
    Driver driver(dir_.path());
    driver.open(shop);
    driver.call("catalog_sync", {{"full", true}});
    for (std::uint64_t offset = 0; ids.size() < kProducts; offset += 1000) {
      const json page =
          driver.call("catalog_query", {{"query", {{"sort", "id"}, {"offset", offset}, {"limit", 1000}}}});
      for (const auto& row : page.at("rows")) ids.push_back(row.at("id"));
      ASSERT_FALSE(page.at("rows").empty());
    }
    ASSERT_EQ(driver.finish(), 0);
  }

  // Each apply sets every stock to a value of its own, so that a line's
  // outcome can be checked against the shop.
  const auto apply = [&](Driver& driver, unsigned round) {
    const json op = {{"kind", "stock"}, {"mode", "set"}, {"value", 100 + round}, {"floorZero", false}};
    const json preview = driver.call("field_preview", {{"ids", ids}, {"op", op}});
    driver.send("bulk_apply", {{"planId", preview.at("planId")}});
  };
  milliseconds whole_run{0};
  {
    Driver driver(dir_.path());
    driver.open(shop);
    const auto started = Clock::now();
    apply(driver, 0);
    ASSERT_TRUE(driver.answer().contains("ok"));
    whole_run = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    ASSERT_EQ(driver.finish(), 0);
  }

  for (unsigned kill = 1; kill <= kills_; ++kill) {
    const KillPoint point = choose(whole_run, "bulk-progress", kBatches);
    {
      Driver driver(dir_.path());
      driver.open(shop);
      apply(driver, kill);
      kill_at(driver, point);
    }
    SCOPED_TRACE(where(kill, point));
    Driver driver(dir_.path());
    driver.open(shop);
    const json actions = driver.call("journal_list");
    const auto shop_stock = shop.stock();
    ASSERT_FALSE(actions.empty());
    for (const auto& action : actions) EXPECT_NE(action.at("status"), "running") << action.dump();
    // The apply just killed is the newest action, unless the kill came
    // before it was journalled.
    const json& newest = actions.at(0);
    const json lines = driver.call("journal_detail", {{"actionId", newest.at("id")}, {"kind", newest.at("kind")}});
    std::int64_t ok = 0;
    for (const auto& line : lines) {
      if (line.at("status") != "ok") continue;
      ++ok;
      const std::uint64_t id = line.at("productId");
      EXPECT_EQ(std::to_string(shop_stock.at(id)), line.at("new").get<std::string>()) << "product " << id;
    }
    EXPECT_EQ(newest.at("ok").get<std::int64_t>(), ok);
    if (newest.at("status") == "stopped" &&
        ok + newest.at("conflicts").get<std::int64_t>() + newest.at("errors").get<std::int64_t>() <
            static_cast<std::int64_t>(lines.size())) {
      EXPECT_EQ(newest.at("message"), "interrompue : l'application s'est arrêtée pendant l'envoi");
    }
    expect_no_temporary_file("after the restart");
    EXPECT_EQ(driver.finish(), 0);
    if (HasFailure()) return;
  }
}

// A kill after a batch reached the shop, before its answer was journalled,
// leaves lines the shop holds: their retry finds the planned texts on the
// shop (beside the fields the plan leaves alone) and takes them as done.
TEST_F(CrashTest, KilledTextsApplyIsRetriedToOkAndUndoneWhole) {
  constexpr std::uint64_t kProducts = 150;
  constexpr std::size_t kBatches = 3;  // texts go out 50 at a time
  ShopProgram shop(std::to_string(kProducts));
  const std::vector<std::uint64_t> ids = synced_ids(shop, kProducts);
  ASSERT_EQ(ids.size(), kProducts);
  std::string listed;
  for (const std::uint64_t id : ids) listed += (listed.empty() ? "" : ",") + std::to_string(id);
  const auto texts = [&] { return shop.module_read("tavo_texts?ids=" + listed); };
  const auto send_apply = [&](Driver& driver, unsigned round) {
    const json op = {
        {"mode", "template"},
        {"fields", {"metaTitle"}},
        {"langs", {1}},
        {"templates", json::array({json::array({"metaTitle", "{name} - promo " + std::to_string(round)})})}};
    const json preview = driver.call("texts_preview", {{"ids", ids}, {"op", op}});
    driver.send("bulk_apply", {{"planId", preview.at("planId")}});
  };
  kill_retry_and_undo("texts apply killed, retried, undone", shop, kBatches, send_apply, texts);
}

// The same for a campaign's new prices: a price the shop already holds under
// its client key is the creation done, journalled "ok", so the undo removes
// it with the others.
TEST_F(CrashTest, KilledCampaignApplyIsRetriedToOkAndUndoneWhole) {
  constexpr std::uint64_t kProducts = 600;
  constexpr std::size_t kBatches = 2;  // prices go out 500 at a time
  ShopProgram shop(std::to_string(kProducts));
  const std::vector<std::uint64_t> ids = synced_ids(shop, kProducts);
  ASSERT_EQ(ids.size(), kProducts);
  const auto prices = [&] { return json::parse(shop.module_read("tavo_promos")).at("prices").dump(); };
  const auto send_apply = [&](Driver& driver, unsigned round) {
    const json op = {{"campaign", "Coupure " + std::to_string(round)},
                     {"kind", "percent"},
                     {"value", "10"},
                     {"from", "2030-01-01"},
                     {"to", "2030-01-31"},
                     {"fromQuantity", 1},
                     {"floorAtCost", false}};
    const json preview = driver.call("promo_preview", {{"ids", ids}, {"op", op}});
    driver.send("bulk_apply", {{"planId", preview.at("planId")}});
  };
  kill_retry_and_undo("campaign apply killed, retried, undone", shop, kBatches, send_apply, prices);
}

// After a kill, either the cache holds every value the journal says the shop
// took, or the opening asks for a full synchronisation.
TEST_F(CrashTest, KilledApplyLeavesTheCacheCurrentOrMarkedForAFullSync) {
  constexpr std::uint64_t kProducts = 150;
  constexpr std::size_t kBatches = 3;  // stock rows go out 50 at a time
  ShopProgram shop(std::to_string(kProducts));
  const std::vector<std::uint64_t> ids = synced_ids(shop, kProducts);
  ASSERT_EQ(ids.size(), kProducts);
  const auto send_apply = [&](Driver& driver, unsigned round) {
    const json op = {{"kind", "stock"}, {"mode", "set"}, {"value", 100 + round}, {"floorZero", false}};
    const json preview = driver.call("field_preview", {{"ids", ids}, {"op", op}});
    driver.send("bulk_apply", {{"planId", preview.at("planId")}});
  };
  const milliseconds whole_run = timed_apply(shop, [&](Driver& driver) { send_apply(driver, 0); });

  count_faults("stock apply killed, cache against journal", [&](unsigned kill) {
    const KillPoint point = choose(whole_run, "bulk-progress", kBatches);
    const std::int64_t last_before = kill_an_apply(shop, send_apply, kill, point);
    Driver driver(dir_.path());
    const json opened = driver.open(shop);
    std::string fault;
    const json actions = driver.call("journal_list");
    if (opened.at("needsFullSync").get<bool>()) {
      driver.call("catalog_sync", {{"full", true}});
    } else if (actions.at(0).at("id").get<std::int64_t>() > last_before) {
      const json& newest = actions.at(0);
      const json page = driver.call("catalog_query", {{"query", {{"sort", "id"}, {"offset", 0}, {"limit", 1000}}}});
      std::map<std::uint64_t, std::string> cached;
      for (const auto& row : page.at("rows")) cached[row.at("id")] = row.at("quantity").dump();
      const json lines = driver.call("journal_detail", {{"actionId", newest.at("id")}, {"kind", newest.at("kind")}});
      std::size_t stale = 0;
      for (const auto& line : lines) {
        if (line.at("status") == "ok" && cached[line.at("productId")] != line.at("new").get<std::string>()) ++stale;
      }
      if (stale > 0) fault = std::to_string(stale) + " lines \"ok\" in the journal still old in the cache";
    }
    return end_trial(driver, fault, kill, point);
  });
}

// --- journal migration ------------------------------------------------------

// A journal of the first schema version with enough lines that the later
// steps (the product index above all) take a while.
void write_version_one_journal(const fs::path& path, int actions, int lines_per_action) {
  auto db = tavo_store::sqlite::Database::open(path);
  if (!db) throw std::runtime_error(db.error().message);
  const auto must = [](const tavo_store::sqlite::Status& status) {
    if (!status) throw std::runtime_error(status.error().message);
  };
  must(db->exec(
      "CREATE TABLE actions (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id TEXT NOT NULL, station TEXT NOT NULL,"
      " kind TEXT NOT NULL, label TEXT NOT NULL, params TEXT NOT NULL, started_at INTEGER NOT NULL,"
      " finished_at INTEGER, status TEXT NOT NULL, ok INTEGER NOT NULL DEFAULT 0,"
      " conflicts INTEGER NOT NULL DEFAULT 0, errors INTEGER NOT NULL DEFAULT 0, message TEXT,"
      " undo_of INTEGER REFERENCES actions (id));"
      "CREATE TABLE changes (action_id INTEGER NOT NULL REFERENCES actions (id), product_id INTEGER NOT NULL,"
      " field TEXT NOT NULL, old TEXT NOT NULL, new TEXT NOT NULL, status TEXT NOT NULL, message TEXT,"
      " PRIMARY KEY (action_id, product_id, field));"
      "BEGIN;"));
  must(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(actions) +
                ") INSERT INTO actions (profile_id, station, kind, label, params, started_at, finished_at, status)"
                " SELECT 'crash', 'Poste', 'price', 'Prix ' || i, '{}', i, i, 'done' FROM n;"));
  must(db->exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string((actions * lines_per_action) - 1) +
                ") INSERT INTO changes (action_id, product_id, field, old, new, status)"
                " SELECT 1 + i / " +
                std::to_string(lines_per_action) + ", i, 'price', '1', '2', 'ok' FROM n;"));
  must(db->exec("COMMIT;"));
  must(db->set_user_version(1));
}

TEST_F(CrashTest, KilledMigrationLeavesAJournalTheNextStartCompletes) {
  constexpr int kActions = 2000;
  const fs::path template_file = dir_ / "version-one.db";
  write_version_one_journal(template_file, kActions, 100);

  // How long a start takes until the driver answers, journal migrated.
  const auto start_time = [&](bool migrate) {
    fs::remove_all(dir_ / "data");
    fs::create_directories(data_dir());
    if (migrate) fs::copy_file(template_file, data_dir() / "settings.db");
    const auto started = Clock::now();
    Driver driver(dir_.path());
    driver.call("list_profiles");
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    EXPECT_EQ(driver.finish(), 0);
    return took;
  };
  const milliseconds fresh_start = start_time(false);
  const milliseconds migrating_start = start_time(true);

  for (unsigned kill = 1; kill <= kills_; ++kill) {
    const bool migrate = kill % 2 == 0;
    const KillPoint point{migrate ? "while migrating a version 1 journal" : "while creating a new journal",
                          uniform(migrate ? migrating_start : fresh_start), std::nullopt};
    fs::remove_all(dir_ / "data");
    fs::create_directories(data_dir());
    if (migrate) fs::copy_file(template_file, data_dir() / "settings.db");
    {
      Driver driver(dir_.path());
      kill_at(driver, point);
    }
    SCOPED_TRACE(where(kill, point));
    {
      Driver driver(dir_.path());
      EXPECT_TRUE(driver.call("list_profiles").is_array());
      EXPECT_EQ(driver.finish(), 0);
    }
    auto db = tavo_store::sqlite::Database::open(data_dir() / "settings.db");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->user_version().value_or(-1), tavo_store::journal::kSchemaVersion);
    auto count = db->prepare("SELECT COUNT(*) FROM actions");
    ASSERT_TRUE(count && count->step().value_or(false));
    EXPECT_EQ(count->column_int64(0).value_or(-1), migrate ? kActions : 0);
    expect_no_temporary_file("after the restart");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tavo_invoke::testing
