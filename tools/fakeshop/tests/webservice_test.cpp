// The webservice entry of the fake shop over real loopback HTTP: routes,
// paging, change feed, bulk writes, faults and the request log.

#include <gtest/gtest.h>

#include "shop_client.hpp"

namespace tavo_fakeshop::testing {
namespace {

// Starts a shop in a single line and keeps it alive until the end of the scope. The fatal ASSERT
// macros cannot be used in a constructor, so a failed start is recorded with its message and the
// test goes on.
struct Started {
  explicit Started(Options o) : shop(std::move(o)) {
    auto err = shop.start();
    EXPECT_FALSE(err.has_value()) << err.value_or("");
  }
  FakeShop shop;
};

// The seed is either a name such as "demo" or "empty", or a number written as text for that many
// generated products. The default version 8.1.2 puts the module on the direct route.
Options with(std::string seed, std::string ps_version = "8.1.2", std::string prefix = "") {
  Options o;
  o.seed = std::move(seed);
  o.config.ps_version = std::move(ps_version);
  o.path_prefix = std::move(prefix);
  return o;
}

// Walks the whole catalogue as a synchronising client would, passing each page's nextAfterId to
// the next request. With 2345 products and 1000 a page this takes pages of 1000, 1000 and 345.
TEST(FakeShopWebservice, PagesGeneratedProductsByKeyset) {
  Started s(with("2345"));
  ShopClient c(s.shop);
  std::vector<std::uint64_t> seen;
  std::uint64_t after = 0;
  std::vector<bool> more;
  // The limit of ten rounds only ends the loop if hasMore never turned false; the walk needs
  // three.
  for (int page = 0; page < 10; ++page) {
    Answer a = c.ws_get("/api/tavo_products?after_id=" + std::to_string(after) + "&limit=1000");
    ASSERT_EQ(a.status, 200) << a.body;
    json j = a.parsed();
    for (const auto& p : j["items"]) seen.push_back(p["id"].get<std::uint64_t>());
    more.push_back(j["hasMore"].get<bool>());
    if (!j["hasMore"].get<bool>()) break;
    // Read only when another page follows, because the loop has already left on the last one.
    after = j["nextAfterId"].get<std::uint64_t>();
  }
  EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
  ASSERT_EQ(seen.size(), 2345u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Sorted and without equal neighbours means strictly rising, so no product was served twice
  // across a page border.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  // The generator leaves gaps, as a shop that deleted products has.
  EXPECT_GT(seen.back() - seen.front() + 1, seen.size());
}

// Grows an empty shop through the control API, then reads the result back through the webservice.
TEST(FakeShopWebservice, ControlAddsAttributeValuesAndGeneratesCombinations) {
  Started s(with("empty"));
  ShopClient c(s.shop);
  Answer grown = c.ctl("POST", "/attributes", R"({"groupId":1,"values":["XXL","3XL"]})");
  ASSERT_EQ(grown.status, 200) << grown.body;
  // Two values were sent and six come back: the answer lists the whole group, not just the
  // additions.
  EXPECT_EQ(grown.parsed()["values"].size(), 6u);
  Answer added = c.ctl("POST", "/attributes", R"({"name":"Matière","values":["Coton","Lin"]})");
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.parsed()["name"], "Matière");
  EXPECT_EQ(added.parsed()["values"][0]["name"], "Coton");
  // A number where a text is expected, with neither group id nor name, is a bad request.
  EXPECT_EQ(c.ctl("POST", "/attributes", R"({"values":[1]})").status, 400);

  ASSERT_EQ(c.ctl("POST", "/generate", R"({"products":3,"combinations":5})").status, 200);
  const json products = c.ws_get("/api/tavo_products?after_id=0&limit=10").parsed()["items"];
  ASSERT_EQ(products.size(), 3u);
  // Asks for two of the three products, so the ten combinations below are two times five and the
  // third product's must stay out.
  const std::string ids = std::to_string(products[0]["id"].get<std::uint64_t>()) + "," +
                          std::to_string(products[1]["id"].get<std::uint64_t>());
  const json combos = c.ws_get("/api/tavo_combinations?products=" + ids).parsed();
  ASSERT_EQ(combos["combinations"].size(), 10u);
  EXPECT_EQ(combos["groups"].size(), 3u);
  // The first combination of a product is its default and the next one is not.
  EXPECT_TRUE(combos["combinations"][0]["default"].get<bool>());
  EXPECT_FALSE(combos["combinations"][1]["default"].get<bool>());
}

TEST(FakeShopWebservice, IdsFormReportsMissingIds) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // Product 42 is asked for twice and product 4 does not exist. The repeat is dropped, the order
  // of the request is kept, so 42 comes before 1, and the absent id is reported instead of failing
  // the call.
  json j = c.ws_get("/api/tavo_products?ids=42,4,1,42").parsed();
  ASSERT_EQ(j["items"].size(), 2u);
  EXPECT_EQ(j["items"][0]["id"], 42);
  EXPECT_EQ(j["items"][0]["imageId"], 42);
  EXPECT_EQ(j["missingIds"], json::array({4}));
  // An empty list is a valid question with an empty answer.
  EXPECT_EQ(c.ws_get("/api/tavo_products?ids=").parsed()["items"].size(), 0u);

