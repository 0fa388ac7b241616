// The canned answers of the page's browser tests are the back end's own
// answers on the main road against the fake shop. This test produces them and
// compares them with the files the page tests read, so the two cannot drift.
//
//   TAVO_PAGE_FIXTURES=write   rewrites the committed files instead.
//
// What changes from run to run (the shop's port, the temporary folder, the
// measured durations and file sizes) is replaced by fixed values first; each
// replacement is listed in `normalise`.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "backend_test.hpp"
#include "settings/settings.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/json.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kNow = 1773480600;  // 2026-03-14 09:30 UTC
constexpr const char* kShopUrl = "http://shop.example";
constexpr const char* kDataDir = "/home/demo/.local/share/com.calderwick.vardelle";
constexpr const char* kDownloadsDir = "/home/demo/Downloads";

std::filesystem::path committed_dir() {
  // Not __FILE__: a compiler cache may have made it relative to the build.
  return std::filesystem::path(TAVO_SOURCE_DIR) / "app" / "frontend" / "tests" / "e2e" / "fixtures";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PageFixturesTest : public testing::ShopBackendTest {
 protected:
  void SetUp() override {
    start();
    host_->manual_clock().set_unix_seconds(kNow);
  }

  // The text the page would receive, with the per-run values fixed.
  std::string normalise(std::string text) const {
    replace_all(text, shop().url(), kShopUrl);
    replace_all(text, "127.0.0.1:" + std::to_string(shop().port()), "shop.example");
    replace_all(text, host_->data_dir().string(), kDataDir);
    replace_all(text, host_->downloads_dir().string(), kDownloadsDir);
    Json value = Json::parse(text);
    if (value.is_object() && value.contains("steps")) {
      for (Json& step : value["steps"]) step["duration_ms"] = 0;
    }
    for (const char* size : {"cacheBytes", "settingsBytes"}) {
      if (value.is_object() && value.contains(size)) value[size] = 0;
    }
    return value.dump(2) + "\n";
  }

  // Runs a command that must succeed and keeps its answer under `name`.
  Json answer(const std::string& file, const std::string& command, const Json& args = Json::object()) {
    const Reply reply = call(*backend_, command, args.dump());
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    answers_[file] = normalise(reply.json);
    return Json::parse(reply.json);
  }

  // Runs a command that must fail and keeps its error under `name`.
  void refusal(const std::string& file, const std::string& command, const Json& args) {
    const Reply reply = call(*backend_, command, args.dump());
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    answers_[file] = normalise(reply.json);
  }

  // The profile of the main road, saved and opened, its first synchronisation done.
  void open_demo_shop() {
    const Json input = {{"id", nullptr},        {"kind", "webservice"},   {"name", "Boutique Démo"},
                        {"url", shop().url()},  {"clientId", ""},         {"secret", shop().webservice_key()},
                        {"station", "Atelier"}, {"devInsecureTls", true}, {"httpUser", ""},
                        {"httpPassword", ""}};
    const Reply saved = call(*backend_, "save_profile", Json{{"input", input}}.dump());
    ASSERT_TRUE(saved.ok) << saved.json;
    const std::string id = Json::parse(saved.json).at("id").get<std::string>();
    ASSERT_TRUE(call(*backend_, "catalog_open", Json{{"profileId", id}}.dump()).ok);
    ASSERT_TRUE(call(*backend_, "catalog_sync", Json{{"full", false}}.dump()).ok);
  }

  // The demo's order dates follow the real day; the recorded answers must not.
  void pin_order_dates() {
    const std::map<std::uint64_t, std::string> days = {{1, "2026-02-02"}, {2, "2026-02-09"}, {3, "2026-02-17"},
                                                       {4, "2026-03-09"}, {5, "2026-03-12"}, {6, "2026-02-12"}};
    shop().store().with([&](tavo_fakeshop::ShopData& d) {
      std::map<std::string, std::string> moved;
      for (auto& [id, order] : d.orders) {
        ASSERT_TRUE(days.contains(id)) << "the demo shop's orders changed: " << id;
        moved[order.date.substr(0, 10)] = days.at(id);
      }
      const auto fix = [&](std::string& date) {
        const auto found = moved.find(date.substr(0, 10));
        if (found != moved.end()) date.replace(0, 10, found->second);
      };
      for (auto& [id, order] : d.orders) {
        fix(order.date);
        for (auto& entry : order.history) fix(entry.date);
      }
      for (auto& [id, customer] : d.customers) fix(customer.last_order);
      for (auto& [id, rule] : d.cart_rules) {
        for (auto& cart : rule.carts) fix(cart.date);
      }
    });
  }

  // Compares the kept answers with the committed files, or rewrites them.
  void compare_with_committed() {
    const char* mode = std::getenv("TAVO_PAGE_FIXTURES");
    const bool write = mode != nullptr && std::string(mode) == "write";
    const std::filesystem::path dir = committed_dir();
    if (write) std::filesystem::create_directories(dir);
    for (const auto& [name, text] : answers_) {
      const std::filesystem::path path = dir / (name + ".json");
      if (write) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        continue;
      }
      ASSERT_TRUE(std::filesystem::exists(path)) << path << " missing: run with TAVO_PAGE_FIXTURES=write";
      EXPECT_EQ(read_file(path), text) << name << ": the page's canned answer differs from the back end's; "
                                       << "run with TAVO_PAGE_FIXTURES=write and check the page tests";
    }
  }

  std::map<std::string, std::string> answers_;
};

