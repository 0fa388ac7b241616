// The configuration screen: installation facts, the journal backup, the
// page's per-shop documents and the companion module's archive.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "backend_test.hpp"
#include "catalog/catalog.hpp"
#include "settings/settings.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/sha256.hpp"
#include "tavo_connector/testing/fake_connector.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::settings {
namespace {

namespace fs = std::filesystem;
using tavo_connector::testing::FakeConnector;
using testing::call;

// Every table with its rows, in a stable order.
std::map<std::string, std::vector<std::string>> dump_database(const fs::path& path) {
  // Stays empty when the database cannot be opened, so a caller has to check for that before
  // comparing two dumps.
  std::map<std::string, std::vector<std::string>> out;
  sqlite3* db = nullptr;
  // Read-only mode does not create a missing file, and the dump cannot change what it compares.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite normally hands out a handle even when opening fails, and it has to be closed all the
    // same.
    sqlite3_close(db);
    return out;
  }
  std::vector<std::string> tables;
  // SQLite's internal tables are left out. The callback receives the vector through its untyped
  // first argument, and returning 0 lets the query go on.
  sqlite3_exec(
      db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
      [](void* list, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(list)->push_back(values[0]);
        return 0;
      },
      &tables, nullptr);
  for (const std::string& table : tables) {
    // The entry is created before the query, so a table without rows still counts in the
    // comparison.
    auto& rows = out[table];
    sqlite3_exec(
        db, ("SELECT * FROM \"" + table + "\" ORDER BY 1").c_str(),
        [](void* list, int count, char** values, char**) {
          std::string row;
          // Each value is followed by a bar and a null is spelled out: a row of 1, null and a
          // becomes "1|NULL|a|".
          for (int i = 0; i < count; ++i) row += (values[i] ? values[i] : "NULL") + std::string("|");
          static_cast<std::vector<std::string>*>(list)->push_back(row);
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// Calls the settings functions directly, with a journal on disk, a fake connector and a session
// set by hand, without going through the dispatcher.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = tavo_store::journal::Journal::open(dir_.path() / "settings.db");
    ASSERT_TRUE(opened);
    journal_ = std::make_unique<bulk::JournalState>(std::move(*opened));
  }

  // Makes a new session current for the given profile. Journal and connector stay the same across
  // calls, so a test can switch shops and come back. The session gets no catalog store; a test
  // that needs one adds it.
  std::shared_ptr<catalog::Session> open_shop(const std::string& profile_id) {
    auto session = std::make_shared<catalog::Session>();
    session->shop_profile.id = profile_id;
    session->shop_connector = connector_;
    current_.replace(session);
    return session;
  }

  // Puts an archive, and a version file if one is given, where the host looks for its resources.
  // Without a version no such file is written, which is a case of its own.
  void bundle(std::optional<std::string> version, std::string archive = "PK\x03\x04 module") {
    const fs::path resources = host_.resource_dir();
    fs::create_directories(resources);
    ASSERT_TRUE(tavo_base::write_file_atomic(resources / "tavoro.zip", archive));
    if (version) {
      ASSERT_TRUE(tavo_base::write_file_atomic(resources / "tavoro.version", *version));
    }
  }

  // Comes first because host_ is built from its path.
  testing::TempDir dir_;
  testing::TestHost host_{dir_.path()};
  catalog::Current current_;
  std::unique_ptr<bulk::JournalState> journal_;
  std::shared_ptr<FakeConnector> connector_ = std::make_shared<FakeConnector>();
};

TEST_F(SettingsTest, DocumentsBelongToTheOpenProfile) {
  // The same refusal is expected from reading and writing both documents when no shop is open.
  const auto none = tavo_core::AppError::validation("aucune boutique ouverte");
  EXPECT_EQ(prefs_get(current_, *journal_).error(), none);
  EXPECT_EQ(prefs_set(current_, *journal_, "{}").error(), none);
  EXPECT_EQ(views_get(current_, *journal_).error(), none);
  EXPECT_EQ(views_set(current_, *journal_, "[]").error(), none);

  open_shop("p1");
  // A profile that has saved nothing yet reads as a success without a value.
  EXPECT_EQ(prefs_get(current_, *journal_).value(), std::nullopt);
  // Any valid JSON is accepted, not just objects, and the text comes back byte for byte with its
  // spaces. The saved text "null" is a value, distinct from nothing saved.
  for (const char* text : {"null", "42", " {\"density\": \"compact\"} "}) {
    ASSERT_TRUE(prefs_set(current_, *journal_, text)) << text;
    EXPECT_EQ(prefs_get(current_, *journal_).value(), std::optional<std::string>(text));
  }
  // JSON cut off in the middle is refused before it is stored; the last check of this group finds
  // the previous document intact.
  const auto unreadable = prefs_set(current_, *journal_, "{\"a\":");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), tavo_core::AppError::Kind::Validation);
  EXPECT_TRUE(unreadable.error().text().starts_with("préférences illisibles : ")) << unreadable.error().text();
  EXPECT_EQ(prefs_get(current_, *journal_).value(), std::optional<std::string>(" {\"density\": \"compact\"} "));