  // The extra fields cover only products that exist: 89 has an entry, 4 has none.
  json fields = c.ws_get("/api/tavo_products?ids=89,4&fields=isbn,width").parsed();
  EXPECT_EQ(fields["extra"]["items"][0]["values"]["isbn"], "978-2-07-036822-8");
  EXPECT_EQ(fields["extra"]["items"].size(), 1u);
  // A name of the other entry is refused rather than ignored.
  EXPECT_EQ(c.ws_get("/api/tavo_products?afterId=0&limit=5").status, 400);
}

TEST(FakeShopWebservice, RoutesFollowTheShopVersion) {
  const std::string bridge =
      "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_products&after_id=0&limit=2";
  {
    Started s(with("demo", "8.1.2"));
    ShopClient c(s.shop);
    EXPECT_EQ(c.ws_get("/api/tavo_products?after_id=0&limit=2").status, 200);
    EXPECT_EQ(c.ws_get(bridge).status, 404);  // direct mode refuses the bridge
    Answer index = c.ws_get("/api/");
    // The space after the name makes this match the opening tag and not the closing one.
    EXPECT_NE(index.body.find("<tavo_meta "), std::string::npos);
    // The bare "&" is expected here: the index writes the shop name without escaping.
    EXPECT_NE(index.body.find("shopName=\"Dupont & Fils\""), std::string::npos);
  }
  {
    Started s(with("demo", "1.6.1.24", "/shop"));
    ShopClient c(s.shop);
    Answer a = c.ws_get(bridge);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.parsed()["items"].size(), 2u);
    // On the closed direct route the resource counts as unknown, hence 400; the closed front
    // controller answers 404 with a page.
    EXPECT_EQ(c.ws_get("/api/tavo_products?after_id=0&limit=2").status, 400);
    Answer index = c.ws_get("/api/");
    EXPECT_EQ(index.headers.find("PSWS-Version")->second, "1.6.1.24");
    // A 1.6 shop leaves the module out of its index by default, so a client cannot take its
    // absence there as proof that it is not installed.
    EXPECT_EQ(index.body.find("tavo_meta"), std::string::npos);
    // output_format is not one of the routing names the front controller removes, so the module
    // itself has to accept it.
    EXPECT_EQ(c.ws_get("/index.php?fc=module&module=tavoro&controller=api&resource=tavo_meta&output_format=JSON")
                  .parsed()["psVersion"],
              "1.6.1.24");
    // The route stays open but the module is gone, and the same address now gives the shop's "page
    // not found".
    s.shop.configure([](ShopConfig& cfg) { cfg.module_installed = false; });
    EXPECT_EQ(c.ws_get(bridge).status, 404);
  }
}