TEST_F(PageFixturesTest, MainRoadAnswersMatchThePageFixtures) {
  answer("list_profiles.empty", "list_profiles");
  answer("requirements", "requirements");
  answer("settings_info", "settings_info");

  const Json input = {{"id", nullptr},        {"kind", "webservice"},   {"name", "Boutique Démo"},
                      {"url", shop().url()},  {"clientId", ""},         {"secret", shop().webservice_key()},
                      {"station", "Atelier"}, {"devInsecureTls", true}, {"httpUser", ""},
                      {"httpPassword", ""}};
  answer("test_connection", "test_connection", {{"input", input}});
  const Json stored = answer("save_profile", "save_profile", {{"input", input}});
  answer("list_profiles", "list_profiles");
  ASSERT_TRUE(stored.contains("id")) << stored;

  const std::string id = stored.at("id").get<std::string>();
  answer("catalog_open", "catalog_open", {{"profileId", id}});
  answer("module_status", "module_status");
  answer("views_get", "views_get");
  answer("prefs_get", "prefs_get");
  answer("catalog_sync", "catalog_sync", {{"full", false}});
  answer("category_tree", "category_tree", {{"ids", Json::array()}});
  answer("catalog_query", "catalog_query", {{"query", {{"offset", 0}, {"limit", 200}}}});

  Json progress = Json::array();
  for (const auto& [event, payload] : host_->events()) {
    if (event == "sync-progress") progress.push_back(Json::parse(payload));
  }
  ASSERT_FALSE(progress.empty());
  answers_["sync-progress"] = progress.dump(2) + "\n";

  compare_with_committed();
}

// The import screen's road: a stock list opened, mapped by its headers,
// previewed and applied, its mapping saved as a profile; then a customer list.
TEST_F(PageFixturesTest, ImportAnswersMatchThePageFixtures) {
  open_demo_shop();
  const Json opened =
      answer("import_open", "import_open",
             {{"name", "stock.csv"}, {"data", tavo_base::base64::encode("Référence;Stock\nMUG-001;77\n")}});
  const Json options = {{"mapping", opened.at("mapping")}, {"key", "reference"}, {"create", false}};
  const Json preview = answer("import_preview", "import_preview", {{"options", options}});
  answer("bulk_apply.import", "bulk_apply", {{"planId", preview.at("planId")}});
  answer("import_profile_save", "import_profile_save",
         {{"name", "Stock fournisseur"}, {"mapping", opened.at("mapping")}, {"key", "reference"}});
  refusal("import_preview.refused", "import_preview",
          {{"options", {{"mapping", {nullptr, "quantity"}}, {"key", "reference"}, {"create", false}}}});

  const Json customers =
      answer("import_open.customers", "import_open",
             {{"name", "clients.csv"},
              {"data", tavo_base::base64::encode("E-mail;Groupes;Newsletter\njean.dupont@example.fr;VIP « Or »;oui\n"
                                                 "inconnu@example.fr;;\n")}});
  answer("customer_import_preview", "customer_import_preview", {{"mapping", customers.at("customerMapping")}});

  // The export tab: the active products with two columns, then the customers
  // read live (no sales copy yet) from a shop whose customer list fails.
  answer("catalog_export.tab", "catalog_export",
         {{"query",
           {{"search", ""},
            {"active", true},
            {"quick", nullptr},
            {"category", nullptr},
            {"sort", "id"},
            {"desc", false},
            {"offset", 0},
            {"limit", 0}}},
          {"ids", Json::array()},
          {"columns", {"reference", "quantity"}}});
  shop().add_fault({.route = "tavo_customers", .status = 500});
  refusal("customers_list.unreachable", "customers_list", Json::object());
  compare_with_committed();
}