  // Views are never examined.
  ASSERT_TRUE(views_set(current_, *journal_, "pas du JSON \xC3\xA9"));
  EXPECT_EQ(views_get(current_, *journal_).value(), std::optional<std::string>("pas du JSON \xC3\xA9"));

  // Documents are kept by profile id: p2 starts with none, and reopening p1 through a new session
  // finds its own again.
  open_shop("p2");
  EXPECT_EQ(prefs_get(current_, *journal_).value(), std::nullopt);
  EXPECT_EQ(views_get(current_, *journal_).value(), std::nullopt);
  open_shop("p1");
  EXPECT_EQ(views_get(current_, *journal_).value(), std::optional<std::string>("pas du JSON \xC3\xA9"));
}

TEST_F(SettingsTest, BackupIsACopyOfTheJournal) {
  open_shop("p1");
  ASSERT_TRUE(prefs_set(current_, *journal_, R"({"theme":"clair"})"));
  ASSERT_TRUE(views_set(current_, *journal_, "[1,2]"));
  // The clock is set by hand because its seconds go into the file name, here
  // settings-1700000000.db.
  host_.manual_clock().set_unix_seconds(1'700'000'000);
  const auto path = settings_backup(host_, *journal_);
  ASSERT_TRUE(path) << path.error().debug();
  EXPECT_EQ(*path, (host_.downloads_dir() / "Vardelle" / "settings-1700000000.db").string());
  const auto copy = dump_database(*path);
  // Two dumps that both failed would be equal, so the copy must first be shown to hold something.
  EXPECT_FALSE(copy.empty());
  // Tables and rows are compared instead of file bytes, since two databases with the same content
  // need not be laid out alike. The journal is still open while this runs.
  EXPECT_EQ(copy, dump_database(dir_.path() / "settings.db"));
  // The same second names the same file, which is replaced.
  EXPECT_EQ(settings_backup(host_, *journal_).value(), *path);
  // A clock before the epoch reads 0.
  host_.manual_clock().set_unix_nanos(0);
  EXPECT_TRUE(settings_backup(host_, *journal_).value().ends_with("settings-0.db"));
}

TEST_F(SettingsTest, BundledArchiveIsDescribedAndSaved) {
  // The spaces and the newline around the version must not reach the description or the file name.
  bundle("  1.4.0\n", "PK archive bytes");
  const auto described = module_bundle(host_);
  ASSERT_TRUE(described);
  const auto [archive, contents] = described.value_or(std::pair<fs::path, ModuleBundle>{});
  EXPECT_EQ(archive, host_.resource_dir() / "tavoro.zip");
  // The size is the archive's length in bytes: "PK archive bytes" has 16. The comparison of the
  // whole text also fixes the order of the keys.
  EXPECT_EQ(tavo_base::json::write(contents),
            R"({"version":"1.4.0","sha256":")" + tavo_base::sha256_hex("PK archive bytes") + R"(","bytes":16})");
  const auto saved = module_zip_save(host_);
  ASSERT_TRUE(saved) << saved.error().debug();
  EXPECT_EQ(*saved, (host_.downloads_dir() / "Vardelle" / "tavoro-1.4.0.zip").string());
  EXPECT_EQ(tavo_base::read_file(*saved).value_or(""), "PK archive bytes");
  // Saving again gives the same path, without a numbered second copy.
  EXPECT_EQ(module_zip_save(host_).value(), *saved);
}

TEST_F(SettingsTest, ArchiveWithoutVersionOrWithoutArchive) {
  // With no archive in the resources there is nothing to describe or to save, and the message
  // names the script that builds one.
  EXPECT_EQ(module_zip_save(host_).error(),
            tavo_core::AppError::server("zip du module absent de l'app (module/build-zip.sh)"));
  EXPECT_FALSE(module_bundle(host_));

  // An archive without a version file, even an empty one, still counts as bundled. Its version is
  // an empty text, and the saved file falls back to tavoro-module.zip.
  bundle(std::nullopt, "");
  const auto described = module_bundle(host_);
  ASSERT_TRUE(described);
  const ModuleBundle contents = described.value_or(std::pair<fs::path, ModuleBundle>{}).second;
  EXPECT_EQ(contents.version, "");
  EXPECT_EQ(contents.bytes, 0u);
  EXPECT_EQ(contents.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(module_zip_save(host_).value().ends_with("/tavoro-module.zip"));
  // A version that would step out of the folder names no other file.
  ASSERT_TRUE(tavo_base::write_file_atomic(host_.resource_dir() / "tavoro.version", "../../x"));
  EXPECT_EQ(fs::path(module_zip_save(host_).value()).parent_path(), host_.downloads_dir() / "Vardelle");
}

TEST_F(SettingsTest, ModuleStatusReportsTheShopInside) {
  // An open shop is required even though the bundled version could be read without one.
  EXPECT_EQ(module_status(host_, current_).error(), tavo_core::AppError::validation("aucune boutique ouverte"));
  open_shop("p1");
  bundle("1.4.0\n");
  std::uint32_t api = 1;
  connector_->edit([&](FakeConnector::Handlers& h) {
    // The handler captures api by reference, so changing the variable later changes what the fake
    // shop answers.
    h.meta = [&]() -> tavo_connector::ShopResult<tavo_connector::ShopMeta> {
      tavo_connector::ShopMeta meta;
      meta.module_version = "0.21.0";
      meta.api_version = api;
      meta.capabilities = {"promos", "categories.more"};
      return meta;
    };
  });
  EXPECT_EQ(tavo_base::json::write(module_status(host_, current_).value()),
            R"({"installed":"0.21.0","bundled":"1.4.0","capabilities":["promos","categories.more"],"error":null})");
  // A shop with another API version still gives a status. The mismatch is reported in the error
  // field, with both the installed module version and its API version.
  api = 2;
  EXPECT_EQ(module_status(host_, current_).value().error,
            std::optional<std::string>("Module api v1 requis (installé : 0.21.0 (api v2))"));
  // The call itself succeeds when the shop cannot be reached: the installed version is null, the
  // bundled one is still given, and the error field carries the reason.
  connector_->fail_next(FakeConnector::Op::Meta, tavo_core::AppError::network("connexion refusée"));
  EXPECT_EQ(
      tavo_base::json::write(module_status(host_, current_).value()),
      R"({"installed":null,"bundled":"1.4.0","capabilities":[],"error":"Boutique injoignable : connexion refusée"})");
}

TEST_F(SettingsTest, LastSyncIsReadAsASignedInteger) {
  auto session = open_shop("p1");
  session->shop_profile.kind = profiles::ConnectionKind::AdminApi;
  auto opened = tavo_store::Store::open(dir_.path() / "p1.db");
  ASSERT_TRUE(opened);
  // The session gets a real cache on disk, because the time of the last synchronisation is read
  // from its state table.
  session->catalog_store = std::make_shared<tavo_engine::CatalogCache>(std::move(opened->store));
  // Ten refusals are queued for the eight cases, so the shop still refuses access in the last one.
  connector_->fail_next(FakeConnector::Op::Meta, tavo_core::AppError::auth("clé refusée"), 10);
  // One leading sign is accepted, then digits up to the end. A leading space, trailing letters, a
  // second sign or an empty text give no value. The last number is one more than the largest
  // signed 64-bit integer, so it is dropped and not wrapped round.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {{"1700000000", 1'700'000'000},
                                                                       {"+12", 12},
                                                                       {"-5", -5},
                                                                       {" 12", std::nullopt},
                                                                       {"12abc", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"+-1", std::nullopt},
                                                                       {"9223372036854775808", std::nullopt}};
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(
        session->catalog_store->with([&](tavo_store::Store& s) { return s.set_state("last_sync_at", stored); }));
    const auto info = settings_info(host_, current_);
    // A refused shop does not make the call fail. What is known locally is still returned, and the
    // refusal goes into meta_error.
    ASSERT_TRUE(info) << info.error().debug();
    ASSERT_TRUE(info->shop);
    const ShopInfo shop = info->shop.value_or(ShopInfo{});
    EXPECT_EQ(shop.last_sync_at, expected) << stored;
    EXPECT_EQ(shop.kind, "AdminApi");
    EXPECT_EQ(shop.meta_error, std::optional<std::string>("Accès refusé : clé refusée"));
    EXPECT_EQ(shop.products, 0u);
  }
}