// Moves from a missing key to a wrong one, then to a missing permission, and last to a service
// that is switched off.
TEST(FakeShopWebservice, AuthenticationAndPermissions) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  EXPECT_EQ(c.get("/api/").status, 401);
  EXPECT_EQ(c.get("/api/", ShopClient::basic("WRONGKEY")).status, 401);
  s.shop.configure([](ShopConfig& cfg) {
    // clear() leaves the resource in the map with no methods. It therefore stays listed in the
    // index with its flags false, while calls to it get 401.
    cfg.permissions["tavo_bulk"].clear();
    cfg.permissions["specific_prices"].erase("delete");
  });
  EXPECT_EQ(c.ws_post("/api/tavo_bulk", R"({"entity":"product","rows":[]})").status, 401);
  Answer index = c.ws_get("/api/");
  EXPECT_NE(index.body.find("<tavo_bulk xlink:href"), std::string::npos);
  // Only an element with delete off and head on matches, which is specific_prices after the edit
  // above. tavo_bulk cannot match, as its head flag is false too.
  EXPECT_NE(index.body.find("delete=\"false\" head=\"true\">\n<description"), std::string::npos);
  s.shop.configure([](ShopConfig& cfg) { cfg.webservice_enabled = false; });
  EXPECT_EQ(c.ws_get("/api/").status, 503);
  // The webservice is still disabled from the step before. Getting 404 and not 503 shows that
  // rewriting is checked first.
  s.shop.configure([](ShopConfig& cfg) { cfg.url_rewriting = false; });
  EXPECT_EQ(c.ws_get("/api/").status, 404);
}

// The cursor is the id of the last change a client has seen. The feed can continue from it only
// while everything after it is still kept; otherwise the client is told to start over.
TEST(FakeShopWebservice, ChangeFeedAsksForResyncBelowThePurgePoint) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // Four edits give changes 1 to 4 for products 1, 2, 3 and 5, so the fourth change has id 4 but
  // entity 5.
  for (int id : {1, 2, 3, 5}) {
    Answer a = c.ctl("POST", "/edit", json{{"entity", "product"}, {"id", id}, {"set", {{"quantity", "7"}}}}.dump());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.parsed()["results"][0]["status"], "ok");
  }
  json page = c.ws_get("/api/tavo_changes?cursor=0&limit=3").parsed();
  EXPECT_EQ(page["changes"].size(), 3u);
  EXPECT_EQ(page["nextCursor"], 3);
  EXPECT_EQ(page["hasMore"], true);
  EXPECT_EQ(page["changes"][2]["entityId"], 3);

  // Drops changes 1 and 2 and keeps 3 and 4.
  ASSERT_EQ(c.ctl("POST", "/purge", R"({"through":2})").status, 200);
  // A client at cursor 1 has not seen change 2, which is gone. It gets resync and no changes, so
  // it cannot mistake the remaining ones for a complete list.
  json below = c.ws_get("/api/tavo_changes?cursor=1&limit=100").parsed();
  EXPECT_EQ(below["resync"], true);
  EXPECT_TRUE(below["changes"].empty());
  // Cursor 2 sits exactly on the purge point: this client has seen all that was dropped and can go
  // on with 3 and 4.
  json at = c.ws_get("/api/tavo_changes?cursor=2&limit=100").parsed();
  EXPECT_EQ(at["resync"], false);
  ASSERT_EQ(at["changes"].size(), 2u);
  EXPECT_EQ(at["changes"][0]["id"], 3);
  EXPECT_EQ(at["nextCursor"], 4);
  EXPECT_EQ(at["hasMore"], false);
  // A cursor the shop never reached (the shop was reset) cannot be served either.
  EXPECT_EQ(c.ws_get("/api/tavo_changes?cursor=99&limit=10").parsed()["resync"], true);
  // The shop's own cursor is the last change id, unaffected by purging.
  EXPECT_EQ(c.ws_get("/api/tavo_meta").parsed()["changeCursor"], 4);
}