// The journal screen's road: a price change that meets two products changed
// on the shop and one product gone, its lines and export, then each
// follow-up: the retry of the error, the forced conflicts and the undo.
TEST_F(PageFixturesTest, JournalAndFollowUpAnswersMatchThePageFixtures) {
  open_demo_shop();
  answer("settings_info.open", "settings_info");

  std::vector<std::uint64_t> priced;
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, product] : d.products) {
      // A free product stays free under a percentage: it would not be planned.
      if (product.price.find_first_not_of("0.") != std::string::npos) priced.push_back(id);
    }
  });
  ASSERT_GE(priced.size(), 4u);
  const Reply preview =
      call(*backend_, "price_preview",
           Json{{"ids", priced}, {"op", {{"change", "percent"}, {"value", "10"}, {"base", "ht"}, {"rounding", "cent"}}}}
               .dump());
  ASSERT_TRUE(preview.ok) << preview.json;

  // Behind the application's back: two prices edited, one product deleted.
  std::optional<tavo_fakeshop::Product> removed;
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    d.products.at(priced[0]).price = "77.000000";
    d.products.at(priced[1]).price = "78.000000";
    removed = d.products.at(priced[2]);
    d.products.erase(priced[2]);
  });
  const Json applied = answer("bulk_apply", "bulk_apply", {{"planId", Json::parse(preview.json).at("planId")}});
  const auto action_id = applied.at("actionId").get<std::int64_t>();
  ASSERT_EQ(applied.at("report").at("conflicts"), 2);
  ASSERT_EQ(applied.at("report").at("errors"), 1);

  const Json actions = answer("journal_list", "journal_list");
  ASSERT_EQ(actions.size(), 1u);
  const std::string kind = actions.at(0).at("kind").get<std::string>();
  answer("journal_detail", "journal_detail", {{"actionId", action_id}, {"kind", kind}});
  answer("journal_export", "journal_export", {{"actionId", action_id}, {"kind", kind}});

  // The product is back: the retry writes it.
  shop().store().with([&](tavo_fakeshop::ShopData& d) { d.products.emplace(priced[2], *removed); });
  const Json retry =
      answer("journal_retry_preview", "journal_retry_preview", {{"actionId", action_id}, {"force", false}});
  const Json retried = answer("bulk_apply.retry", "bulk_apply", {{"planId", retry.at("planId")}});
  EXPECT_EQ(retried.at("report").at("ok"), 1);

  const Json force =
      answer("journal_retry_preview.force", "journal_retry_preview", {{"actionId", action_id}, {"force", true}});
  const Json forced = answer("bulk_apply.force", "bulk_apply", {{"planId", force.at("planId")}});
  EXPECT_EQ(forced.at("report").at("ok"), 2);

  const Json undo = answer("undo_preview", "undo_preview", {{"actionId", action_id}});
  const Json undone = answer("bulk_apply.undo", "bulk_apply", {{"planId", undo.at("planId")}});
  EXPECT_EQ(undone.at("report").at("ok"), applied.at("report").at("ok"));
  refusal("undo_preview.refused", "undo_preview", {{"actionId", action_id}});
  const Json after = answer("journal_list.after", "journal_list");
  EXPECT_EQ(after.size(), 4u);

  answer("settings_backup", "settings_backup");
  refusal("module_zip_save.refused", "module_zip_save", Json::object());
  compare_with_committed();
}

