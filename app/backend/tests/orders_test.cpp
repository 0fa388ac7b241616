// The order commands against the fake shop over loopback HTTP: the sales
// copy and its reports, the live and cached lists, state and tracking plans
// applied through "bulk_apply", locks and PDFs.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <thread>

#include "backend_test.hpp"
#include "orders/orders.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_fakeshop/seed.hpp"

namespace tavo_app_lib::testing {
namespace {

using nlohmann::json;

// Sends the order commands by name to a back end connected to a fake shop, then checks both the
// JSON answer and what reached the shop. The shop-backed tests call start() first, set up the
// shop's data or faults, open a profile and then issue commands. Changes go in two steps: a
// preview answers with a planId, and "bulk_apply" carries that plan out. Clearing the request log
// between steps matters where requests are counted or waited for, because the log also holds
// earlier traffic. The last test needs no shop and calls the text helpers behind these commands
// directly.
class OrdersTest : public ShopBackendTest {
 protected:
  // A failed command is recorded but does not stop the test here. The null value returned then
  // makes the caller's next at() throw, which ends the test with the reply already printed.
  json ok(const std::string& name, const json& args = json::object()) {
    const Reply reply = call(*backend_, name, args.dump());
    EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  // Returns the "detail" text of the error. An unexpected success gives an empty string, so the
  // caller's comparison with a message fails as well.
  std::string error(const std::string& name, const json& args = json::object()) {
    const Reply reply = call(*backend_, name, args.dump());
    EXPECT_FALSE(reply.ok) << name << ": " << reply.json;
    return reply.ok ? std::string() : json::parse(reply.json).at("detail").get<std::string>();
  }
  // Matches by substring, in the path or the query, so "tavo_order" would also pick up
  // "tavo_orders" and "tavo_order_pdf". Choose the longest name that fits when counting.
  std::vector<tavo_fakeshop::LoggedRequest> requests(std::string_view resource) {
    std::vector<tavo_fakeshop::LoggedRequest> out;
    for (auto& request : shop().request_log()) {
      if (request.path.find(resource) != std::string::npos || request.query.find(resource) != std::string::npos) {
        out.push_back(std::move(request));
      }
    }
    return out;
  }
  void open_admin_api(const std::string& station = "Caisse") { open_admin_api_shop(station); }
};

TEST_F(OrdersTest, WithoutTheCapabilityTheListIsLiveAndTheReportRefused) {
  start();
  // Removed before the profile is opened, so the session never sees the shop offer it.
  shop().configure([](tavo_fakeshop::ShopConfig& c) { std::erase(c.capabilities, std::string("sales.changes")); });
  open_shop();
  // Without the capability a sync is not an error: it succeeds with null.
  EXPECT_TRUE(ok("sales_sync", {{"full", false}}).is_null());
  const json list = ok("orders_list", {{"since", "2000-01-01"}});
  // A null cachedAt marks a list read live rather than from the local copy.
  EXPECT_TRUE(list.at("cachedAt").is_null());
  EXPECT_EQ(list.at("station"), "Caisse");
  EXPECT_EQ(list.at("items").at(0).at("id"), 6);
  // Unlike the list, the report has no live fallback and depends on the local copy.
  EXPECT_EQ(error("report_sales", {{"from", "2000-01-01"}, {"to", "2100-01-01"}}),
            "rapport indisponible : ouvrez d'abord Commandes pour copier les commandes en local (module tavoro 0.16 "
            "ou plus)");
}

TEST_F(OrdersTest, FirstSyncIsFullWithProgressThenTheListIsCachedAndTheReportWorks) {
  start();
  open_shop();
  // The manual clock stands still, so cachedAt can be compared exactly further down.
  host_->manual_clock().set_unix_seconds(1'750'000'000);
  // rfind(text, 0) returns 0 only when the message begins with the text, so the rest of the
  // wording is left open. The capability is present here, but nothing has been copied yet.
  EXPECT_EQ(error("report_sales", {{"from", "2000-01-01"}, {"to", "2100-01-01"}}).rfind("rapport indisponible", 0), 0u);
  // A full copy is not asked for, yet the mode comes back as "full" because there is no earlier
  // copy to build on.
  const json report = ok("sales_sync", {{"full", false}});
  EXPECT_EQ(report.at("mode"), "full");
  EXPECT_EQ(report.at("orders"), 6);
  const auto events = host_->events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) { return e.first == "sales-progress"; }));