// One request mixes five rows with different outcomes. Rows are judged one by one, so a failing
// row does not stop those after it.
TEST(FakeShopWebservice, BulkChecksExpectedValuesByValue) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // Row 1 expects "19.9" and passes, as prices are compared as numbers and not as text. Row 2
  // expects 8.00 while 9.90 is stored. Row 3 is forced and needs no "expect". Row 4 names a
  // product the demo shop lacks, and row 5 a field that does not exist.
  json request = {{"entity", "product"},
                  {"station", "Poste 1"},
                  {"rows",
                   {{{"id", 1}, {"set", {{"price", "21.00"}}}, {"expect", {{"price", "19.9"}}}},
                    {{"id", 2}, {"set", {{"price", "12.00"}}}, {"expect", {{"price", "8.00"}}}},
                    {{"id", 3}, {"set", {{"active", false}}}, {"force", true}},
                    {{"id", 4}, {"set", {{"price", "1.00"}}}},
                    {{"id", 5}, {"set", {{"colour", "bleu"}}}}}}};
  Answer a = c.ws_post("/api/tavo_bulk", request.dump());
  // The request as a whole succeeds even though three of its rows do not; a client has to read
  // each result.
  ASSERT_EQ(a.status, 200) << a.body;
  json r = a.parsed();
  ASSERT_EQ(r["results"].size(), 5u);
  EXPECT_EQ(r["results"][0]["status"], "ok");
  EXPECT_EQ(r["results"][1]["status"], "conflict");
  // A conflict brings the stored value along, so the client can show it without another read.
  EXPECT_EQ(r["results"][1]["current"]["price"], "9.900000");
  EXPECT_EQ(r["results"][2]["status"], "ok");
  EXPECT_EQ(r["results"][3]["status"], "error");
  EXPECT_EQ(r["results"][4]["status"], "error");
  EXPECT_EQ(r["results"][4]["message"], "champ inconnu : colour");
  // Only the two rows that were applied come back with their new state.
  ASSERT_EQ(r["rows"].size(), 2u);
  EXPECT_EQ(r["rows"][0]["price"], "21.00");
  EXPECT_EQ(r["rows"][1]["active"], false);
  // Checks the store itself: the conflicting price must be untouched.
  s.shop.store().with([](const ShopData& d) {
    EXPECT_EQ(d.products.at(2).price, "9.900000");
    // One change-feed entry per applied row.
    ASSERT_EQ(d.changes.size(), 2u);
    EXPECT_EQ(d.changes[0].entity_id, 1u);
    EXPECT_EQ(d.changes[1].entity_id, 3u);
  });

  // A body that cannot be parsed fails as a whole, unlike the bad rows above.
  EXPECT_EQ(c.ws_post("/api/tavo_bulk", "{not json").status, 400);
  EXPECT_EQ(c.ws_post("/api/tavo_bulk", R"({"entity":"planet","rows":[]})").parsed()["message"],
            "entité inconnue : planet");
}

// The client key is the client's own name for a creation. It lets the client undo the creation
// later without knowing the id the shop gave out.
TEST(FakeShopWebservice, CreationAndDeletionByClientKey) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // Id 0 marks a row that creates. This one copies product 1 with its images, then appends to the
  // name and replaces the reference.
  json create = {{"entity", "product"},
                 {"rows",
                  {{{"id", 0},
                    {"set",
                     {{"create",
                       {{"clientKey", "p17-1"},
                        {"duplicateOf", 1},
                        {"images", true},
                        {"nameSuffix", " (copie)"},
                        {"reference", "TS-ETE-01-B"}}}}}}}}};
  json r = c.ws_post("/api/tavo_bulk", create.dump()).parsed();
  ASSERT_EQ(r["results"][0]["status"], "ok") << r.dump();
  std::uint64_t id = r["results"][0]["id"].get<std::uint64_t>();
  EXPECT_GT(id, 144u);
  ASSERT_EQ(r["rows"].size(), 1u);
  EXPECT_EQ(r["rows"][0]["name"], "T-shirt « Été » coton bio (copie)");
  EXPECT_EQ(r["rows"][0]["reference"], "TS-ETE-01-B");
  EXPECT_NE(r["rows"][0]["imageId"], 1);  // copied images get ids of their own

  // The same key with "delete" is the undo. The id stays 0, as the shop finds the product through
  // the key.
  json undo = {{"entity", "product"},
               {"rows", {{{"id", 0}, {"set", {{"create", {{"clientKey", "p17-1"}, {"delete", true}}}}}}}}};
  json u = c.ws_post("/api/tavo_bulk", undo.dump()).parsed();
  EXPECT_EQ(u["results"][0]["status"], "ok");
  EXPECT_EQ(u["results"][0]["id"], id);
  // The product no longer exists, so there is no new state to send back, although the result still
  // names its id.
  EXPECT_TRUE(u["rows"].empty());
  EXPECT_EQ(c.ws_get("/api/tavo_products?ids=" + std::to_string(id)).parsed()["missingIds"], json::array({id}));
  // A second undo (one whose answer was lost, sent again) finds the key
  // holding nothing, and says so rather than deleting anything.
  json again = c.ws_post("/api/tavo_bulk", undo.dump()).parsed();
  EXPECT_EQ(again["results"][0]["status"], "conflict");
  EXPECT_EQ(again["results"][0]["message"], "aucune création sous la clé p17-1");
  EXPECT_EQ(again["results"][0]["current"], json({{"create", nullptr}}));
  json feed = c.ws_get("/api/tavo_changes?cursor=0&limit=10").parsed();
  // One upsert and one delete: the second undo changed nothing and must not add an entry to the
  // feed.
  ASSERT_EQ(feed["changes"].size(), 2u);
  EXPECT_EQ(feed["changes"][0]["op"], "upsert");
  EXPECT_EQ(feed["changes"][1]["op"], "delete");
  EXPECT_EQ(feed["changes"][1]["entityId"], id);
}