// The categories screen's road (the list, a subcategory created then undone,
// a category's texts and image) and the previews of the category, texts and
// duplication dialogs on the demo catalogue.
TEST_F(PageFixturesTest, CategoryAndTextsAnswersMatchThePageFixtures) {
  open_demo_shop();
  answer("categories_list", "categories_list");
  const Json create = {{"kind", "create"}, {"name", "Soldes d'hiver"}, {"parentId", 7}, {"active", true}};
  const Json created = answer("category_edit_preview", "category_edit_preview", {{"edit", create}});
  const Json applied = answer("bulk_apply.category", "bulk_apply", {{"planId", created.at("planId")}});
  ASSERT_EQ(applied.at("report").at("ok"), 1);
  answer("categories_list.created", "categories_list");
  const Json undo = answer("undo_preview.category", "undo_preview", {{"actionId", applied.at("actionId")}});
  const Json undone = answer("bulk_apply.category_undo", "bulk_apply", {{"planId", undo.at("planId")}});
  ASSERT_EQ(undone.at("report").at("ok"), 1);
  answer("category_edit_preview.unchanged", "category_edit_preview",
         {{"edit", {{"kind", "rename"}, {"id", 3}, {"name", "Maison"}}}});
  refusal("category_edit_preview.refused", "category_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 8}}}});

  answer("category_texts", "category_texts", {{"id", 3}});
  answer("category_texts_preview", "category_texts_preview",
         {{"id", 3},
          {"texts",
           {{"1",
             {{"metaTitle", "Maison et décoration"},
              {"metaDescription", ""},
              {"linkRewrite", "maison"},
              {"description", ""}}}}}});
  answer("category_image_preview", "category_image_preview", {{"id", 3}, {"data", nullptr}});

  answer("category_tree.selection", "category_tree", {{"ids", {2, 3}}});
  answer("category_preview", "category_preview",
         {{"ids", {2, 3}}, {"op", {{"mode", "add"}, {"categories", {9}}, {"defaultCategory", 9}}}});
  answer("category_preview.blocked", "category_preview",
         {{"ids", {2, 3}}, {"op", {{"mode", "remove"}, {"categories", {4}}, {"defaultCategory", nullptr}}}});

  answer("texts_languages", "texts_languages");
  answer("product_texts", "product_texts", {{"id", 2}});
  answer("texts_preview", "texts_preview",
         {{"ids", {2, 3}},
          {"op",
           {{"mode", "template"},
            {"fields", {"metaTitle", "metaDescription"}},
            {"langs", {1, 2}},
            {"templates",
             Json::array({Json::array({"metaTitle", "{name} - {manufacturer} | Boutique"}),
                          Json::array({"metaDescription",
                                       "{name} {manufacturer} à {price}. Livraison et retours faciles."})})}}}});
  answer("products_duplicate_preview", "products_duplicate_preview",
         {{"ids", {2, 3}}, {"nameSuffix", " (copie)"}, {"referenceSuffix", "-COPIE"}, {"images", true}});
  answer("products_copy_images_preview", "products_copy_images_preview", {{"ids", {2, 3}}, {"source", 2}});
  compare_with_committed();
}

// The combination dialogs on the demo shop's T-shirt: its combinations, the
// grid of products 1 and 2 with a stock preview, a blocked EAN13 and an image
// choice, then black and red in sizes S, M and XL (two of them exist) planned
// and created.
TEST_F(PageFixturesTest, CombinationAnswersMatchThePageFixtures) {
  open_demo_shop();
  answer("combinations_info", "combinations_info", {{"productId", 1}});
  answer("combos_grid", "combos_grid", {{"productIds", {1, 2}}});
  answer("combos_preview", "combos_preview",
         {{"productIds", {1, 2}},
          {"comboIds", {4}},
          {"op", {{"kind", "stock"}, {"mode", "adjust"}, {"value", -5}, {"floorZero", false}}}});
  answer("combos_preview.blocked", "combos_preview",
         {{"productIds", {1, 2}},
          {"comboIds", {2, 3, 4}},
          {"op", {{"kind", "value"}, {"field", "ean13"}, {"value", "3760123450041"}, {"onlyIfEmpty", false}}}});
  answer("combos_images_preview", "combos_images_preview",
         {{"productIds", {1, 2}}, {"comboIds", {4}}, {"images", {{"1", {2, 1}}}}});
  const Json drafts = answer("combinations_generate", "combinations_generate",
                             {{"productId", 1},
                              {"values", {12, 10, 1, 2, 4}},
                              {"template", "{ref}-{Taille}-{Couleur}"},
                              {"quantity", 0},
                              {"eanPrefix", nullptr}});
  ASSERT_EQ(drafts.size(), 4u);
  refusal("combinations_generate.refused", "combinations_generate",
          {{"productId", 1},
           {"values", {1, 2, 3, 4, 10, 11, 12, 13}},
           {"template", "{ref}"},
           {"quantity", 0},
           {"eanPrefix", "20012345678"}});
  const Json plan = answer("combinations_plan", "combinations_plan", {{"productId", 1}, {"drafts", drafts}});
  const Json applied = answer("bulk_apply.combinations", "bulk_apply", {{"planId", plan.at("planId")}});
  ASSERT_EQ(applied.at("report").at("ok"), 1);
  compare_with_committed();
}

// The product card's road on T-shirt « Été » (product 1): its detail, two
// fields saved together, the undo, its texts; the extra-field and cell-edit
// dialogs on products 2 and 3; the catalogue's export.
TEST_F(PageFixturesTest, ProductCardAnswersMatchThePageFixtures) {
  open_demo_shop();
  answer("product_detail", "product_detail", {{"id", 1}});
  const Json refused = answer("cells_preview.refused", "cells_preview",
                              {{"edits", {{{"id", 1}, {"column", "ean13"}, {"value", "12"}}}}});
  ASSERT_EQ(refused.at("errors"), 1);
  const Json saved = answer("cells_preview.card", "cells_preview",
                            {{"edits",
                              {{{"id", 1}, {"column", "reference"}, {"value", "TS-ETE-02"}},
                               {{"id", 1}, {"column", "price"}, {"value", "21,5"}}}}});
  ASSERT_EQ(saved.at("changed"), 2);
  const Json applied = answer("bulk_apply.cells", "bulk_apply", {{"planId", saved.at("planId")}});
  ASSERT_EQ(applied.at("report").at("ok"), 1);  // one product row
  answer("product_detail.after", "product_detail", {{"id", 1}});
  const Json undo = answer("undo_preview.cells", "undo_preview", {{"actionId", applied.at("actionId")}});
  const Json undone = answer("bulk_apply.cells_undo", "bulk_apply", {{"planId", undo.at("planId")}});
  ASSERT_EQ(undone.at("report").at("ok"), 1);
  answer("product_texts.card", "product_texts", {{"id", 1}});

  // A PrestaShop 1.7.6: no "mpn" yet.
  shop().configure([](tavo_fakeshop::ShopConfig& config) { std::erase(config.extra_fields, std::string("mpn")); });
  answer("extra_fields", "extra_fields");
  answer("extra_preview", "extra_preview",
         {{"ids", {2, 3}}, {"field", "visibility"}, {"value", "catalog"}, {"onlyIfEmpty", false}});
  const Json upc = answer("extra_preview.upc", "extra_preview",
                          {{"ids", {2, 3}}, {"field", "upc"}, {"value", "012345678905"}, {"onlyIfEmpty", true}});
  answer("bulk_apply.extra", "bulk_apply", {{"planId", upc.at("planId")}});
  answer(
      "cells_preview", "cells_preview",
      {{"edits",
        {{{"id", 2}, {"column", "price"}, {"value", "12,60"}}, {{"id", 3}, {"column", "price"}, {"value", "abc"}}}}});
  answer("catalog_export", "catalog_export",
         {{"query", {{"offset", 0}, {"limit", 200}}},
          {"ids", Json::array()},
          {"columns", {"reference", "name", "price"}}});
  compare_with_committed();
}

// The orders screen's road on the demo shop: the first sales copy and its
// progress, the cached list, an order's lines and card, orders 4, 5 and 6
// moved to "Expédié" without e-mail, pasted tracking numbers, the reports,
// and picking's live list and locks.
TEST_F(PageFixturesTest, OrdersAndReportAnswersMatchThePageFixtures) {
  pin_order_dates();
  open_demo_shop();
  const std::size_t events_before = host_->events().size();
  answer("sales_sync", "sales_sync", {{"full", false}});
  Json progress = Json::array();
  const auto events = host_->events();
  for (std::size_t at = events_before; at < events.size(); ++at) {
    if (events[at].first == "sales-progress") progress.push_back(Json::parse(events[at].second));
  }
  ASSERT_FALSE(progress.empty());
  answers_["sales-progress"] = progress.dump(2) + "\n";

  const Json list = answer("orders_list", "orders_list", {{"since", nullptr}});
  ASSERT_EQ(list.at("cachedAt"), kNow);
  std::vector<std::uint64_t> ids;
  for (const Json& order : list.at("items")) ids.push_back(order.at("id").get<std::uint64_t>());
  answer("order_lines", "order_lines", {{"ids", ids}});
  answer("order_detail", "order_detail", {{"id", 4}});

  const Json preview = answer("orders_state_preview", "orders_state_preview",
                              {{"ids", {4, 5, 6}}, {"stateId", 4}, {"email", false}, {"skipShipped", false}});
  ASSERT_EQ(preview.at("label"), "Statut « Expédié » : 3 commandes (sans e-mail)");
  const Json applied = answer("bulk_apply.orders", "bulk_apply", {{"planId", preview.at("planId")}});
  ASSERT_EQ(applied.at("report").at("ok"), 3) << applied;
  answer("sales_sync.after", "sales_sync", {{"full", false}});
  answer("orders_list.after", "orders_list", {{"since", nullptr}});

  const std::string reference = list.at("items").at(2).at("reference").get<std::string>();
  answer(
      "orders_tracking_preview", "orders_tracking_preview",
      {{"text", reference + "\t6A123456\nINCONNUE\t6A999"}, {"shipState", 4}, {"email", true}, {"overwrite", false}});
  answer("report_sales", "report_sales", {{"from", "2000-01-01"}, {"to", "2100-12-31"}});
  answer("report_stock", "report_stock");
  const Json live = answer("orders_list_live", "orders_list_live");
  std::vector<std::uint64_t> free;
  for (const Json& order : live.at("items")) {
    if (order.at("lockedBy").is_null() || order.at("lockedBy").get<std::string>().empty())
      free.push_back(order.at("id").get<std::uint64_t>());
  }
  answer("orders_lock", "orders_lock", {{"ids", free}, {"op", "take"}});
  compare_with_committed();
}

// The accounting panel's road on the demo shop's January 2025: the default
// chart of accounts, the preview of both journals, the FEC of the sales, and
// the refusal of a journal left unbalanced by one invoice.
TEST_F(PageFixturesTest, AccountingAnswersMatchThePageFixtures) {
  open_demo_shop();
  const Json settings = answer("accounting_settings", "accounting_settings");
  const Json period = {{"from", "2025-01-01"}, {"to", "2025-01-31"}, {"settings", settings}};
  const Json preview = answer("accounting_preview", "accounting_preview", period);
  ASSERT_EQ(preview.at("sales").at("totalDebit"), "479.90");
  Json fec = period;
  fec["format"] = "fec";
  fec["what"] = "sales";
  ASSERT_EQ(answer("accounting_export", "accounting_export", fec),
            host_->downloads_dir().string() + "/Vardelle/Comptabilité/FEC20250131-ventes.txt");
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.accounting.invoices.at(2).total_tax_incl = "120.10"; });
  const Json unbalanced = answer("accounting_preview.unbalanced", "accounting_preview", period);
  ASSERT_EQ(unbalanced.at("sales").at("anomalies").size(), 2u);
  refusal("accounting_export.unbalanced", "accounting_export", fec);
  compare_with_committed();
}

