#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "duplicate/duplicate.hpp"
#include "shop_commands.hpp"
#include "texts/texts.hpp"

namespace tavo_app_lib {
namespace {

using nlohmann::json;
using tavo_base::Decimal;

Decimal dec(const char* text) { return *Decimal::parse(text); }

TEST(TextsAndCopies, PriceTextStampAndDuplicateChanges) {
  EXPECT_EQ(texts::price_text(dec("10.00"), dec("20")), "12,00 €");
  EXPECT_EQ(texts::price_text(dec("0.125"), dec("0")), "0,12 €");
  EXPECT_EQ(texts::price_text(dec("0.135"), dec("0")), "0,14 €");

  const tavo_base::ManualClock clock((tavo_base::UnixNanos{1'700'000'000} * 1'000'000'000) + 123'456'789);
  EXPECT_EQ(duplicate::stamp(clock), "17979cfe3d85cd15");
  EXPECT_EQ(duplicate::stamp(tavo_base::ManualClock(0)), "0");

  tavo_store::Snapshot five;
  five.id = 5;
  five.reference = std::string(60, 'R');
  tavo_store::Snapshot nine;
  nine.id = 9;
  nine.reference = "Réf";
  const std::vector<tavo_store::Snapshot> sources = {five, nine};
  const auto changes = duplicate::duplicate_changes(sources, "ab", " (copie)", "-COPIE", false);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].product_id, 4611686018427387905u);
  EXPECT_EQ(changes[0].field, "create");
  EXPECT_EQ(changes[0].new_value, R"j({"clientKey":"pab-5","duplicateOf":5,"images":false,"nameSuffix":" (copie)",)j"
                                  R"("reference":")" +
                                      std::string(60, 'R') + "-COP\"}");
  EXPECT_EQ(changes[1].product_id, 4611686018427387906u);
  EXPECT_EQ(changes[1].new_value, R"j({"clientKey":"pab-9","duplicateOf":9,"images":false,"nameSuffix":" (copie)",)j"
                                  R"("reference":"Réf-COPIE"})");
}

class TextsCommandsTest : public testing::DemoShopTest {
 protected:
  // Templates as the page sends them: [field, text] pairs.
  static json pairs(std::vector<std::pair<std::string, std::string>> templates) {
    json out = json::array();
    for (auto& [field, text] : templates) out.push_back(json::array({field, text}));
    return out;
  }
  static json op(json fields, json templates, json langs = {1}) {
    return {{"mode", "template"},
            {"fields", std::move(fields)},
            {"langs", std::move(langs)},
            {"templates", std::move(templates)}};
  }
  // The ids each texts read asked for.
  std::vector<std::size_t> texts_reads() const {
    std::vector<std::size_t> out;
    for (const auto& request : shop().request_log()) {
      const auto at = request.query.find("ids=");
      if (request.path.find("tavo_texts") == std::string::npos || at == std::string::npos) continue;
      std::string ids = request.query.substr(at + 4);
      ids = ids.substr(0, ids.find('&'));
      std::size_t commas = 0;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == ',' || ids.compare(i, 3, "%2C") == 0) ++commas;
      }
      out.push_back(ids.empty() ? 0 : commas + 1);
    }
    return out;
  }
  std::vector<json> journal_lines(const json& applied) {
    const json detail = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "texts"}});
    return detail.get<std::vector<json>>();
  }
};

TEST_F(TextsCommandsTest, NothingChosenAsksNothingAndEmptySelectionsPlanNothing) {
  EXPECT_EQ(refusal("texts_preview", {{"ids", {1}}, {"op", op(json::array(), json::array())}}),
            "choisissez au moins un champ et une langue");
  EXPECT_EQ(refusal("texts_preview", {{"ids", json::array()}, {"op", op({"name"}, json::array(), json::array())}}),
            "choisissez au moins un champ et une langue");
  const json empty = ok("texts_preview", {{"ids", json::array()}, {"op", op({"name"}, pairs({{"name", "x"}}))}});
  EXPECT_EQ(empty.at("label"), "Textes (Nom) : 0 texte sur 0 produit");
  EXPECT_EQ(requests_to("tavo_texts"), 0u);

  std::vector<std::uint64_t> many(1200);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i + 1;
  ok("texts_preview", {{"ids", many}, {"op", op({"name"}, pairs({{"name", "x"}}))}});
  const auto reads = texts_reads();
  EXPECT_EQ(reads, (std::vector<std::size_t>{500, 500, 200}));
  EXPECT_EQ(shop().request_log().size(), 3u);

  const json languages = ok("texts_languages", json::object());
  EXPECT_EQ(languages.dump(),
            R"j([{"id":1,"iso":"fr","name":"Français (French)"},{"id":2,"iso":"en","name":"English (English)"}])j");
  EXPECT_EQ(ok("product_texts", {{"id", 2}}).at("items").size(), 2u);
}