// An order lock belongs to a station. Another station can neither take nor release it, while the
// holder may renew it and give it back.
TEST(FakeShopWebservice, OrderLocksPerStation) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // Returns the first row's result as a copy, because the parsed answer it comes from is a
  // temporary.
  auto lock = [&](const std::string& station, const std::string& op, int order) {
    json req = {{"entity", "order"}, {"station", station}, {"rows", {{{"id", order}, {"set", {{"lock", op}}}}}}};
    return c.ws_post("/api/tavo_bulk", req.dump()).parsed()["results"][0];
  };
  EXPECT_EQ(lock("Poste 1", "take", 1)["status"], "ok");
  json refused = lock("Poste 2", "take", 1);
  EXPECT_EQ(refused["status"], "conflict");
  EXPECT_EQ(refused["message"], "verrouillée par Poste 1");
  EXPECT_EQ(lock("Poste 2", "release", 1)["status"], "conflict");
  EXPECT_EQ(lock("Poste 1", "refresh", 1)["status"], "ok");
  EXPECT_EQ(lock("Poste 1", "release", 1)["status"], "ok");
  // Works only because the holder released the lock just before; the same call was refused above.
  EXPECT_EQ(lock("Poste 2", "take", 1)["status"], "ok");
  json orders = c.ws_get("/api/tavo_orders?ids=1,3").parsed();
  EXPECT_EQ(orders["items"][0]["lockedBy"], "Poste 2");
  EXPECT_EQ(orders["items"][1]["lockedBy"], "Poste 2");  // seeded lock on order 3

  // The write goes through "stateQuiet" but the check is made on "state". Sent twice, the body
  // first moves the order from 1 to 2, then conflicts because 1 is no longer the state, and the
  // answer reports 2.
  json state = {{"entity", "order"}, {"rows", {{{"id", 4}, {"set", {{"stateQuiet", 2}}}, {"expect", {{"state", 1}}}}}}};
  EXPECT_EQ(c.ws_post("/api/tavo_bulk", state.dump()).parsed()["results"][0]["status"], "ok");
  EXPECT_EQ(c.ws_post("/api/tavo_bulk", state.dump()).parsed()["results"][0]["current"]["state"], 2);
}

// The log must keep requests as they were sent, so tests can check what a client really encodes.
TEST(FakeShopWebservice, RequestLogKeepsExactQueryText) {
  Started s(with("demo", "8.1.2", "/shop"));
  ShopClient c(s.shop);
  c.ws_get("/api/tavo_promos?campaign=Soldes%20%C3%A9t%C3%A9");
  c.ws_post("/api/tavo_bulk", R"({"entity":"product","rows":[]})");
  auto log = s.shop.request_log();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  // The logged path includes the shop prefix, unlike the paths given to the client.
  EXPECT_EQ(log[0].path, "/shop/api/tavo_promos");
  EXPECT_EQ(log[0].query, "campaign=Soldes%20%C3%A9t%C3%A9");
  EXPECT_EQ(log[1].body, R"({"entity":"product","rows":[]})");
  // Headers are searched one by one for the exact name, since the log holds them as pairs.
  bool has_auth = false;
  for (const auto& [k, v] : log[0].headers) has_auth = has_auth || k == "Authorization";
  EXPECT_TRUE(has_auth);
  // The control API shows the same log, again with the query still percent-encoded.
  json over_http = c.ctl("GET", "/log").parsed();
  EXPECT_EQ(over_http[0]["query"], "campaign=Soldes%20%C3%A9t%C3%A9");
  // The campaign filter decoded the label.
  EXPECT_EQ(c.ws_get("/api/tavo_promos?campaign=Soldes%20%C3%A9t%C3%A9").parsed()["prices"].size(), 2u);
}