// settings_info through the dispatcher, with a shop opened for real.
class SettingsInfoTest : public testing::BackendTest {
 protected:
  // The ordered JSON type keeps keys as they were written; the plain one would sort them, and the
  // tests below compare their order.
  nlohmann::ordered_json info() {
    const Reply reply = call(*backend_, "settings_info");
    EXPECT_TRUE(reply.ok) << reply.json;
    return nlohmann::ordered_json::parse(reply.json);
  }
};

// The build's project version is the only one: the page shows what the back
// end reports, and the page's own package carries no version of its own.
TEST(AppVersion, IsTheBuildsProjectVersion) {
  // A literal on purpose: it has to be changed together with the project version of the build.
  EXPECT_EQ(app_version(), "0.2.0");
  const fs::path package = fs::path(TAVO_SOURCE_DIR) / "app" / "frontend" / "package.json";
  const auto text = tavo_base::read_file(package);
  ASSERT_TRUE(text) << text.error();
  EXPECT_FALSE(nlohmann::json::parse(*text).contains("version"));
}

TEST_F(SettingsInfoTest, NoShop) {
  const auto answer = info();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  // Fixes the names of the keys and their order.
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "os", "arch", "dataDir", "cacheBytes", "settingsBytes",
                                            "moduleBundled", "shop"}));
  EXPECT_EQ(answer["os"], "linux");
  EXPECT_EQ(answer["arch"], machine_arch());
  EXPECT_EQ(answer["appVersion"], std::string(app_version()));
  EXPECT_EQ(answer["dataDir"], host_->data_dir().string());
  // No shop has been opened, so there is no cache to measure, while settings.db already exists and
  // its real size is expected on the next line.
  EXPECT_EQ(answer["cacheBytes"], 0);
  EXPECT_EQ(answer["settingsBytes"], fs::file_size(host_->data_dir() / "settings.db"));
  EXPECT_TRUE(answer["moduleBundled"].is_null());
  EXPECT_TRUE(answer["shop"].is_null());
  // The dispatcher passes an error on as a kind and a detail, the form in which the page receives
  // it.
  EXPECT_EQ(call(*backend_, "prefs_get").json, R"({"kind":"Validation","detail":"aucune boutique ouverte"})");
}