  const json list = ok("orders_list", json::object());
  EXPECT_EQ(list.at("cachedAt"), 1'750'000'000);
  EXPECT_EQ(list.at("items").size(), 6u);
  EXPECT_EQ(list.at("items").at(0).at("id"), 6);
  EXPECT_FALSE(list.at("states").empty());

  // A later change on the shop comes through the feed.
  ASSERT_TRUE(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.orders.count(2) == 1; }));
  // The arguments are those of the first sync; only the copy now in place turns the mode into
  // "delta".
  const json again = ok("sales_sync", {{"full", false}});
  EXPECT_EQ(again.at("mode"), "delta");

  const json sales = ok("report_sales", {{"from", "2000-01-01"}, {"to", "2100-01-01"}});
  // Paid and not closed: states 2, 3, 4, 12 (order 5 in 3, order 3 in 2, order 2 in 4).
  EXPECT_EQ(sales.at("orders"), 3);
  EXPECT_TRUE(sales.at("revenue").is_number_float());
  // The breakdown has six entries although only three orders count towards the total, so it is not
  // limited to the paid and open ones.
  EXPECT_EQ(sales.at("byState").size(), 6u);
  EXPECT_EQ(sales.at("cachedAt"), 1'750'000'000);
  const json none = ok("report_sales", {{"from", "1990-01-01"}, {"to", "1990-01-01"}});
  // Compares raw text because parsed JSON would treat 0 and 0.0 as equal and lose the key order.
  // The 26 characters are exactly the expected prefix, which requires an empty revenue to be
  // written as 0.0.
  EXPECT_EQ(
      call(*backend_, "report_sales", json{{"from", "1990-01-01"}, {"to", "1990-01-01"}}.dump()).json.substr(0, 26),
      R"({"orders":0,"revenue":0.0,)");
  EXPECT_TRUE(ok("report_stock").at("total").is_object());
}

TEST_F(OrdersTest, SyncAlsoRunsOverTheAdminApi) {
  start();
  open_admin_api();
  // Runs the same sync and list through the other connector, which must give the same mode and the
  // same six orders.
  EXPECT_EQ(ok("sales_sync", {{"full", true}}).at("mode"), "full");
  EXPECT_EQ(ok("orders_list", json::object()).at("items").size(), 6u);
}

TEST_F(OrdersTest, ASecondSalesSyncWhileOneRunsIsRefused) {
  start();
  open_shop();
  // The first sync waits on the shop's order pages while the second is asked.
  tavo_fakeshop::Fault slow;
  slow.route = "tavo_orders";
  slow.times = 1;
  // Holds one matching request for 1.5 seconds, which leaves time to ask for the second sync while
  // the first is still running.
  slow.delay_ms = 1500;
  shop().add_fault(slow);
  // Opening the shop may have left matching requests in the log, and they would end the wait below
  // too early.
  shop().clear_request_log();
  // launch::async forces a separate thread. A deferred task would not start before get(), and the
  // wait below would run out.
  auto first = std::async(std::launch::async, [&] { return call(*backend_, "sales_sync", R"({"full":false})"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A logged order page shows that the first sync is under way. The ten-second deadline turns a
  // sync that never starts into a failure instead of a hang.
  while (requests("tavo_orders").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(requests("tavo_orders").empty());
  EXPECT_EQ(error("sales_sync", {{"full", false}}), "synchronisation des ventes déjà en cours");
  const Reply done = first.get();
  ASSERT_TRUE(done.ok) << done.json;
  EXPECT_EQ(json::parse(done.json).at("mode"), "full");
  // Once over, the flag is down: the next one runs.
  EXPECT_EQ(ok("sales_sync", {{"full", false}}).at("mode"), "delta");
}

TEST_F(OrdersTest, ALiveListOf1001OrdersTakesThreePagesAndListsTheHighestIdFirst) {
  start(tavo_fakeshop::Options{.seed = "empty"});
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    tavo_fakeshop::generate(d, {.products = 10, .orders = 1001, .customers = 20});
    // All inside the live window, whatever day the generator counted from.
    std::string latest;
    // The dates are compared as text, which follows time order as long as they share one
    // year-first format.
    for (const auto& [id, order] : d.orders) latest = std::max(latest, order.date);
    for (auto& [id, order] : d.orders) order.date = latest;
  });
  open_shop();
  // Drops the requests made while opening, so the count at the end covers the listing alone.
  shop().clear_request_log();
  const json list = ok("orders_list_live");
  ASSERT_EQ(list.at("items").size(), 1001u);
  const auto ids = list.at("items");
  EXPECT_TRUE(
      std::is_sorted(ids.begin(), ids.end(), [](const json& a, const json& b) { return a.at("id") > b.at("id"); }));
  // The orders are kept sorted by id, so the last entry has the highest one.
  const std::uint64_t highest =
      shop().store().with([](tavo_fakeshop::ShopData& d) { return d.orders.rbegin()->first; });
  EXPECT_EQ(ids.at(0).at("id"), highest);
  // With pages of 501 orders or more, two requests would have been enough for 1001 orders.
  EXPECT_EQ(requests("tavo_orders").size(), 3u);
}

TEST_F(OrdersTest, StatePlanMovesThreeOrdersQuietlyAndAppliesWithTheOldState) {
  start();
  open_shop();
  const json preview =
      ok("orders_state_preview", {{"ids", {4, 5, 6}}, {"stateId", 4}, {"email", false}, {"skipShipped", true}});
  EXPECT_EQ(preview.at("label"), "Statut « Expédié » : 3 commandes (sans e-mail)");
  EXPECT_EQ(preview.at("changed"), 3);
  EXPECT_EQ(preview.at("emails"), 0);
  // Counts the orders that would move to the shipped state without a tracking number, here 4 and
  // 5.
  EXPECT_EQ(preview.at("noTracking"), 2);  // order 6 has a number

  // Order 3 is locked by another station. It stays visible in the preview with a note, but is
  // counted as excluded.
  const json held = ok("orders_state_preview", {{"ids", {3}}, {"stateId", 2}, {"email", true}, {"skipShipped", true}});
  ASSERT_EQ(held.at("lines").size(), 1u);
  EXPECT_EQ(held.at("lines").at(0).at("note"), "Verrou Poste 2 · exclue");
  EXPECT_EQ(held.at("locked"), 1);
  EXPECT_EQ(held.at("excluded"), 1);

  // The plan records the states as they are now, so the change made to order 5 below comes after
  // it.
  const json again =
      ok("orders_state_preview", {{"ids", {4, 5, 6}}, {"stateId", 4}, {"email", false}, {"skipShipped", true}});
  // Order 5 moves on the shop meanwhile: a conflict.
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.orders.at(5).state_id = 2; });
  shop().clear_request_log();
  const json applied = ok("bulk_apply", {{"planId", again.at("planId")}});
  // Of the three planned orders, 4 and 6 are written. Order 5 no longer has the state the plan
  // expects, so it is reported as a conflict and not overwritten.
  EXPECT_EQ(applied.at("report").at("ok"), 2) << applied;
  EXPECT_EQ(applied.at("report").at("conflicts"), 1) << applied;
  const auto bulk = requests("bulk");
  ASSERT_FALSE(bulk.empty());
  const json body = json::parse(bulk.front().body);
  EXPECT_EQ(body.at("entity"), "order");
  // With e-mail off, the new state travels as "stateQuiet". The state seen at preview time goes
  // along in "expect", which is how a change made meanwhile is noticed.
  EXPECT_EQ(body.at("rows").at(0).at("set"), json::parse(R"({"stateQuiet":4})"));
  EXPECT_EQ(body.at("rows").at(0).at("expect"), json::parse(R"({"state":1})"));
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.orders.at(4).state_id; }), 4u);
  EXPECT_EQ(error("orders_state_preview", {{"ids", {4}}, {"stateId", 99}, {"email", false}, {"skipShipped", true}}),
            "statut inconnu");
}