// Each fault is tied to a route and changes the answer there, which lets tests put a client
// through failures on demand.
TEST(FakeShopWebservice, InjectedFaults) {
  Started s(with("2345"));
  ShopClient c(s.shop);
  ASSERT_EQ(
      c.ctl("POST", "/faults", R"([{"route":"tavo_products","skip":1,"times":1,"status":500,"body":"<html>oups</html>"},
                                         {"route":"/api/tavo_meta","drop":true},
                                         {"route":"tavo_orders","fewer":1}])")
          .status,
      200);
  EXPECT_EQ(c.ws_get("/api/tavo_products?after_id=0&limit=5").status, 200);
  Answer failed = c.ws_get("/api/tavo_products?after_id=0&limit=5");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "<html>oups</html>");
  EXPECT_EQ(c.ws_get("/api/tavo_products?after_id=0&limit=5").status, 200);
  EXPECT_EQ(c.ws_get("/api/tavo_meta").status, 0);  // no answer at all
  // The page holds a single item although 50 were allowed, and hasMore stays true. A client that
  // stops at the first short page would lose the rest; it has to go by hasMore.
  json orders = c.ws_get("/api/tavo_orders?after_id=0&limit=50&days=0").parsed();
  EXPECT_EQ(orders["items"].size(), 1u);
  EXPECT_EQ(orders["hasMore"], true);

  // Clears the earlier faults so that only the stall added next is in force.
  c.ctl("DELETE", "/faults");
  // The stall of 3000 ms is longer than the one-second read timeout set below, so the client gives
  // up before the shop closes the connection.
  s.shop.add_fault(Fault{.route = "tavo_categories", .stall_after = 10, .stall_ms = 3000, .close_after_stall = true});
  httplib::Client slow(ShopClient::root(s.shop.url()));
  slow.set_read_timeout(1);
  auto r = slow.Get("/api/tavo_categories", ShopClient::basic(s.shop.webservice_key()));
  EXPECT_FALSE(r);  // headers came, the body never finished
}

// Reads the demo shop's orders, documents, accounting period, customers and cart rules, then tries
// to delete two of the rules.
TEST(FakeShopWebservice, SalesReadsAndAccountingPeriod) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  json orders = c.ws_get("/api/tavo_orders?after_id=0&limit=500&days=90").parsed();
  EXPECT_EQ(orders["items"].size(), 6u);
  EXPECT_FALSE(orders["states"].empty());
  json lines = c.ws_get("/api/tavo_order_lines?ids=3").parsed();
  ASSERT_EQ(lines["items"].size(), 2u);
  // Stock may be below zero, so a reader must not take it for an unsigned number.
  EXPECT_EQ(lines["items"][0]["stock"], -3);
  // Order 4 has no invoice to give. It is listed as missing while the document of order 1 still
  // arrives.
  json pdf = c.ws_get("/api/tavo_order_pdf?ids=1,4&type=invoice&split=1").parsed();
  EXPECT_EQ(pdf["missing"], json::array({4}));
  ASSERT_EQ(pdf["documents"].size(), 1u);
  EXPECT_EQ(pdf["documents"][0]["pdf"].get<std::string>().rfind("JVBERi0", 0), 0u);  // "%PDF-"
  json period = c.ws_get("/api/tavo_accounting?from=2025-01-01&to=2025-01-31").parsed();
  EXPECT_EQ(period["shopCountry"], "FR");
  // Sorted before comparing, so the test pins which invoices fall in January but not their order.
  // The sequence has a gap at 103.
  std::vector<std::uint64_t> seq;
  for (const auto& i : period["invoices"]) seq.push_back(i["sequence"].get<std::uint64_t>());
  std::sort(seq.begin(), seq.end());
  EXPECT_EQ(seq, (std::vector<std::uint64_t>{101, 102, 104, 105}));
  EXPECT_EQ(period["slips"].size(), 1u);
  json customers = c.ws_get("/api/tavo_customers?after_id=0&limit=2").parsed();
  EXPECT_EQ(customers["items"].size(), 2u);
  EXPECT_EQ(customers["hasMore"], true);
  EXPECT_EQ(c.ws_get("/api/tavo_customers?groups=1").parsed()["groups"].size(), 5u);
  // An unknown single order is reported through "error", not through a list of missing ids.
  EXPECT_EQ(c.ws_get("/api/tavo_order?id=999").parsed()["error"], "commande introuvable");
  json rules = c.ws_get("/api/tavo_cart_rules?id=0").parsed();
  EXPECT_EQ(rules["items"].size(), 4u);
  // Deleting a rule is a "set" with an empty value, and "expect" holds the code the rule should
  // have, which guards against deleting another one.
  json purge = {{"entity", "cart_rule"},
                {"rows",
                 {{{"id", 2}, {"set", {{"cartRuleDelete", ""}}}, {"expect", {{"cartRuleDelete", "NOEL2024"}}}},
                  {{"id", 3}, {"set", {{"cartRuleDelete", ""}}}, {"expect", {{"cartRuleDelete", "ETE2025"}}}}}}};
  json purged = c.ws_post("/api/tavo_bulk", purge.dump()).parsed();
  EXPECT_EQ(purged["results"][0]["status"], "ok");
  EXPECT_EQ(purged["results"][1]["status"], "conflict");  // used by an order
}