TEST_F(SettingsInfoTest, OpenShopReachableThenNot) {
  tavo_fakeshop::FakeShop shop;
  // start() returns a value when something went wrong, so an empty result is the good one.
  ASSERT_FALSE(shop.start().has_value());
  nlohmann::json input = {{"kind", "webservice"}, {"name", "Démo"},
                          {"url", shop.url()},    {"secret", shop.webservice_key()},
                          {"station", "Caisse"},  {"devInsecureTls", true}};
  const Reply saved = call(*backend_, "save_profile", nlohmann::json{{"input", input}}.dump());
  ASSERT_TRUE(saved.ok) << saved.json;
  // The id depends on the moment of saving, so it is taken from the reply and handed to
  // catalog_open.
  const auto id = nlohmann::json::parse(saved.json).at("id").get<std::string>();
  ASSERT_TRUE(call(*backend_, "catalog_open", R"({"profileId":")" + id + R"("})").ok);

  auto answer = info();
  // Opening the catalog has created the cache on disk, even though no product has been
  // synchronised yet.
  EXPECT_GT(answer["cacheBytes"].get<std::uint64_t>(), 0u);
  // The shop's part is compared as text, which fixes the key order. The change cursor is copied
  // from the answer itself, so its position is checked but its value is not.
  EXPECT_EQ(
      answer["shop"].dump(),
      R"({"name":"Démo","url":")" + shop.url() +
          R"(","kind":"Webservice","station":"Caisse","moduleVersion":"0.21.0","apiVersion":1,)"
          R"("psVersion":"8.1.2","phpVersion":"8.1.27","capabilities":["accounting","bulk.active",)"
          R"("bulk.categories","bulk.extra","bulk.fields","bulk.price","bulk.stock","categories.more",)"
          R"("categories.write","combinations","customers","import","import.media","orders","products.duplicate",)"
          R"("promos","promos.dates","sales.changes","texts"],"changeCursor":)" +
          answer["shop"]["changeCursor"].dump() + R"(,"metaError":null,"products":0,"lastSyncAt":null})");

  // From here the fake shop drops the connection on the metadata route. The command must still
  // succeed, with an explanation in metaError and nulls for what the shop would have told.
  shop.add_fault({.route = "tavo_meta", .drop = true});
  answer = info();
  const auto& info_shop = answer["shop"];
  EXPECT_TRUE(info_shop["metaError"].get<std::string>().starts_with("Boutique injoignable : ")) << info_shop.dump();
  EXPECT_TRUE(info_shop["moduleVersion"].is_null());
  EXPECT_TRUE(info_shop["changeCursor"].is_null());
  // The capabilities become an empty array and not null, so the list keeps its type when the shop
  // is away.
  EXPECT_EQ(info_shop["capabilities"], nlohmann::ordered_json::array());
  EXPECT_EQ(info_shop["products"], 0);
}

}  // namespace
}  // namespace tavo_app_lib::settings