TEST_F(OrdersTest, TrackingPreviewMatchesPastedLinesAndTheSingleOrderPlanIsABareNumber) {
  start();
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    // Copies of order 4 under chosen ids and references give the pasted text known targets.
    auto order = d.orders.at(4);
    order.id = 1024;
    order.reference = "REF-A";
    d.orders[1024] = order;
    auto other = d.orders.at(4);
    other.id = 123;
    other.reference = "XYZ";
    d.orders[123] = other;
  });
  open_shop();
  const json preview =
      ok("orders_tracking_preview", {{"text", "Commande;Suivi\r\n1024 6A 123 456\r\n0123;X\r\nref-a;\r\n"},
                                     {"shipState", nullptr},
                                     {"email", false},
                                     {"overwrite", false}});
  EXPECT_EQ(preview.at("label"), "Suivi : 1 commande");
  ASSERT_EQ(preview.at("lines").size(), 3u);
  EXPECT_EQ(preview.at("lines").at(0).at("line"), 2);
  EXPECT_EQ(preview.at("lines").at(0).at("tracking"), "6A123456");
  EXPECT_EQ(preview.at("lines").at(0).at("status"), "found");
  EXPECT_EQ(preview.at("lines").at(1).at("status"), "missing");
  EXPECT_EQ(preview.at("lines").at(2).at("status"), "empty");
  // The "missing" and the "empty" line each count as an error; only the line for 1024 makes it
  // into the label.
  EXPECT_EQ(preview.at("errors"), 2);

  // A tracking number made of blanks is accepted, and the reply is the plan's number itself rather
  // than an object with a planId.
  const Reply plan = call(*backend_, "order_tracking_plan", json{{"id", 4}, {"tracking", "  "}}.dump());
  ASSERT_TRUE(plan.ok) << plan.json;
  EXPECT_TRUE(json::parse(plan.json).is_number_unsigned()) << plan.json;
  // The single-order plan refuses a locked order outright, where the state preview lists it as
  // excluded.
  EXPECT_EQ(error("order_tracking_plan", {{"id", 3}, {"tracking", "X"}}), "commande en préparation sur Poste 2");
  EXPECT_EQ(error("order_tracking_plan", {{"id", 999}, {"tracking", "X"}}), "commande introuvable");
}