// Covers the catalogue reads and the edits that reach inside a product: its combinations and its
// specific prices.
TEST(FakeShopWebservice, CatalogReadsAndSubRecordWrites) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  json texts = c.ws_get("/api/tavo_texts?ids=1,4").parsed();
  EXPECT_EQ(texts["languages"].size(), 2u);
  ASSERT_EQ(texts["items"].size(), 2u);
  EXPECT_EQ(texts["items"][0]["manufacturer"], "L'Atelier Éco");
  json category = c.ws_get("/api/tavo_texts?category=6").parsed();
  EXPECT_EQ(category["texts"]["1"]["name"], "Cuisine");
  json tree = c.ws_get("/api/tavo_categories").parsed();
  // The root category has no parent, which is written as 0.
  EXPECT_EQ(tree["items"][0]["parentId"], 0);
  EXPECT_EQ(tree["items"][0]["isRoot"], true);

  json combos = c.ws_get("/api/tavo_combinations?products=1,2").parsed();
  EXPECT_EQ(combos["combinations"].size(), 6u);
  EXPECT_EQ(combos["images"].size(), 3u);
  EXPECT_EQ(combos["groups"][1]["isColor"], true);
  // Combination edits travel as a field of their product, here product 1, so their outcome is the
  // result of that product's row.
  auto combination_row = [&](const json& value) {
    json req = {{"entity", "product"}, {"rows", {{{"id", 1}, {"set", {{"combinations", value}}}}}}};
    return c.ws_post("/api/tavo_bulk", req.dump()).parsed()["results"][0];
  };
  // The inner "expect" is checked as well: the stored quantity is 3, so expecting 2 puts the whole
  // row in conflict and the next call with 3 goes through.
  EXPECT_EQ(
      combination_row({{"update", {{{"id", 1}, {"set", {{"quantity", 9}}}, {"expect", {{"quantity", 2}}}}}}})["status"],
      "conflict");
  EXPECT_EQ(
      combination_row({{"update", {{{"id", 1}, {"set", {{"quantity", 9}}}, {"expect", {{"quantity", 3}}}}}}})["status"],
      "ok");
  // The new combination is named by a client key, and a negative quantity is accepted.
  EXPECT_EQ(combination_row({{"create",
                              {{{"clientKey", "d1a2b-0"},
                                {"attributeIds", {4, 12}},
                                {"default", false},
                                {"ean13", ""},
                                {"priceImpact", "1.5"},
                                {"quantity", -2},
                                {"reference", "TS-XL-N"}}}}})["status"],
            "ok");
  // Six combinations before, seven with the new one; deleting by client key brings the count back
  // to six.
  EXPECT_EQ(c.ws_get("/api/tavo_combinations?products=1").parsed()["combinations"].size(), 7u);
  EXPECT_EQ(combination_row({{"delete", {"d1a2b-0"}}})["status"], "ok");
  EXPECT_EQ(c.ws_get("/api/tavo_combinations?products=1").parsed()["combinations"].size(), 6u);

  // The same wrapping for specific prices, on product 8.
  auto price_row = [&](const json& value) {
    json req = {{"entity", "product"}, {"rows", {{{"id", 8}, {"set", {{"specificPrice", value}}}}}}};
    return c.ws_post("/api/tavo_bulk", req.dump()).parsed()["results"][0];
  };
  // A complete price rule with its campaign label and client key; the later calls need only the
  // key to find it again.
  json spec = {{"campaign", "Rentrée"},
               {"clientKey", "c1-8"},
               {"countryId", 0},
               {"from", "2026-09-01 00:00:00"},
               {"fromQuantity", 1},
               {"groupId", 0},
               {"reduction", "0.1"},
               {"reductionTax", true},
               {"reductionType", "percentage"},
               {"to", "2026-09-30 23:59:59"}};
  EXPECT_EQ(price_row(spec)["status"], "ok");
  json campaign = c.ws_get("/api/tavo_promos?campaign=Rentr%C3%A9e").parsed();
  ASSERT_EQ(campaign["prices"].size(), 1u);
  // The stored rule comes back as JSON text inside the JSON answer, so it has to be parsed a
  // second time.
  EXPECT_EQ(json::parse(campaign["prices"][0]["spec"].get<std::string>())["clientKey"], "c1-8");
  // Moves both dates and states the old ones in "expect". Sending it again conflicts, because the
  // first call has already changed the dates.
  json move = {{"clientKey", "c1-8"},
               {"expect", {{"from", "2026-09-01 00:00:00"}, {"to", "2026-09-30 23:59:59"}}},
               {"update", {{"from", "2026-09-02 00:00:00"}, {"to", "2026-10-01 00:00:00"}}}};
  EXPECT_EQ(price_row(move)["status"], "ok");
  EXPECT_EQ(price_row(move)["status"], "conflict");
  EXPECT_EQ(price_row({{"clientKey", "c1-8"}, {"delete", true}})["status"], "ok");
  // Product 8 has no other price, so removing the rule leaves its list empty.
  EXPECT_TRUE(c.ws_get("/api/tavo_promos?ids=8").parsed()["prices"].empty());
  json overview = c.ws_get("/api/tavo_promos").parsed();
  // Two campaigns remain; the one created above went away with its only price.
  EXPECT_EQ(overview["campaigns"].size(), 2u);
}

