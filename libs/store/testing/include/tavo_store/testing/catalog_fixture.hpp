/*
 * Builds catalog rows with fixed default values and gives tests a store opened on a new file. A
 * test takes rows from the builders, alters fields as it likes and passes products to write(),
 * which turns a store error into a test failure. SetUp has to succeed before store() is called,
 * because store() dereferences an optional that only SetUp fills.
 */
#pragma once
// Products and categories for tests that need a filled catalog cache, and a
// cache file in a temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavo_base/testing/temp_dir.hpp"
#include "tavo_store/store.hpp"

namespace tavo_store::testing {

using tavo_base::testing::TempDir;

// Throws on a malformed literal, so a caller never goes on with a made-up amount.
inline tavo_base::Decimal dec(std::string_view text) {
  auto value = tavo_base::Decimal::parse(text);
  if (!value) throw std::runtime_error("bad decimal in test: " + std::string(text));
  return *value;
}

inline ProductRow product(std::uint64_t id, std::string name, std::string_view price = "10.000000",
                          std::int64_t quantity = 5) {
  ProductRow row;
  row.id = id;
  row.reference = "REF-" + std::to_string(id);
  row.name = std::move(name);
  row.category_id = 2;
  row.category = "Accueil";
  row.price = dec(price);
  row.wholesale_price = dec("4.000000");
  row.tax_rate = dec("20.000");
  row.quantity = quantity;
  row.ean13 = "";
  row.weight = dec("0.500000");
  row.active = true;
  row.date_upd = "2024-05-01 10:00:00";
  row.image_id = 0;
  row.category_ids = {2};
  return row;
}

inline CategoryRow category(std::uint64_t id, std::uint64_t parent_id, std::string name, std::uint32_t depth,
                            std::uint32_t position) {
  CategoryRow row;
  row.id = id;
  row.parent_id = parent_id;
  row.name = std::move(name);
  row.depth = depth;
  row.position = position;
  row.active = true;
  row.is_root = false;
  return row;
}

// A fresh cache in its own temporary folder.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Store::open(path());
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    store_.emplace(std::move(opened->store));
  }

  std::filesystem::path path() const { return dir_ / "shop.db"; }
  Store& store() { return *store_; }

  // A failed ASSERT leaves only this helper; the calling test keeps running, already marked as
  // failed.
  void write(const std::vector<ProductRow>& rows) {
    auto written = store().apply_rows(rows);
    ASSERT_TRUE(written.has_value()) << written.error().debug();
  }

  TempDir dir_;
  // Declared after dir_ and so destroyed before it: the store is gone by the time the folder
  // object is.
  std::optional<Store> store_;
};

}  // namespace tavo_store::testing