TEST_F(OrdersTest, LocksGoOutInRowsOf500WithTheStation) {
  start();
  open_shop("");
  // The operation is case-sensitive: "Take" is refused before any bulk request leaves.
  EXPECT_EQ(error("orders_lock", {{"ids", {1}}, {"op", "Take"}}), "verrou : take, refresh ou release");
  EXPECT_TRUE(requests("bulk").empty());
  // An empty list is answered without contacting the bulk route. The log is not cleared
  // afterwards, so a request sent here would raise the count of three below.
  EXPECT_EQ(ok("orders_lock", {{"ids", json::array()}, {"op", "take"}}), json::parse(R"({"taken":[],"refused":[]})"));

  // 1201 ids fill two requests of 500 rows and leave 201 for a third. Most of these orders do not
  // exist in the shop, and the command must still succeed.
  std::vector<std::uint64_t> ids(1201);
  std::iota(ids.begin(), ids.end(), 1);
  ok("orders_lock", {{"ids", ids}, {"op", "take"}});
  const auto bulk = requests("bulk");
  ASSERT_EQ(bulk.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const auto& request : bulk) sizes.push_back(json::parse(request.body).at("rows").size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 201}));
  const json first = json::parse(bulk.front().body);
  // The station is sent even when the profile leaves it empty.
  EXPECT_EQ(first.at("station"), "");
  EXPECT_EQ(first.at("rows").at(0).at("id"), 1);
  EXPECT_EQ(first.at("rows").at(0).at("set"), json::parse(R"({"lock":"take"})"));

  const json held = ok("orders_lock", {{"ids", {3}}, {"op", "take"}});
  // Each refusal is an array that starts with the order's id.
  EXPECT_EQ(held.at("refused").at(0).at(0), 3);
}

