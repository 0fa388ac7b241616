/*
 * Checks product combinations from pure helpers up to whole commands. The ComboRecords tests call
 * the combos functions directly for validation, texts, client keys and prices. The fixture tests
 * send commands to a fake shop and compare the replies with its store and its request log.
 * Generation yields drafts, a plan is made from the drafts, and apply then undo act on that plan.
 * Product data such as names and codes comes from the synced cache, so a test that changes it in
 * the shop must sync before the change counts. The last fixtures run against the admin API
 * connector as well.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "combos/combos.hpp"
#include "shop_commands.hpp"

namespace tavo_app_lib {
namespace {

using nlohmann::json;
using tavo_base::Decimal;
using tavo_connector::AttributeGroup;

// The text must be a valid decimal, as the parse result is dereferenced without a check.
Decimal dec(const char* text) { return *Decimal::parse(text); }

// Every draft gets the same attribute id, 1. Lists of several drafts still pass below, so
// combos::check does not compare attribute sets.
combos::Draft draft(std::string reference, std::string ean13 = "", std::string impact = "0", bool is_default = false) {
  return {{1}, "", std::move(reference), std::move(ean13), std::move(impact), 0, is_default};
}

TEST(ComboRecords, DraftChecksStopAtTheFirstRefusal) {
  const std::string long_ascii(65, 'A');
  // The limit of 64 counts bytes and not letters: 33 accented letters take 66 bytes in UTF-8 and
  // are refused, while 64 plain ones pass.
  std::string long_accented;
  for (int i = 0; i < 33; ++i) long_accented += "é";
  struct Case {
    std::vector<combos::Draft> drafts;
    std::optional<std::string> expected;
  };
  // Empty references and empty codes may repeat. An EAN may be shorter than 13 digits but not
  // longer, and holds digits only. An impact accepts a decimal comma but must not be empty or
  // carry a currency sign. Where the second draft has both a repeated reference and a bad impact,
  // the reference is reported, which fixes the order of the checks.
  const Case cases[] = {
      {{draft("A"), draft("A")}, "référence en double : A"},
      {{draft(""), draft("", "")}, std::nullopt},
      {{draft(std::string(64, 'A'))}, std::nullopt},
      {{draft(long_ascii)}, "référence trop longue : " + long_ascii},
      {{draft(long_accented)}, "référence trop longue : " + long_accented},
      {{draft("A", "3760123450010"), draft("B", "3760123450010")}, "EAN13 en double : 3760123450010"},
      {{draft("A", "37601234500100")}, "EAN13 invalide : 37601234500100"},
      {{draft("A", "376012345001A")}, "EAN13 invalide : 376012345001A"},
      {{draft("A", "376")}, std::nullopt},
      {{draft("A", "", "1,5")}, std::nullopt},
      {{draft("A", "", "")}, "impact prix invalide : "},
      {{draft("A", "", "1,5 €")}, "impact prix invalide : 1,5 €"},
      {{draft("A"), draft("A", "", "x")}, "référence en double : A"},
      {{draft("A", "", "0", true), draft("B", "", "0", true)}, "une seule déclinaison par défaut"},
      {{draft("A", "", "0", true), draft("B")}, std::nullopt},
  };
  // front() is valid because each case holds at least one draft.
  for (const Case& c : cases) EXPECT_EQ(combos::check(c.drafts), c.expected) << c.drafts.front().reference;
}

TEST(ComboRecords, TextsOfCombinations) {
  const combos::ComboState seven{"R", "", 7, dec("1.500000"), 3, false};
  combos::ComboState made_default = seven;
  made_default.is_default = true;
  // diff returns the old and the new JSON, each with the id and only the fields that differ. Here
  // just the default flag changed, so price and quantity are absent.
  EXPECT_EQ(combos::diff(seven, made_default),
            (std::pair<std::string, std::string>{R"({"default":false,"id":7})", R"({"default":true,"id":7})"}));
  combos::ComboState moved = seven;
  moved.quantity = 5;
  moved.price_impact = dec("-0.190000");
  EXPECT_EQ(combos::diff(seven, moved).second, R"({"id":7,"priceImpact":"-0.190000","quantity":5})");
  // Trailing zeros are dropped for display: 1.500000 shows as 1.5, and 0.000000 as a plain 0.
  EXPECT_EQ(combos::show("impact", seven), "1.5 €");
  EXPECT_EQ(combos::show("impact", moved), "-0.19 €");
  combos::ComboState zero = seven;
  zero.price_impact = dec("0.000000");
  zero.quantity = -4;
  EXPECT_EQ(combos::show("impact", zero), "0 €");
  EXPECT_EQ(combos::show("stock", zero), "-4");
  EXPECT_EQ(combos::show("default", seven), "\u2014");
  EXPECT_EQ(combos::show("default", made_default), "par défaut");

  const std::vector<AttributeGroup> groups = {{1, "Taille", false, {{31, "M", ""}, {32, "L", ""}}},
                                              {2, "Couleur", true, {{12, "Rouge", "#f00"}}}};
  const std::vector<std::uint64_t> ids = {12, 31, 99};
  // The label follows the order of the groups, not of the ids: 12 is Rouge and comes first in the
  // list, yet Taille M leads. The unknown id 99 is skipped.
  EXPECT_EQ(combos::label_of(groups, ids), "Taille M \u00b7 Couleur Rouge");
  const std::vector<std::uint64_t> unknown = {99};
  EXPECT_EQ(combos::label_of(groups, unknown), "");

  // The images are listed with 4 before 3, yet 3 is called image 1, so the number is not the index
  // in this list. An id that is not found shows as #9.
  const std::vector<tavo_connector::ProductImage> images = {{4, 1, 2, false}, {3, 1, 1, true}};
  EXPECT_EQ(combos::images_text(std::vector<std::uint64_t>{}, images), "aucune");
  EXPECT_EQ(combos::images_text(std::vector<std::uint64_t>{3, 4, 9}, images), "image 1, image 2, #9");

  combos::Draft first{{12, 34}, "x", "TS-M", "", "1,5", 5, true};
  combos::Draft second{{1}, "y", "", "", "0", -3, false};
  // Thirteen rows take the index to 12, which shows that it is written in decimal after the stamp:
  // d1a2b-12. These indexes keep the keys of one batch apart.
  std::vector<combos::Draft> drafts(13, second);
  drafts[0] = first;
  // The comma of 1,5 becomes a point in the row, and the draft's label is left out.
  const auto rows = combos::creation_rows(drafts, "1a2b");
  EXPECT_EQ(rows[0], R"({"attributeIds":[12,34],"clientKey":"d1a2b-0","default":true,"ean13":"","priceImpact":"1.5",)"
                     R"("quantity":5,"reference":"TS-M"})");
  EXPECT_EQ(rows[12], R"({"attributeIds":[1],"clientKey":"d1a2b-12","default":false,"ean13":"","priceImpact":"0",)"
                      R"("quantity":-3,"reference":""})");
}

TEST(ComboRecords, GridRowsPriceWithTaxOrFallBack) {
  tavo_connector::CombinationRow row;
  row.id = 5;
  row.product_id = 42;
  row.price_impact = "1.5";
  tavo_store::Snapshot product;
  product.id = 42;
  product.reference = "REF";
  product.name = "Nom";
  product.price = dec("10.000000");
  product.tax_rate = dec("20.000");
  // The impact is added before tax: (10 + 1.5) × 1.20 = 13.80.
  EXPECT_EQ(combos::grid_row(row, {}, &product).final_ttc, "13.80");
  // An impact that cannot be read counts as zero for the price, 10 × 1.20 = 12.00, while the row
  // keeps the original text for display.
  row.price_impact = "abc";
  const auto fallback = combos::grid_row(row, {}, &product);
  EXPECT_EQ(fallback.final_ttc, "12.00");
  EXPECT_EQ(fallback.price_impact, "abc");
  EXPECT_EQ(combos::final_ttc(dec("10"), dec("20"), dec("0.5")), "12.6");
  // A tie goes to the even digit: 0.125 becomes 0.12 and not 0.13.
  EXPECT_EQ(combos::final_ttc(dec("0.125"), dec("0"), dec("0")), "0.12");
  EXPECT_EQ(combos::impact_of("1.5e1"), dec("15"));
  // Out of range: no price rather than a crash.
  EXPECT_EQ(combos::final_ttc(dec("70000000000000000000000000000"), dec("20"), dec("1")), "");
  // Without a cached product there is no base price or tax rate, so the price stays empty and the
  // name is made from the product id.
  const auto uncached = combos::grid_row(row, {}, nullptr);
  EXPECT_EQ(uncached.product_name, "Produit #42");
  EXPECT_EQ(uncached.product_reference, "");
  EXPECT_EQ(uncached.final_ttc, "");
}

class CombosTest : public testing::DemoShopTest {
 protected:
  // How many product ids each combinations read asked for, in order.
  std::vector<std::size_t> combination_reads() const {
    // Only requests that mention combinations and carry a products= parameter are counted, so
    // other traffic in the log does not disturb the result.
    std::vector<std::size_t> out;
    for (const auto& request : shop().request_log()) {
      const std::string where = request.path + "?" + request.query;
      if (where.find("combinations") == std::string::npos) continue;
      const auto at = where.find("products=");
      if (at == std::string::npos) continue;
      // Skips the nine characters of "products=", then cuts at the next parameter.
      std::string ids = where.substr(at + 9);
      ids = ids.substr(0, ids.find('&'));
      // A list of n ids has n - 1 separators, so a non-empty list starts at one. The comma may be
      // plain or percent-encoded: 1%2C2 counts as two.
      std::size_t count = ids.empty() ? 0 : 1;
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == ',' || ids.compare(i, 3, "%2C") == 0) ++count;
      out.push_back(count);
    }
    return out;
  }
  // Asks the shop's store, so it shows what was written and not what is cached. The product must
  // exist, as at() throws otherwise.
  std::size_t shop_combinations(std::uint64_t product) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return d.products.at(product).combinations.size(); });
  }
  // Runs generation for product 1 with a fixed template, so two results can be compared as a
  // whole. A null prefix asks for no EAN codes.
  json generate(json values, json prefix = nullptr) {
    return ok("combinations_generate", {{"productId", 1},
                                        {"values", std::move(values)},
                                        {"template", "{ref}-{Taille}-{Couleur}"},
                                        {"quantity", 0},
                                        {"eanPrefix", std::move(prefix)}});
  }
};

TEST_F(CombosTest, GridJoinsTheShopAndTheCache) {
  const json empty = ok("combos_grid", {{"productIds", json::array()}});
  EXPECT_EQ(empty, json::parse(R"({"groups":[],"rows":[],"simple":0,"images":[]})"));
  // An empty selection is answered without asking the shop for combinations.
  EXPECT_EQ(combination_reads(), std::vector<std::size_t>{});

  const json grid = ok("combos_grid", {{"productIds", {1, 1, 2}}});
  // The repeated product 1 is asked for once, so three entries make one read of two ids.
  EXPECT_EQ(combination_reads(), std::vector<std::size_t>{2});
  ASSERT_EQ(grid.at("rows").size(), 6u);
  EXPECT_EQ(grid.at("simple"), 1);
  const json& five = grid.at("rows").at(4);
  EXPECT_EQ(five.at("id"), 5);
  EXPECT_EQ(five.at("label"), "Taille L \u00b7 Couleur Rouge");
  EXPECT_EQ(five.at("finalTtc"), "26.28");
  EXPECT_EQ(five.at("productReference"), "TS-ETE-01");
  EXPECT_EQ(grid.at("groups").at(0).at("name"), "Taille");
  EXPECT_EQ(grid.at("images").size(), 3u);
  // Unlike the reads, this count follows the selection as given: product 2 listed twice counts as
  // two.
  EXPECT_EQ(ok("combos_grid", {{"productIds", {2, 2}}}).at("simple"), 2);

  const json info = ok("combinations_info", {{"productId", 1}});
  EXPECT_EQ(info.at("reference"), "TS-ETE-01");
  EXPECT_EQ(info.at("combinations").size(), 6u);
  // An unknown product gives empty texts, not a refusal.
  const json absent = ok("combinations_info", {{"productId", 777}});
  EXPECT_EQ(absent.at("reference"), "");
  EXPECT_EQ(absent.at("name"), "");
}

TEST_F(CombosTest, LongSelectionsAreReadInChunksAndOneFailureFailsAll) {
  json ids = json::array();
  for (int id = 1; id <= 1200; ++id) ids.push_back(id);
  const json grid = ok("combos_grid", {{"productIds", ids}});
  // A chunk holds at most 500 ids: 1200 split into 500, 500 and 200.
  EXPECT_EQ(combination_reads(), (std::vector<std::size_t>{500, 500, 200}));
  EXPECT_EQ(grid.at("rows").size(), 6u);
  // Only product 1 returns combinations, so the other 1199 ids all count as simple.
  EXPECT_EQ(grid.at("simple"), 1199);

  // The three earlier reads must be cleared, or the count below would include them.
  shop().clear_request_log();
  // The first read passes and the second fails. Two reads in the log show that the third chunk is
  // not requested and the failed one is not tried again.
  shop().add_fault({.route = "tavo_combinations", .skip = 1, .times = 1, .status = 500});
  EXPECT_FALSE(invoke("combos_grid", {{"productIds", ids}}).ok);
  EXPECT_EQ(combination_reads().size(), 2u);
}

TEST_F(CombosTest, GenerationFollowsTheShopOrderAndNumbersFromThePrefix) {
  const json drafts = generate({4, 10, 11});
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[0], json::parse(R"({"attributeIds":[4,10],"label":"Taille XL · Couleur Rouge",)"
                                   R"("reference":"TS-ETE-01-XL-ROUGE","ean13":"","priceImpact":"0","quantity":0,)"
                                   R"("default":false})"));
  EXPECT_EQ(drafts[1].at("reference"), "TS-ETE-01-XL-BLEU");
  // Values given in another order still follow the shop's groups.
  EXPECT_EQ(generate({11, 4, 10}), drafts);

  const json numbered = generate({4, 10, 11}, "376012345");
  // The nine-digit prefix is followed by a three-digit counter and the EAN-13 check digit. For
  // 376012345001 the weighted sum is 60, so the digit is 0; for 002 it is 63, so the digit is 7.
  EXPECT_EQ(numbered[0].at("ean13"), "3760123450010");
  EXPECT_EQ(numbered[1].at("ean13"), "3760123450027");
  // An empty prefix acts like null: the drafts have no codes.
  EXPECT_EQ(generate({4, 10, 11}, ""), drafts);

  // With no colour chosen, the group is left out of the product, and size S alone is a new
  // combination although S with a colour exists.
  const json subset = generate({1});
  ASSERT_EQ(subset.size(), 1u);
  EXPECT_EQ(subset[0].at("attributeIds"), json::array({1}));
  EXPECT_EQ(generate(json::array()), json::array());
  EXPECT_EQ(generate({1, 10}), json::array());  // exists already

  // A cached product holding the first number pushes the run on.
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.products.at(2).ean13 = "3760123450010"; });
  // Generation looks for used codes in the cache, so the change made in the shop counts only after
  // this sync.
  ok("catalog_sync", {{"full", true}});
  const json pushed = generate({4, 10, 11}, "376012345");
  EXPECT_EQ(pushed[0].at("ean13"), "3760123450027");
  EXPECT_EQ(pushed[1].at("ean13"), "3760123450034");

  // An 11-digit prefix has nine numbers; the whole call fails past them.
  json worse = {{"productId", 1}, {"template", ""}, {"quantity", 0}};
  worse["eanPrefix"] = "20012345678";
  worse["values"] = {1, 2, 3, 4, 10, 11, 12, 13};  // 16 candidates, 6 exist
  // Ten drafts remain after the six existing ones, one more than the counter values 1 to 9 can
  // number.
  EXPECT_EQ(refusal("combinations_generate", worse), "préfixe EAN 20012345678 : plus de numéros disponibles");
  // A prefix with a letter is answered with the same text as an exhausted one.
  worse["eanPrefix"] = "12345a7";
  EXPECT_EQ(refusal("combinations_generate", worse), "préfixe EAN 12345a7 : plus de numéros disponibles");
}

TEST_F(CombosTest, GenerationRefusesRunawayChoices) {
  // The groups reach 20, 20 and 15 values, so 20 × 20 × 15 = 6000. New ids start at 100 to stay
  // clear of those in use. No sync follows, so the groups are read from the shop itself.
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    tavo_fakeshop::Id next = 100;
    for (int i = 0; i < 16; ++i) d.attribute_groups[0].values.push_back({next++, "T" + std::to_string(i), ""});
    for (int i = 0; i < 16; ++i) d.attribute_groups[1].values.push_back({next++, "C" + std::to_string(i), ""});
    tavo_fakeshop::AttributeGroup third{3, "Matière", false, {}};
    for (int i = 0; i < 15; ++i) third.values.push_back({next++, "M" + std::to_string(i), ""});
    d.attribute_groups.push_back(third);
  });
  json all = json::array();
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& group : d.attribute_groups) {
      for (const auto& value : group.values) all.push_back(value.id);
    }
  });
  // The figure is the full product of the choices: the six existing combinations are not taken off
  // before the comparison with 5000.
  EXPECT_EQ(refusal("combinations_generate",
                    {{"productId", 1}, {"values", all}, {"template", ""}, {"quantity", 0}, {"eanPrefix", nullptr}}),
            "6000 combinaisons demandées : 5000 au plus par génération");
}

TEST_F(CombosTest, CreationPlansCheckAppliesAndUndoes) {
  const json drafts = generate({4, 10, 11});
  // Expects a refusal and returns its text; accepted plans go through ok instead.
  auto plan = [&](json list) { return refusal("combinations_plan", {{"productId", 1}, {"drafts", std::move(list)}}); };
  EXPECT_EQ(plan(json::array()), "aucune déclinaison à créer");
  json two_defaults = drafts;
  two_defaults[0]["default"] = true;
  two_defaults[1]["default"] = true;
  EXPECT_EQ(plan(two_defaults), "une seule déclinaison par défaut");
  // The second draft is the faulty one, so the check must go past the first. The message ends with
  // the refused text, here empty.
  json empty_impact = drafts;
  empty_impact[1]["priceImpact"] = "";
  EXPECT_EQ(plan(empty_impact), "impact prix invalide : ");

  json edited = drafts;
  for (auto& d : edited) d["priceImpact"] = "1,5";
  const json planned = ok("combinations_plan", {{"productId", 1}, {"drafts", edited}});
  EXPECT_EQ(planned.at("label"), "Déclinaisons TS-ETE-01 : 2 créée(s)");
  EXPECT_EQ(planned.at("lines"), 2);
  const json applied = apply(planned);
  EXPECT_EQ(shop_combinations(1), 8u);
  const auto created = shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(1).combinations; });
  // Only the first three characters are compared, so extra decimals in the shop's stored form do
  // not matter.
  EXPECT_EQ(created.back().price_impact.substr(0, 3), "1.5");
  EXPECT_EQ(created.back().reference, "TS-ETE-01-XL-BLEU");
  undo(applied);
  EXPECT_EQ(shop_combinations(1), 6u);

  // A product missing from the cache can still be planned for, with its id in the label. This plan
  // is not applied.
  const json uncached = ok("combinations_plan", {{"productId", 777}, {"drafts", edited}});
  EXPECT_EQ(uncached.at("label"), "Déclinaisons #777 : 2 créée(s)");
}

TEST_F(CombosTest, BulkPreviewsPlanPerProduct) {
  // With floorZero off, 1 - 5 is kept as -4 and the preview counts it as negative to warn the
  // user.
  const json stock =
      ok("combos_preview", {{"productIds", {1}},
                            {"comboIds", {4}},
                            {"op", {{"kind", "stock"}, {"mode", "adjust"}, {"value", -5}, {"floorZero", false}}}});
  EXPECT_EQ(stock.at("label"), "Déclinaisons : stock (1 modifiée)");
  EXPECT_EQ(stock.at("negative"), 1);
  EXPECT_EQ(stock.at("lines"), json::parse(R"([{"id":4,"productReference":"TS-ETE-01-2-11",)"
                                           R"("label":"Taille M · Couleur Bleu","before":"1","after":"-4"}])"));

  // One code for three combinations is blocked; the stock plan still waits.
  const json blocked =
      ok("combos_preview",
         {{"productIds", {1}},
          {"comboIds", {2, 3, 4}},
          {"op", {{"kind", "value"}, {"field", "ean13"}, {"value", "3760123450041"}, {"onlyIfEmpty", false}}}});
  EXPECT_EQ(blocked.at("blockedReason"), "3760123450041 serait posé sur 3 déclinaisons : un EAN doit être unique");
  apply(stock);
  // Index 3 is combination 4, the one named in the stock preview.
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(1).combinations[3].quantity; }),
            -4);

  EXPECT_EQ(refusal("combos_preview",
                    {{"productIds", {1}},
                     {"comboIds", {2}},
                     {"op", {{"kind", "value"}, {"field", "weight"}, {"value", "1"}, {"onlyIfEmpty", false}}}}),
            "champ non disponible pour les déclinaisons");

  // Both combinations belong to product 1, which can have one default. Combination 2 takes it
  // although 3 is listed first, and the other counts as unchanged.
  const json made_default =
      ok("combos_preview", {{"productIds", {1, 1}}, {"comboIds", {3, 2}}, {"op", {{"kind", "default"}}}});
  EXPECT_EQ(made_default.at("changed"), 1);
  EXPECT_EQ(made_default.at("unchanged"), 1);
  EXPECT_EQ(made_default.at("products"), 1);
  EXPECT_EQ(made_default.at("lines").at(0).at("after"), "par défaut");
  apply(made_default);
  const auto defaults = shop().store().with([](tavo_fakeshop::ShopData& d) {
    std::vector<bool> out;
    for (const auto& c : d.products.at(1).combinations) out.push_back(c.is_default);
    return out;
  });
  // The previous default must lose its flag in the same apply, or the product would have two.
  EXPECT_EQ(defaults, (std::vector<bool>{false, true, false, false, false, false}));

  const json none =
      ok("combos_preview", {{"productIds", {1}},
                            {"comboIds", json::array()},
                            {"op", {{"kind", "stock"}, {"mode", "set"}, {"value", 1}, {"floorZero", false}}}});
  EXPECT_EQ(none.at("label"), "Déclinaisons : stock (0 modifiée)");
  // products counts those with a chosen combination, so it is 0 although product 1 was passed.
  EXPECT_EQ(none.at("products"), 0);
}

TEST_F(CombosTest, ImagePreviewsCompareSortedOwnImages) {
  // The images are keyed by product id. Image 3 is dropped from the wish list and the rest is
  // sorted, so 2, 1, 3 becomes 1, 2.
  const json preview =
      ok("combos_images_preview", {{"productIds", {1}}, {"comboIds", {1}}, {"images", {{"1", {2, 1, 3}}}}});
  EXPECT_EQ(preview.at("label"), "Déclinaisons : images (1 modifiée)");
  EXPECT_EQ(preview.at("lines"), json::parse(R"([{"id":1,"productReference":"TS-ETE-01",)"
                                             R"("label":"Taille S · Couleur Rouge","before":"image 1",)"
                                             R"("after":"image 1, image 2"}])"));
  EXPECT_TRUE(preview.at("blockedReason").is_null());
  apply(preview);
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(1).combinations[0].image_ids; }),
            (std::vector<tavo_fakeshop::Id>{1, 2}));

  // The repeated id is merged before the comparison, so 1, 1 equals the single image already set.
  const json same = ok("combos_images_preview", {{"productIds", {1}}, {"comboIds", {3}}, {"images", {{"1", {1, 1}}}}});
  EXPECT_EQ(same.at("changed"), 0);
  EXPECT_EQ(same.at("unchanged"), 1);

  // The selection is empty, yet the refusal still comes, so the capability does not depend on
  // there being work to do.
  without_capability("products.duplicate");
  EXPECT_EQ(refusal("combos_images_preview",
                    {{"productIds", json::array()}, {"comboIds", json::array()}, {"images", json::object()}}),
            "images des déclinaisons : mettez à jour le module Vardelle (0.21.0 ou plus)");
}

// A forced retry of a combination write that met a conflict overwrites the
// shop's value, on each connector.
class CombosRetryTest : public testing::DemoShopTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base setup runs first. With the parameter true, the admin API shop is opened instead and
  // needs its own full sync before previews can use the cache.
  void SetUp() override {
    DemoShopTest::SetUp();
    if (GetParam()) {
      open_admin_api_shop();
      ok("catalog_sync", {{"full", true}});
    }
  }
  std::int64_t shop_quantity() {
    return shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(1).combinations[3].quantity; });
  }
};

TEST_P(CombosRetryTest, AForcedRetryOverwritesACombinationChangedMeanwhile) {
  const json preview =
      ok("combos_preview", {{"productIds", {1}},
                            {"comboIds", {4}},
                            {"op", {{"kind", "stock"}, {"mode", "set"}, {"value", 7}, {"floorZero", false}}}});
  // A sale on the shop between the preview and the apply.
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.products.at(1).combinations[3].quantity = 0; });
  // The plan remembers the quantity seen at preview time. The shop now holds another, so the line
  // is reported as a conflict and the 0 left by the sale is kept.
  const json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
  EXPECT_EQ(applied.at("report").at("conflicts"), 1);
  EXPECT_EQ(shop_quantity(), 0);

  // The retry is a new plan built from the journalled action. With force it writes the wanted 7
  // over the shop's current value, where the first apply stopped.
  const json forced = ok("journal_retry_preview", {{"actionId", applied.at("actionId")}, {"force", true}});
  EXPECT_EQ(forced.at("lines"), 1);
  const json overwritten = ok("bulk_apply", {{"planId", forced.at("planId")}});
  EXPECT_EQ(overwritten.at("report").at("ok"), 1) << overwritten.dump();
  EXPECT_EQ(shop_quantity(), 7);
}

// The name generator makes a failing test show its connector instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Connectors, CombosRetryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AdminApi" : "Webservice"; });

// Opens its shop through an admin API profile from the start, without the parent's setup.
class CombosAdminApiTest : public testing::DemoShopTest {
 protected:
  void SetUp() override {
    start({.seed = "demo"});
    const json input = {{"kind", "admin_api"},
                        {"name", "Démo 9"},
                        {"url", shop().url() + "/"},
                        {"clientId", shop().client_id()},
                        {"secret", shop().client_secret()},
                        {"station", "Caisse"},
                        {"devInsecureTls", true}};
    // The order matters: saving gives the profile its id, opening selects it, and the full sync
    // fills the cache that the grid takes its products from.
    const std::string id = ok("save_profile", {{"input", input}}).at("id");
    ok("catalog_open", {{"profileId", id}});
    ok("catalog_sync", {{"full", true}});
  }
};

TEST_F(CombosAdminApiTest, ReadsAndGeneratesThroughTheAdminApi) {
  const json grid = ok("combos_grid", {{"productIds", {1, 2}}});
  EXPECT_EQ(grid.at("rows").size(), 6u);
  // The same price as in GridJoinsTheShopAndTheCache, so both connectors must deliver equal
  // amounts.
  EXPECT_EQ(grid.at("rows").at(4).at("finalTtc"), "26.28");
  const json drafts = ok(
      "combinations_generate",
      {{"productId", 1}, {"values", {4, 10}}, {"template", "{ref}-{Taille}"}, {"quantity", 2}, {"eanPrefix", nullptr}});
  // The template names no colour, so the reference ends with the size although the draft has both
  // attributes.
  EXPECT_EQ(drafts.at(0).at("reference"), "TS-ETE-01-XL");
}

}  // namespace
}  // namespace tavo_app_lib
