#include "tavo_store/sales_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_store::sales {
namespace {

namespace fs = std::filesystem;
using tavo_base::testing::TempDir;

std::string scalar_text(const fs::path& path, std::string_view sql) {
  auto db = sqlite::Database::open(path);
  if (!db) return "<no db>";
  auto stmt = db->prepare(sql);
  if (!stmt || !stmt->step().value_or(false)) return "<no row>";
  return stmt->column_text(0).value_or("<not text>");
}

TEST(SalesStoreTest, NewFileGetsVersion1TheSchemaAndWal) {
  TempDir dir;
  auto opened = SalesStore::open(dir / "shop-sales.db");
  ASSERT_TRUE(opened.has_value()) << opened.error().debug();
  EXPECT_EQ(scalar_text(dir / "shop-sales.db", "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "1");
  EXPECT_EQ(scalar_text(dir / "shop-sales.db", "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar_text(dir / "shop-sales.db",
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master ORDER BY name)"),
            "customers,orders,orders_customer,orders_date,orders_state,sqlite_autoindex_state_1,state");
}

TEST(SalesStoreTest, StateKeepsTheLastValueAndSurvivesReopening) {
  TempDir dir;
  {
    auto opened = SalesStore::open(dir / "s.db");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>{});
    ASSERT_TRUE(opened->set_state("cursor", "10").has_value());
    ASSERT_TRUE(opened->set_state("cursor", "12").has_value());
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>("12"));
  }
  auto reopened = SalesStore::open(dir / "s.db");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->state("cursor").value(), std::optional<std::string>("12"));
}

TEST(SalesStoreTest, OtherVersionsAndForeignFilesAreReplacedEmpty) {
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "not a database" : "version 2");
    TempDir dir;
    fs::path path = dir / "s.db";
    if (foreign) {
      std::ofstream(path) << std::string(4096, 'x');
    } else {
      auto opened = SalesStore::open(path);
      ASSERT_TRUE(opened.has_value());
      ASSERT_TRUE(opened->set_state("cursor", "10").has_value());
      ASSERT_TRUE(opened->connection().set_user_version(2).has_value());
    }
    auto opened = SalesStore::open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    EXPECT_EQ(opened->state("cursor").value(), std::optional<std::string>{});
    EXPECT_EQ(opened->connection().user_version(), 1);
  }
}

TEST(SalesStoreTest, MissingFolderFailsWithTheSalesPrefix) {
  TempDir dir;
  auto opened = SalesStore::open(dir / "absent" / "s.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(opened.error().text().rfind("cache des ventes : ", 0), 0u) << opened.error().text();
}

}  // namespace
}  // namespace tavo_store::sales