TEST_F(OrdersTest, PdfsAreCheckedBeforeAskingAndSavedUnderSafeNames) {
  start();
  open_shop();
  // The same id 501 times is still too many: the limit applies to the ids as given, before any
  // duplicates could be merged.
  std::vector<std::uint64_t> many(501, 1);
  EXPECT_EQ(error("orders_pdf", {{"ids", many}, {"kind", "invoice"}, {"mode", "open"}}),
            "500 commandes au plus par lot");
  EXPECT_EQ(error("orders_pdf", {{"ids", {1}}, {"kind", "avoir"}, {"mode", "open"}}),
            "document : delivery, invoice ou slip");
  // The month lacks its leading zero, so the date is refused although its meaning is clear.
  EXPECT_EQ(error("orders_pdf",
                  {{"ids", {1}}, {"kind", "invoice"}, {"mode", "open"}, {"from", "2024-1-01"}, {"to", "2024-01-31"}}),
            "période : dates AAAA-MM-JJ attendues");
  // Both spellings of the resource are searched, and neither may appear: the three refusals above
  // happen before the shop is asked.
  EXPECT_TRUE(requests("order_pdf").empty() && requests("order-pdf").empty());

  // The canned documents exercise the file names. "FA/01 x" loses its slash and space and becomes
  // "FA01x", "///" has nothing left and becomes "document", and the third name collides with the
  // first, so it gets its order id as a suffix: "FA01x-3".
  shop().add_fault({.route = "tavo_order_pdf",
                    .times = 1,
                    .body =
                        R"({"pdf":"","documents":[{"name":"FA/01 x","orderId":1,"pdf":"JVBERi0="},)"
                        R"({"name":"///","orderId":2,"pdf":"JVBERi0="},{"name":"FA01x","orderId":3,"pdf":"JVBERi0="}],)"
                        R"("missing":[9]})"});
  // With no ids, the period selects the documents and also names the export folder.
  const json saved = ok(
      "orders_pdf",
      {{"ids", json::array()}, {"kind", "invoice"}, {"mode", "export"}, {"from", "2024-01-01"}, {"to", "2024-01-31"}});
  const std::filesystem::path folder = dir_.path() / "Downloads" / "Vardelle" / "factures-2024-01-01_2024-01-31";
  EXPECT_EQ(saved.at("path"), folder.string());
  EXPECT_EQ(saved.at("files"), 3);
  EXPECT_EQ(saved.at("missing"), json::parse("[9]"));
  EXPECT_TRUE(std::filesystem::exists(folder / "FA01x.pdf"));
  EXPECT_TRUE(std::filesystem::exists(folder / "document.pdf"));
  EXPECT_TRUE(std::filesystem::exists(folder / "FA01x-3.pdf"));

  // The spaces and the "!" are not base64, so decoding fails. Only the start of the message is
  // checked.
  shop().add_fault({.route = "tavo_order_pdf", .times = 1, .body = R"({"pdf":"not base64!","missing":[]})"});
  EXPECT_EQ(error("orders_pdf", {{"ids", {1}}, {"kind", "invoice"}, {"mode", "open"}}).rfind("PDF illisible : ", 0),
            0u);
}