TEST_F(TextsCommandsTest, ChangesCountersAlertsAndOrder) {
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    auto& texts = d.products.at(5).texts;
    texts[1].name = "Chaise";
    texts[1].meta_title = "X";
    texts[2].name = "Y";
    texts[2].meta_title = "Chair";
  });
  const json replace = {{"mode", "replace"}, {"fields", {"name", "metaTitle"}},
                        {"langs", {1, 2}},   {"search", "Chai"},
                        {"replace", "CHAI"}, {"caseSensitive", true}};
  const json replaced = ok("texts_preview", {{"ids", {5, 5}}, {"op", replace}});
  EXPECT_EQ(replaced.at("texts"), 2);
  EXPECT_EQ(replaced.at("products"), 1);
  EXPECT_EQ(replaced.at("lines").size(), 2u);
  EXPECT_EQ(replaced.at("lines")[0].at("lang"), "FR");
  const json applied = apply(replaced);
  const auto lines = journal_lines(applied);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("old"), R"({"1":{"name":"Chaise"},"2":{"metaTitle":"Chair"}})");
  EXPECT_EQ(lines[0].at("new"), R"({"1":{"name":"CHAIse"},"2":{"metaTitle":"CHAIr"}})");

  // Product 5 has no manufacturer: an empty name is blocked, an empty
  // variable counted once per field, a long title counted and still planned.
  const json templated =
      ok("texts_preview", {{"ids", {2, 5}},
                           {"op", op({"name", "metaTitle", "metaDescription"},
                                     pairs({{"name", "{manufacturer}"},
                                            {"metaTitle", std::string(71, 't')},
                                            {"metaDescription", "{name} {manufacturer} à {price}"}}))}});
  EXPECT_EQ(templated.at("blocked"), 1);
  EXPECT_EQ(templated.at("emptyVariable"), 2);
  EXPECT_EQ(templated.at("tooLongTitle"), 2);
  EXPECT_EQ(templated.at("lines").size(), 2u);
  const json first = templated.at("lines")[0];
  EXPECT_EQ(first.at("id"), 2);  // both lines carry alerts: by id
  EXPECT_EQ(templated.at("lines")[1].at("alerts"), json({"{manufacturer} vide", "Nom vide : ligne ignorée",
                                                         "Meta title trop long (71 / 70)", "{manufacturer} vide"}));
  EXPECT_EQ(templated.at("lines")[1].at("diffs")[0].at("limit"), 70);
  EXPECT_EQ(templated.at("label"), "Textes (Nom, Meta title, Meta description) : 5 textes sur 2 produits");
}

class CopyCommandsTest : public testing::DemoShopTest {};

TEST_F(CopyCommandsTest, DuplicatesAreOfflineWithoutStockAndUndoable) {
  const json preview =
      ok("products_duplicate_preview",
         {{"ids", {2, 1, 2}}, {"nameSuffix", " (copie)"}, {"referenceSuffix", "-COPIE"}, {"images", true}});
  EXPECT_EQ(preview.at("label"), "Dupliquer 2 produits (avec images)");
  EXPECT_EQ(preview.at("lines"), 2);
  const std::size_t before = shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.size(); });
  const json applied = apply(preview);
  const json detail = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "duplicate"}});
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[0].at("productId"), 4611686018427387905u);
  EXPECT_NE(detail[0].at("new").get<std::string>().find(R"("duplicateOf":1,)"), std::string::npos);
  EXPECT_EQ(detail[1].at("productId"), 4611686018427387906u);
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    ASSERT_EQ(d.products.size(), before + 2);
    for (const auto& [id, p] : d.products) {
      if (p.reference != "TS-ETE-01-COPIE") continue;
      EXPECT_FALSE(p.active);
      EXPECT_EQ(p.quantity, 0);
      EXPECT_EQ(p.ean13, "");
      EXPECT_EQ(p.images.size(), 2u);
      EXPECT_EQ(d.product_name(p), "T-shirt « Été » coton bio (copie)");
    }
  });
  undo(applied);
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.size(); }), before);
}

TEST_F(CopyCommandsTest, RefusalsComeInOrder) {
  const std::vector<std::uint64_t> too_many(501, 1);
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", too_many}, {"nameSuffix", ""}, {"referenceSuffix", ""}, {"images", false}}),
            "500 produits au plus par duplication");
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", {1}}, {"nameSuffix", "#1"}, {"referenceSuffix", ""}, {"images", false}}),
            "suffixe : caractères interdits (<>;=#{})");
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3, 7, 5, 3}}, {"source", 7}}),
            "produit source n° 7 absent du cache");
  // Targets come from the grid, so from the cache.
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3, 999999, 5}}, {"source", 1}}),
            "produit n° 999999 absent du cache");
  without_capability("products.duplicate");
  const std::string outdated = "duplication et copie d'images : mettez à jour le module Vardelle (0.21.0 ou plus)";
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", too_many}, {"nameSuffix", ""}, {"referenceSuffix", ""}, {"images", false}}),
            outdated);
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3}}, {"source", 7}}), outdated);
}

TEST_F(CopyCommandsTest, ImageCopyPlansEachTargetOnce) {
  const json preview = ok("products_copy_images_preview", {{"ids", {3, 1, 5, 3}}, {"source", 1}});
  EXPECT_EQ(preview.at("label"), "Images de « TS-ETE-01 » copiées vers 2 produits");
  EXPECT_EQ(ok("products_copy_images_preview", {{"ids", {1}}, {"source", 1}}).at("lines"), 0);
  const json again = ok("products_copy_images_preview", {{"ids", {3, 1, 5, 3}}, {"source", 1}});
  const std::size_t before =
      shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(3).images.size(); });
  const json applied = apply(again);
  EXPECT_EQ(applied.at("report").at("ok"), 2);
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(3).images.size(); }), before + 2);
}

}  // namespace
}  // namespace tavo_app_lib