// The customers and promotions screens' road on the demo shop: the cached
// customers and their groups, a customer's card and a product's buyers, the
// newsletter switched on for Jean Dupont, a group created, a campaign
// planned, moved and copied, and the purge of the expired promo codes.
TEST_F(PageFixturesTest, CustomersAndPromotionAnswersMatchThePageFixtures) {
  pin_order_dates();
  open_demo_shop();
  ASSERT_TRUE(call(*backend_, "sales_sync", Json{{"full", false}}.dump()).ok);

  answer("customers_list", "customers_list");
  answer("customer_detail", "customer_detail", {{"id", 1}});
  answer("customers_by_product", "customers_by_product",
         {{"productId", 1}, {"attributeId", 0}, {"from", "2025-09-13"}, {"to", "2026-03-14"}, {"validOnly", true}});
  answer("customers_groups_preview", "customers_groups_preview", {{"ids", {1, 2}}, {"add", {5}}, {"remove", {3}}});
  const Json newsletter =
      answer("customers_newsletter_preview", "customers_newsletter_preview", {{"ids", {1}}, {"on", true}});
  ASSERT_EQ(newsletter.at("label"), "Newsletter activée : 1 client");
  const Json subscribed = answer("bulk_apply.newsletter", "bulk_apply", {{"planId", newsletter.at("planId")}});
  ASSERT_EQ(subscribed.at("report").at("ok"), 1) << subscribed;
  ASSERT_TRUE(call(*backend_, "sales_sync", Json{{"full", false}}.dump()).ok);
  answer("customers_list.after", "customers_list");

  answer("groups_list", "groups_list");
  answer("group_edit_preview", "group_edit_preview",
         {{"edit",
           {{"kind", "create"},
            {"name", "Grossistes"},
            {"reduction", "12,5"},
            {"taxIncluded", false},
            {"showPrices", true}}}});
  refusal("group_edit_preview.refused", "group_edit_preview",
          {{"edit", {{"kind", "delete"}, {"id", 1}, {"replacement", 3}}}});

  answer("promos_overview", "promos_overview");
  answer("promo_preview", "promo_preview",
         {{"ids", {1, 2, 5, 42, 55}},
          {"op",
           {{"campaign", "Soldes été"},
            {"kind", "percent"},
            {"value", "20"},
            {"from", "2025-07-10"},
            {"to", "2025-07-20"},
            {"groupId", 0},
            {"countryId", 0},
            {"fromQuantity", 1},
            {"rounding", "x90"},
            {"floorAtCost", true}}}});
  answer("campaign_prices", "campaign_prices", {{"label", "Soldes été"}});
  answer("campaign_delete_preview", "campaign_delete_preview", {{"label", "Soldes été"}});
  answer("campaign_dates_preview", "campaign_dates_preview",
         {{"label", "Soldes été"}, {"from", "2025-07-15"}, {"to", "2025-08-14"}});
  refusal("campaign_dates_preview.refused", "campaign_dates_preview",
          {{"label", "Soldes été"}, {"from", "2025-07-31"}, {"to", "2025-07-01"}});
  answer("campaign_duplicate_preview", "campaign_duplicate_preview",
         {{"label", "Soldes été"}, {"newLabel", "Soldes août"}, {"from", "2025-08-01"}, {"to", "2025-08-14"}});
  refusal("campaign_duplicate_preview.refused", "campaign_duplicate_preview",
          {{"label", "Black Friday & Co"}, {"newLabel", "Soldes été"}, {"from", ""}, {"to", ""}});

  answer("cart_rules", "cart_rules", {{"id", nullptr}});
  answer("cart_rules.usage", "cart_rules", {{"id", 3}});
  answer("cart_rules.visitor", "cart_rules", {{"id", 2}});
  const Json purge =
      answer("cart_rules_purge_preview", "cart_rules_purge_preview", {{"nowLocal", "2026-03-14 10:30:00"}});
  ASSERT_EQ(purge.at("label"), "Suppression de 1 code promo périmé non utilisé");
  const Json purged = answer("bulk_apply.purge", "bulk_apply", {{"planId", purge.at("planId")}});
  ASSERT_EQ(purged.at("report").at("ok"), 1) << purged;
  answer("cart_rules.after", "cart_rules", {{"id", nullptr}});
  compare_with_committed();
}