TEST_F(OrdersTest, ExportedPdfsNeverOverwriteEachOtherAndLongNamesAreCut) {
  start();
  open_shop();
  // "A-2" is a document's own name before a second "A" of order 2 would
  // take it; a name of 300 "é" (600 bytes) does not fit a file name.
  const std::string long_name(600, 'x');
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  json documents = json::array();
  const std::pair<std::string, std::uint64_t> named[] = {{"A-2", 1},   {"A", 2},     {"A", 2},       {"A", 2},
                                                         {accents, 5}, {accents, 5}, {long_name, 6}, {long_name, 6}};
  for (std::size_t i = 0; i < std::size(named); ++i) {
    documents.push_back({{"name", named[i].first},
                         {"orderId", named[i].second},
                         {"pdf", tavo_base::base64::encode(std::to_string(i))}});
  }
  shop().add_fault({.route = "tavo_order_pdf",
                    .times = 1,
                    .body = json{{"pdf", ""}, {"documents", documents}, {"missing", json::array()}}.dump()});
  const json saved = ok(
      "orders_pdf",
      {{"ids", json::array()}, {"kind", "invoice"}, {"mode", "export"}, {"from", "2024-02-01"}, {"to", "2024-02-29"}});
  // Eight documents must give eight files, in spite of the repeated names.
  EXPECT_EQ(saved.at("files"), std::size(named));
  std::set<std::string> contents;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(saved.at("path").get<std::string>())) {
    const std::string name = entry.path().filename().string();
    names.insert(name);
    // Sizes are in bytes, with 255 as the usual limit for one file name. The UTF-8 check that
    // follows catches a cut in the middle of a character.
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(tavo_base::unicode::is_valid_utf8(name)) << name;
    std::ifstream in(entry.path(), std::ios::binary);
    contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // An overwritten file would leave one of the eight indexes out of this set.
  EXPECT_EQ(contents, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
  // The first "A" keeps its name. The second would become "A-2", which is taken, so it gets a
  // further counter and becomes "A-2-2"; the third becomes "A-2-3".
  EXPECT_TRUE(names.contains("A-2.pdf") && names.contains("A.pdf") && names.contains("A-2-2.pdf") &&
              names.contains("A-2-3.pdf"))
      << ::testing::PrintToString(names);
  // 251 bytes plus ".pdf" make exactly 255. The duplicate below also needs "-6", so its name is
  // cut to 249.
  EXPECT_TRUE(names.contains(std::string(long_name, 0, 251) + ".pdf"));
  EXPECT_TRUE(names.contains(std::string(long_name, 0, 249) + "-6.pdf"));
  // "é" takes two bytes, so the cut falls back from 251 to 250 rather than split one. With the
  // "-5" suffix it goes from 249 to 248 for the same reason.
  EXPECT_TRUE(names.contains(accents.substr(0, 250) + ".pdf"));
  EXPECT_TRUE(names.contains(accents.substr(0, 248) + "-5.pdf"));
}

// One file per invoice, named by its number as the documents dialog says,
// and one per credit slip likewise: on each connector.
TEST_F(OrdersTest, ExportedDocumentsAreNamedByTheirNumbers) {
  start();
  for (const bool admin_api : {false, true}) {
    // The second pass opens the other connector on the same back end, and the file names must not
    // change.
    if (admin_api) open_admin_api();
    else open_shop();
    const json invoices = ok("orders_pdf", {{"ids", {1, 2}}, {"kind", "invoice"}, {"mode", "export"}});
    const std::filesystem::path folder = invoices.at("path").get<std::string>();
    EXPECT_EQ(invoices.at("files"), 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "FA000101.pdf")) << admin_api;
    EXPECT_TRUE(std::filesystem::exists(folder / "FA000102.pdf")) << admin_api;
    // Without this, files left by the first pass could satisfy the checks of the second.
    std::filesystem::remove_all(folder);
    const json slips = ok("orders_pdf", {{"ids", {6}}, {"kind", "slip"}, {"mode", "export"}});
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(slips.at("path").get<std::string>()) / "AV000001.pdf"))
        << admin_api;
    std::filesystem::remove_all(slips.at("path").get<std::string>());
  }
}