// Imports a product with two images, then adds images to it. An address the product already has is
// skipped, so repeating an import does no harm.
TEST(FakeShopWebservice, ImportedProductsGetTheirImagesOnce) {
  Started s(with("demo"));
  ShopClient c(s.shop);
  // The shop announces this ability in its meta answer, and a client can look for it before
  // sending addresses.
  EXPECT_NE(c.ws_get("/api/tavo_meta").body.find("\"import.media\""), std::string::npos);
  json create = {{"entity", "product"},
                 {"rows",
                  {{{"id", 0},
                    {"set",
                     {{"create",
                       {{"clientKey", "i1-2"},
                        {"name", "Nappe lin"},
                        {"active", false},
                        {"categories", {4, 5}},
                        {"defaultCategory", 4},
                        {"price", "20.000000"},
                        {"images", {"https://exemple.fr/a.jpg", "https://exemple.fr/b.jpg"}}}}}}}}}};
  json r = c.ws_post("/api/tavo_bulk", create.dump()).parsed();
  ASSERT_EQ(r["results"][0]["status"], "ok") << r.dump();
  const Id id = r["results"][0]["id"].get<Id>();
  // A second import of the same addresses adds only the new one.
  json more = {{"entity", "product"},
               {"rows",
                {{{"id", id},
                  {"set",
                   {{"images",
                     {{"create",
                       {{{"clientKey", "m1-0"}, {"url", "https://exemple.fr/b.jpg"}},
                        {{"clientKey", "m1-1"}, {"url", "https://exemple.fr/c.jpg"}}}}}}}}}}}};
  ASSERT_EQ(c.ws_post("/api/tavo_bulk", more.dump()).parsed()["results"][0]["status"], "ok");
  s.shop.store().with([&](ShopData& d) {
    const Product& p = d.products.at(id);
    // Fatal, because the lines below index into the images.
    ASSERT_EQ(p.images.size(), 3u);
    // The first imported image is the cover, and the later import is added at the end.
    EXPECT_TRUE(p.images[0].cover);
    EXPECT_EQ(p.images[2].url, "https://exemple.fr/c.jpg");
    EXPECT_FALSE(p.active);
    EXPECT_EQ(p.category_ids, (std::vector<Id>{4, 5}));
  });
}

}  // namespace
}  // namespace tavo_fakeshop::testing