// The update answers, from the update service that the fake shop also
// plays (over HTTPS, the only scheme the check speaks).
TEST_F(PageFixturesTest, UpdateAnswersMatchThePageFixtures) {
  tavo_fakeshop::FakeShop service(tavo_fakeshop::Options{.https = true, .seed = "empty"});
  ASSERT_FALSE(service.start().has_value());
  auto opened = tavo_store::journal::Journal::open(dir_.path() / "updates.db");
  ASSERT_TRUE(opened);
  bulk::JournalState journal(std::move(*opened));
  updates::Settings settings;
  settings.base_url = service.url();
  settings.public_key = service.update_public_key();
  settings.pinned_ca_pem = service.certificate_pem();
  settings.current_version = std::string(settings::app_version());
  settings.target = std::string(settings::os_name());
  settings.arch = "x86_64";

  const auto keep = [&](const std::string& file) {
    const auto info = updates::check(settings, journal);
    ASSERT_TRUE(info) << info.error().debug();
    answers_[file] = normalise(tavo_base::json::write(*info));
  };
  keep("update_check");
  service.configure([](tavo_fakeshop::ShopConfig& config) {
    tavo_fakeshop::UpdateOffer offer;
    offer.version = "9.0.0-beta.1";
    offer.notes = "Nouveau picking par lots.";
    offer.package = "signed elsewhere";
    config.updates["beta"] = offer;
  });
  ASSERT_TRUE(updates::set_channel(journal, "beta"));
  keep("update_check.beta");
  compare_with_committed();
}

}  // namespace
}  // namespace tavo_app_lib