TEST_F(OrdersTest, MergedPdfOpensFromTheCacheFolderAndAFailedViewerIsReported) {
  start();
  open_shop();
  // The file name carries the time in seconds, so a fixed clock makes it predictable.
  host_->manual_clock().set_unix_seconds(1'700'000'000);
  const json opened = ok("orders_pdf", {{"ids", {1, 2}}, {"kind", "delivery"}, {"mode", "open"}});
  const std::filesystem::path file = host_->cache_dir() / "pdf" / "bons-de-livraison-1700000000.pdf";
  EXPECT_EQ(opened.at("path"), file.string());
  // Two orders give one file, since "open" merges the documents where "export" writes one for
  // each.
  EXPECT_EQ(opened.at("files"), 1);
  EXPECT_EQ(host_->opened().back(), file);
  // From here on the host refuses to open files, and the command must report that instead of
  // claiming success.
  host_->fail_open(true);
  EXPECT_EQ(error("orders_pdf", {{"ids", {1}}, {"kind", "invoice"}, {"mode", "open"}}),
            "ouverture du PDF : xdg-open introuvable");
}

TEST_F(OrdersTest, DetailPassesThroughWithTheStationAndRefusesAnErrorText) {
  start();
  open_shop("Poste 1");
  const json detail = ok("order_detail", {{"id", 1}});
  EXPECT_EQ(detail.at("station"), "Poste 1");
  EXPECT_EQ(detail.at("order").at("id"), 1);
  EXPECT_EQ(error("order_detail", {{"id", 999}}), "commande introuvable");
  // A null body is not an error: the answer then holds only the station, which the back end adds
  // itself.
  shop().add_fault({.route = "tavo_order", .times = 1, .body = "null"});
  EXPECT_EQ(ok("order_detail", {{"id", 1}}), json::parse(R"({"station":"Poste 1"})"));
  // The station can only be added to an object, so an array is refused.
  shop().add_fault({.route = "tavo_order", .times = 1, .body = "[1]"});
  EXPECT_EQ(call(*backend_, "order_detail", json{{"id", 1}}.dump()).ok, false);
  // No ids give an empty list rather than an error.
  EXPECT_EQ(ok("order_lines", {{"ids", json::array()}}), json::array());
  EXPECT_FALSE(ok("order_lines", {{"ids", {1, 2}}}).empty());
}

TEST(OrdersLogic, CachedAtSplitPairAndCustomerLabel) {
  using orders::cached_at;
  EXPECT_EQ(cached_at(std::string("1700000000")), 1700000000);
  EXPECT_EQ(cached_at(std::string("+42")), 42);
  EXPECT_EQ(cached_at(std::string("-42")), -42);
  // One optional sign followed by digits is the whole accepted form. The 20-digit number does not
  // fit in 64 bits, and in "1 " the trailing blank is enough to refuse the text.
  for (const char* bad : {"abc", "", "+", "-", "+-1", "99999999999999999999", "1 "}) {
    EXPECT_EQ(cached_at(std::string(bad)), std::nullopt) << bad;
  }
  // Without a separator the first blank splits the pair and the blanks in the rest are dropped.
  // With ";" the tracking number keeps its inner spaces, as the next check shows.
  EXPECT_EQ(orders::split_pair("1024 6A 123 456"), (std::pair<std::string, std::string>{"1024", "6A123456"}));
  EXPECT_EQ(orders::split_pair("1024;6A 123 456"), (std::pair<std::string, std::string>{"1024", "6A 123 456"}));
  // Nothing but separators and blanks gives no pair, whereas a reference with a blank number still
  // gives one with an empty second part.
  EXPECT_EQ(orders::split_pair(" ;\t "), std::nullopt);
  EXPECT_EQ(orders::split_pair("123;   "), (std::pair<std::string, std::string>{"123", ""}));
  tavo_connector::OrderRow row;
  row.firstname = "Zoé";
  row.lastname = "d'Été";
  // The last name is reduced to its first character, left in its own case.
  EXPECT_EQ(orders::customer(row), "Zoé d.");
  row.lastname = "Élise";
  // "É" takes two bytes, so the initial must be taken by character and not by byte.
  EXPECT_EQ(orders::customer(row), "Zoé É.");
  row.lastname.clear();
  // An empty last name leaves neither a trailing space nor a dot.
  EXPECT_EQ(orders::customer(row), "Zoé");
  EXPECT_EQ(orders::file_name("FA/01 x"), "FA01x");
  EXPECT_EQ(orders::file_name("///"), "document");
}

}  // namespace
}  // namespace tavo_app_lib::testing
