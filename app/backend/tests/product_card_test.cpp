// The product card's read, the extra fields and the catalog export, against
// the demo shop over loopback.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "files/catalog_export.hpp"
#include "product/cells.hpp"
#include "product/extra.hpp"
#include "product/product.hpp"
#include "shop_commands.hpp"

namespace tavo_app_lib {
namespace {

using nlohmann::json;
using tavo_store::CategoryNode;

// Sets just the three fields the path walk is tested on; in these trees a parent of 0 marks the
// top category.
CategoryNode node(std::uint64_t id, std::uint64_t parent, std::string name) {
  CategoryNode out;
  out.id = id;
  out.parent_id = parent;
  out.name = std::move(name);
  return out;
}

// Every requested id yields one entry, in request order. The top category is left out of the path
// text, so 5 climbs to 2 and then 1 and gives "Accueil › Vêtements", while 1 itself gives an empty
// text.
TEST(ProductCard, CategoryPathsStopAtTheTopAMissingParentAndALoop) {
  // Category 6 names a parent, 99, that is not in the tree: its path keeps its own name and simply
  // starts there. Categories 7 and 8 are each other's parent.
  const std::vector<CategoryNode> tree = {node(1, 0, "Racine"),     node(2, 1, "Accueil"),  node(5, 2, "Vêtements"),
                                          node(6, 99, "Orpheline"), node(7, 8, "Boucle A"), node(8, 7, "Boucle B")};
  // 42 is in no node, so it must come back with an empty path rather than be dropped.
  const std::vector<std::uint64_t> ids = {5, 2, 1, 42, 6, 7};
  const auto paths = product::category_paths(ids, tree);
  // A damaged tree whose parents loop ends the walk at the first category
  // met twice rather than hanging.
  const std::vector<product::CategoryPath> expected = {
      {5, "Accueil › Vêtements"}, {2, "Accueil"}, {1, ""}, {42, ""}, {6, "Orpheline"}, {7, "Boucle B › Boucle A"}};
  EXPECT_EQ(paths, expected);
}

// Each case runs one key and raw value through the normalizer, which returns either the text to
// store or a message that opens with the field's French label.
TEST(ExtraFields, NormalizeByKind) {
  struct Case {
    const char* key;
    const char* value;
    const char* out;  // stored text, or the refusal prefixed with "!"
  };
  // Length is checked before digits: the 13-digit upc gets the length message. Decimals accept a
  // comma and plain or no-break spaces, round to six places half to even and lose trailing zeros,
  // so 0.0000005 gives 0 and 0.0000015 gives 0.000002. Any minus sign is refused, even on -0.
  // Booleans never fail: trimmed, exact "true" is true and the other texts tried here become
  // false. Dates are checked for shape alone, so 2024-02-30 passes. Keys are matched exactly, with
  // neither case folding nor trimming.
  const Case cases[] = {
      {"upc", "012345678905", "012345678905"},
      {"upc", "0123456789012", "!UPC : 12 caractères au plus, sans < > ; = { } #"},
      {"upc", "01234567890a", "!UPC : chiffres uniquement"},
      {"upc", "", ""},
      {"mpn", "  AB-12  ", "AB-12"},
      {"mpn", "A;B", "!MPN : 40 caractères au plus, sans < > ; = { } #"},
      {"width", "12,50", "12.5"},
      {"width", "1 234,5", "1234.5"},
      {"width", "1\u00A0234,0", "1234"},
      {"width", "-1", "!Largeur : nombre positif attendu"},
      {"width", "-0", "!Largeur : nombre positif attendu"},
      {"width", "", "!Largeur : nombre positif attendu"},
      {"width", "0.0000005", "0"},
      {"width", "0.0000015", "0.000002"},
      {"width", "0.1234567", "0.123457"},
      {"minimalQuantity", "0", "!quantité minimale : 1 au moins"},
      {"lowStockThreshold", "0", "0"},
      {"lowStockThreshold", "+007", "7"},
      {"lowStockThreshold", "1.5", "!Seuil de stock bas : entier positif attendu"},
      {"lowStockThreshold", "-3", "!Seuil de stock bas : entier positif attendu"},
      {"lowStockThreshold", "+", "!Seuil de stock bas : entier positif attendu"},
      {"lowStockThreshold", "99999999999999999999", "!Seuil de stock bas : entier positif attendu"},
      {"taxRulesGroup", "0", "0"},
      {"onSale", "TRUE", "false"},
      {"onSale", " true ", "true"},
      {"onSale", "oui", "false"},
      {"visibility", "Catalog", "!Visibilité : valeur inconnue"},
      {"visibility", "catalog", "catalog"},
      {"availableDate", "2024-02-30", "2024-02-30"},
      {"availableDate", "2024-2-3", "!Date de disponibilité : date AAAA-MM-JJ attendue"},
      {"availableDate", "03/02/2024", "!Date de disponibilité : date AAAA-MM-JJ attendue"},
      {"availableDate", "", ""},
      {"price", "1", "!champ inconnu : price"},
      {"UPC", "1", "!champ inconnu : UPC"},
      {" upc", "1", "!champ inconnu :  upc"},
  };
  for (const Case& c : cases) {
    const auto got = extra::normalize(c.key, c.value);
    // The "!" lets one column of the table hold both outcomes, so a refusal cannot pass for a
    // stored text.
    const std::string text = got ? *got : "!" + got.error();
    EXPECT_EQ(text, c.out) << c.key << " " << c.value;
  }
  // The limit of 64 counts characters, not bytes: 64 "é" take 128 bytes in UTF-8 and pass
  // unchanged, and one more is refused.
  std::string letters;
  for (int i = 0; i < 64; ++i) letters += "é";
  EXPECT_EQ(extra::normalize("location", letters), letters);
  EXPECT_FALSE(extra::normalize("location", letters + "é"));
  EXPECT_EQ(extra::shown("outOfStock", "2"), "Selon la configuration");
  // A code with no label is shown as it is instead of failing, so an unexpected value from a shop
  // stays readable.
  EXPECT_EQ(extra::shown("outOfStock", "7"), "7");
  EXPECT_EQ(extra::shown("mpn", ""), "vide");
  // "true" becomes "Oui" even for a free-text field such as location: the label here follows the
  // value, not the kind of field.
  EXPECT_EQ(extra::shown("location", "true"), "Oui");
  EXPECT_EQ(extra::shown("visibility", "both"), "Partout");
}

// Checks the CSV text alone. The byte order mark is not part of it; it shows up only in the
// exported files read further down.
TEST(CatalogExport, CellsAndLines) {
  // No margin is set on this row, which must give an empty cell between two semicolons, not a
  // zero.
  tavo_store::GridRow mug;
  mug.id = 2;
  mug.name = "Mug \"L'Original\" 33 cl";
  mug.price = "9.900000";
  mug.quantity = -3;
  mug.active = false;
  tavo_store::GridRow odd;
  odd.id = 9;
  // Holds a separator and a line break: the cell must be quoted, and the CR and the LF each turn
  // into one space, hence the two spaces in "a;b  c".
  odd.name = "a;b\r\nc";
  odd.price = "12.5";
  odd.margin = "40.25";
  odd.active = true;
  const std::vector<tavo_store::GridRow> rows = {mug, odd};
  // imageId has no CSV form and is skipped in header and rows alike, while price, asked for twice,
  // is written twice.
  const std::vector<std::string> columns = {"name", "imageId", "price", "margin", "quantity", "active", "price"};
  // Numbers keep their stored digits and only swap the point for a comma: 9.900000 gives 9,900000
  // and 12.5 gives 12,5. Inner quotes are doubled, and every line, the last included, ends in
  // CRLF.
  EXPECT_EQ(import::catalog_csv(rows, columns),
            "Nom;Prix HT;Marge %;Stock;Actif;Prix HT\r\n"
            "\"Mug \"\"L'Original\"\" 33 cl\";9,900000;;-3;0;9,900000\r\n"
            "\"a;b  c\";12,5;40,25;0;1;12,5\r\n");
  // With the sole column skipped, the header and the two rows remain as three empty lines.
  EXPECT_EQ(import::catalog_csv(rows, std::vector<std::string>{"imageId"}), "\r\n\r\n\r\n");
  // No rows still gives the header line, so an empty export names its columns.
  EXPECT_EQ(import::catalog_csv({}, std::vector<std::string>{"id", "ean13"}), "ID;EAN13\r\n");
}

// Adds to the demo-shop fixture a way to look past the backend's replies: at the bytes of an
// exported file, at the requests the shop received and at the data it stored.
class ProductCardTest : public testing::DemoShopTest {
 protected:
  // Binary mode keeps the CRLF endings and the byte order mark as written, so tests can compare
  // exact bytes. A file that can't be opened reads as an empty string.
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The number of ids of each extra-field read of the shop.
  std::vector<std::size_t> field_reads() {
    std::vector<std::size_t> out;
    for (const auto& request : shop().request_log()) {
      const auto at = request.query.find("ids=");
      // Only requests carrying both a field list and an id list count; other traffic in the log is
      // passed over.
      if (request.query.find("fields=") == std::string::npos || at == std::string::npos) continue;
      std::string ids = request.query.substr(at + 4);
      // When ids is the last parameter, find returns npos and substr keeps the whole rest.
      ids = ids.substr(0, ids.find('&'));
      std::size_t commas = 0;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        // The separator may reach the log raw or percent-encoded, so both forms are counted. Three
        // ids as "1%2C2,3" hold two separators, giving 3.
        if (ids[i] == ',' || ids.compare(i, 3, "%2C") == 0) ++commas;
      }
      // Without the empty check, a blank list would count as one id, since it has no commas and
      // one is added.
      out.push_back(ids.empty() ? 0 : commas + 1);
    }
    return out;
  }
  // Reads the shop's own data, not the backend's cache, so it proves that a write arrived. Both
  // at() calls throw if the product or the key is missing.
  std::string shop_extra(std::uint64_t id, const std::string& key) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return d.products.at(id).extra.at(key); });
  }
  // Runs a preview that is expected to succeed; tests of outright refusals call the command
  // through refusal() instead.
  json extra(const json& ids, const std::string& field, const std::string& value, bool only_if_empty = false) {
    return ok("extra_preview", {{"ids", ids}, {"field", field}, {"value", value}, {"onlyIfEmpty", only_if_empty}});
  }
};

// The reply is compared as raw text, so the order of the keys and the format of the numbers are
// part of what is checked.
TEST_F(ProductCardTest, DetailIsTheGridRowThenTheCachedExtrasAndTheHistory) {
  const Reply detail = invoke("product_detail", {{"id", 1}});
  ASSERT_TRUE(detail.ok) << detail.json;
  const Reply page = invoke(
      "catalog_query",
      {{"query", {{"conditions", {{{"field", "id"}, {"op", "eq"}, {"value", "1"}}}}, {"offset", 0}, {"limit", 1}}}});
  // The 8 is the length of "rows":[ and lands on the opening brace of the first row. Cutting at
  // the last "]}" then leaves the row object alone.
  const std::string rows = page.json.substr(page.json.find("\"rows\":[") + 8);
  std::string expected = rows.substr(0, rows.rfind("]}"));
  // Drops the row's closing brace so that the card's extra keys can be appended inside the same
  // object; the brace is put back at the end.
  expected.pop_back();
  expected += R"(,"weight":"0.250000","taxRate":"20","defaultCategoryId":8,)"
              R"("categories":[[2,"Accueil"],[8,"Accueil › Vêtements › T-shirts & Polos"]],"history":[])"
              "}";
  EXPECT_EQ(detail.json, expected);

  // The history was empty above. Applying this price plan must add exactly one entry, with both
  // amounts in six-decimal form.
  const json priced =
      ok("cells_preview", {{"edits", json::array({{{"id", 1}, {"column", "price"}, {"value", "21"}}})}});
  apply(priced);
  const json history = ok("product_detail", {{"id", 1}}).at("history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.at(0).at("field"), "price");
  EXPECT_EQ(history.at(0).at("old"), "19.900000");
  EXPECT_EQ(history.at(0).at("new"), "21.000000");
  EXPECT_EQ(history.at(0).at("status"), "ok");

  // Empties the log so that the zero count below covers just the two refused reads, not the
  // earlier sync and apply.
  shop().clear_request_log();
  EXPECT_EQ(refusal("product_detail", {{"id", 7}}), "produit #7 absent du cache : synchronisez");
  EXPECT_EQ(refusal("product_detail", {{"id", 0}}), "produit #0 absent du cache : synchronisez");
  EXPECT_EQ(requests_to("tavo_"), 0u) << "the card's read never asks the shop";
}

// Follows the preview through an empty selection, repeated and unknown ids, an invalid value, the
// only-if-empty filter, batching and a field the shop lacks.
TEST_F(ProductCardTest, ExtraPreviewCountsBlocksAndRefuses) {
  const json fields = ok("extra_fields", json::object());
  EXPECT_EQ(fields.at("fields").size(), 21u);
  EXPECT_EQ(fields.at("items"), json::array());
  EXPECT_FALSE(fields.at("taxRulesGroups").empty());
  // Reading the field list above may have called the shop; clearing here makes the next count
  // belong to the empty preview.
  shop().clear_request_log();

  // An empty selection is a valid preview with nothing to do: no blocked reason, and no request
  // sent to the shop.
  const json none = extra(json::array(), "visibility", "both");
  EXPECT_EQ(none.at("label"), "Visibilité = « Partout » · 0 produit");
  EXPECT_EQ(none.at("selected"), 0);
  EXPECT_EQ(none.at("changed"), 0);
  EXPECT_TRUE(none.at("blockedReason").is_null());
  EXPECT_EQ(field_reads(), std::vector<std::size_t>{});

  // A repeated id is read once and counted twice in `selected`.
  const json catalog = extra({1, 2, 1, 7}, "visibility", " catalog ");
  // The value is trimmed and shown by its label, and the product count in the label is the number
  // changed, not the number selected.
  EXPECT_EQ(catalog.at("label"), "Visibilité = « Catalogue uniquement » · 2 produits");
  // The ids 1, 2, 1, 7 count as four selected. Product 7 is not in the cache, so it adds to
  // neither changed nor unchanged.
  EXPECT_EQ(catalog.at("selected"), 4);
  EXPECT_EQ(catalog.at("changed"), 2);
  EXPECT_EQ(catalog.at("unchanged"), 0);
  const json first = catalog.at("lines").at(0);
  EXPECT_EQ(first.at("id"), 1);
  EXPECT_EQ(first.at("reference"), "TS-ETE-01");
  EXPECT_EQ(first.at("name"), "T-shirt « Été » coton bio");
  EXPECT_EQ(first.at("before"), "both");
  EXPECT_EQ(first.at("after"), "catalog");

  // A bad value for a known field is not a refusal: the preview still returns, with the reason in
  // blockedReason, no lines and the whole selection counted as unchanged.
  const json blocked = extra({1, 2}, "width", "-2");
  EXPECT_EQ(blocked.at("blockedReason"), "Largeur : nombre positif attendu");
  EXPECT_EQ(blocked.at("changed"), 0);
  EXPECT_EQ(blocked.at("unchanged"), 2);
  EXPECT_EQ(blocked.at("lines"), json::array());
  // Even a blocked preview takes the place of the waiting plan, so the earlier plan id is no
  // longer accepted.
  EXPECT_EQ(refusal("bulk_apply", {{"planId", catalog.at("planId")}}), "aperçu périmé : relancez l'aperçu");

  // An unknown field, unlike a bad value, fails the command itself and gives no preview.
  EXPECT_EQ(refusal("extra_preview", {{"ids", {1}}, {"field", "price"}, {"value", "1"}, {"onlyIfEmpty", false}}),
            "champ inconnu : price");

  // Text comparison: the shop's 0.000000 is not the typed 0.
  const json zero = extra({3}, "width", "0");
  EXPECT_EQ(zero.at("changed"), 1);
  // With the only-if-empty flag on, two ids are asked for and product 3 is the only one to change.
  const json empty_only = extra({2, 3}, "location", "B-02", true);
  EXPECT_EQ(empty_only.at("changed"), 1);
  EXPECT_EQ(empty_only.at("lines").at(0).at("id"), 3);

  shop().clear_request_log();
  std::vector<std::uint64_t> many(1200);
  // Consecutive ids from 1 run well past the demo products. The batch sizes add up to 1200, so ids
  // absent from the cache are asked for too.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i + 1;
  extra(many, "upc", "");
  // Extra fields are read at most 500 ids at a time, which splits 1200 into 500, 500 and 200, in
  // that order.
  EXPECT_EQ(field_reads(), (std::vector<std::size_t>{500, 500, 200}));

  // Removes a field from what the shop offers. It comes last because the changed configuration
  // would hold for anything run after it.
  shop().configure([](tavo_fakeshop::ShopConfig& config) { std::erase(config.extra_fields, std::string("isbn")); });
  EXPECT_EQ(refusal("extra_preview", {{"ids", {1}}, {"field", "isbn"}, {"value", "1"}, {"onlyIfEmpty", false}}),
            "ISBN : champ absent de cette version de PrestaShop");
}

// Runs the same preview and apply on the fixture's own connection first, then on a shop opened
// through the admin API, expecting the same results from both.
TEST_F(ProductCardTest, ExtraFieldsReachTheShopThroughBothConnectors) {
  for (const bool admin_api : {false, true}) {
    if (admin_api) {
      // The old backend goes before the shop is reset under it. The reset also undoes the first
      // pass: if visibility were still "catalog", the second preview would find 0 changes instead
      // of 2.
      backend_.reset();
      shop().reset("demo");
      start_backend();
      open_admin_api_shop();
      // Previews find their products in the cache, so the new backend needs a full sync before the
      // preview below.
      ok("catalog_sync", {{"full", true}});
    }
    const json fields = ok("extra_fields", json::object());
    EXPECT_EQ(fields.at("fields").size(), 21u) << admin_api;
    const json preview = extra({1, 2}, "visibility", "catalog");
    EXPECT_EQ(preview.at("changed"), 2) << admin_api;
    apply(preview);
    EXPECT_EQ(shop_extra(1, "visibility"), "catalog") << admin_api;
    EXPECT_EQ(shop_extra(2, "visibility"), "catalog") << admin_api;
  }
}

// The query decides which rows exist and in what order; the ids can only narrow that set, and an
// empty list keeps all of it.
TEST_F(ProductCardTest, ExportWritesTheQueryRowsOfTheSelection) {
  // The file name carries the clock's seconds, so a fixed time makes the returned path
  // predictable.
  host_->manual_clock().set_unix_seconds(1'700'000'000);
  const json query = {{"offset", 0}, {"limit", 50}, {"sort", "price"}};
  const std::string path =
      ok("catalog_export", {{"query", query}, {"ids", {2}}, {"columns", {"name", "imageId", "price"}}});
  EXPECT_EQ(path, (dir_.path() / "Downloads" / "Vardelle" / "catalogue-1700000000.csv").string());
  // The file is the CSV text behind a UTF-8 byte order mark, and imageId is dropped here as well.
  EXPECT_EQ(read_file(path), "\xEF\xBB\xBFNom;Prix HT\r\n\"Mug \"\"L'Original\"\" 33 cl\";9,900000\r\n");

  // Every product of the query, in its order; an id the query hides is ignored.
  const json inactive = {{"offset", 0}, {"limit", 1}, {"active", false}};
  const std::string all =
      ok("catalog_export",
         {{"query", inactive}, {"ids", json::array()}, {"columns", {"reference", "active", "quantity"}}});
  EXPECT_EQ(read_file(all), "\xEF\xBB\xBFRéférence;Actif;Stock\r\nOLD-21;0;0\r\n");
  // Product 1 is active, so the query hides it, and 21 is written once although it is listed
  // twice.
  const std::string hidden =
      ok("catalog_export", {{"query", inactive}, {"ids", {1, 21, 21}}, {"columns", {"reference"}}});
  EXPECT_EQ(read_file(hidden), "\xEF\xBB\xBFRéférence\r\nOLD-21\r\n");

  // The extra pair of braces makes conditions a list holding one object; without it the JSON
  // library would build the object alone.
  const json negative = {
      {"offset", 0}, {"limit", 1}, {"conditions", {{{"field", "id"}, {"op", "eq"}, {"value", "8"}}}}};
  const std::string apron =
      ok("catalog_export", {{"query", negative}, {"ids", json::array()}, {"columns", {"quantity"}}});
  // Negative stock is exported with its sign, not raised to zero.
  EXPECT_EQ(read_file(apron), "\xEF\xBB\xBFStock\r\n-3\r\n");

  // No grid shows more than the table's eleven columns.
  const std::vector<std::string> repeated(12, "price");
  EXPECT_EQ(refusal("catalog_export", {{"query", query}, {"ids", json::array()}, {"columns", repeated}}),
            "colonnes : 11 au plus");
}

TEST(CellEdits, MoneyHasSixDecimalsHalfToEven) {
  // Dereferences the parse result unchecked, so it is only for literals known to parse.
  const auto dec = [](const char* text) { return *tavo_base::Decimal::parse(text); };
  EXPECT_EQ(cells::money(dec("12.5")), "12.500000");
  EXPECT_EQ(cells::money(dec("-3")), "-3.000000");
  // Exactly halfway between 0.000000 and 0.000001, the result takes the even last digit, 0;
  // 0.0000015 on the next line lies between 1 and 2 millionths and goes up to 2.
  EXPECT_EQ(cells::money(dec("0.0000005")), "0.000000");
  EXPECT_EQ(cells::money(dec("0.0000015")), "0.000002");
  EXPECT_EQ(cells::money(dec("19.900000")), "19.900000");
}

// Helpers to build edits and preview them. A preview changes nothing in the shop, so cases run one
// after another still see the same starting values.
class CellsTest : public testing::DemoShopTest {
 protected:
  static json edit(std::uint64_t id, const std::string& column, const std::string& value) {
    return {{"id", id}, {"column", column}, {"value", value}};
  }
  json cells(const json& edits) { return ok("cells_preview", {{"edits", edits}}); }
  // The one line of a one-edit preview: its error, or "before → after",
  // or "unchanged".
  std::string one(std::uint64_t id, const std::string& column, const std::string& value) {
    // json::array keeps the single edit inside a list, which is the shape the command takes.
    const json preview = cells(json::array({edit(id, column, value)}));
    // An edit that changes nothing produces no line at all, so an empty list means "unchanged".
    if (preview.at("lines").empty()) return "unchanged";
    const json& line = preview.at("lines").at(0);
    // The error is checked first, because a refused edit has no before and after to report.
    if (!line.at("error").is_null()) return line.at("error").get<std::string>();
    return line.at("before").get<std::string>() + " → " + line.at("after").get<std::string>();
  }
};

TEST_F(CellsTest, EachColumnChecksAndWritesItsValue) {
  // Searched as raw text to fix the key order and the null error. A price typed with tax is turned
  // into the price without it: at 20 %, 24 × 100 ÷ 120 = 20.
  const Reply ttc_reply = invoke("cells_preview", {{"edits", json::array({edit(1, "priceTtc", "24")})}});
  EXPECT_NE(
      ttc_reply.json.find(
          R"([{"id":1,"reference":"TS-ETE-01","column":"priceTtc","before":"19.900000","after":"20.000000","error":null}])"),
      std::string::npos)
      << ttc_reply.json;
  const json ttc = json::parse(ttc_reply.json);
  EXPECT_EQ(ttc.at("label"), "Cellules : 1 valeur modifiée");

  struct Case {
    std::uint64_t id;
    const char* column;
    std::string value;
    const char* out;
  };
  // Amounts may carry a comma, spaces and a euro sign, and are compared by value, so 19,9 equals
  // the stored 19.900000. Quantities may be negative and accept a zero fraction, as in 5,00, but
  // not 2.5; 9223372036854775808 is one above the signed 64-bit maximum. An empty reference or
  // EAN13 clears it, an empty name is refused and an empty active cell means no. Column names are
  // case-sensitive.
  const Case cases[] = {
      {1, "price", "19,9", "unchanged"},
      {1, "price", " 19,90 € ", "unchanged"},
      {1, "price", "12,6", "19.900000 → 12.600000"},
      {1, "price", "-1", "« -1 » : montant attendu"},
      {1, "price", "-0", "« -0 » : montant attendu"},
      {1, "price", "0", "19.900000 → 0.000000"},
      {1, "wholesalePrice", "abc", "« abc » : montant attendu"},
      {1, "quantity", "2.5", "« 2.5 » : nombre entier attendu"},
      {1, "quantity", "5,00", "42 → 5"},
      {1, "quantity", "-3", "42 → -3"},
      {1, "quantity", "9223372036854775808", "« 9223372036854775808 » : nombre entier attendu"},
      {1, "active", "non", "true → false"},
      {1, "active", "", "true → false"},
      {1, "active", "peut-être", "« peut-être » : oui ou non attendu"},
      {1, "margin", "10", "colonne « margin » non modifiable ici"},
      {1, "Price", "10", "colonne « Price » non modifiable ici"},
      {1, "name", std::string(129, 'a'), "nom vide ou trop long"},
      {1, "name", "   ", "nom vide ou trop long"},
      {1, "reference", "", "TS-ETE-01 → "},
      {1, "reference", std::string(65, 'R'), "référence trop longue"},
      {1, "ean13", "376012345001", "EAN13 « 376012345001 » : 13 chiffres attendus"},
      {1, "ean13", "37601234500123", "EAN13 « 37601234500123 » : 13 chiffres attendus"},
      {1, "ean13", "", "3760123450012 → "},
      // A price with tax too large to scale by 100 is refused, not a crash.
      {1, "priceTtc", "79228162514264337593543950335", "« 79228162514264337593543950335 » : montant attendu"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.id, c.column, c.value), c.out) << c.column << " " << c.value;

  std::string accents;
  // 128 accented letters take 256 bytes and are still accepted, so the name limit counts
  // characters; the 129 letters in the table above are one too many.
  for (int i = 0; i < 128; ++i) accents += "é";
  EXPECT_NE(one(1, "name", accents).find(" → "), std::string::npos);
  // Tax rate 5.5: 10 × 100 ÷ 105.5, six decimals half to even.
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.products.at(3).tax_rules_group_id = 2; });
  // The tax group was changed directly in the shop's data; the sync brings it into the cache
  // before the price is worked out.
  ok("catalog_sync", {{"full", true}});
  EXPECT_EQ(one(3, "priceTtc", "10"), "249.000000 → 9.478673");
}

// Covers how edits are counted, how lines are sorted and how one plan replaces another.
TEST_F(CellsTest, CountsOrderAndThePlan) {
  const json none = cells(json::array());
  EXPECT_EQ(none.at("label"), "Cellules : 0 valeur modifiée");
  EXPECT_EQ(none.at("lines"), json::array());
  // Even an empty plan replaces the waiting one.
  const json earlier = cells(json::array({edit(1, "price", "30")}));
  cells(json::array());
  EXPECT_EQ(refusal("bulk_apply", {{"planId", earlier.at("planId")}}), "aperçu périmé : relancez l'aperçu");

  // Of the seven edits, 250, 20 and 21 are changes; the quantity "x" and the margin column are
  // errors; product 7 and the 19.9 equal to the current price make the two unchanged.
  const json mixed =
      cells({edit(3, "price", "250"), edit(2, "quantity", "x"), edit(7, "price", "1"), edit(1, "price", "20"),
             edit(1, "price", "19.9"), edit(1, "margin", "1"), edit(1, "price", "21")});
  EXPECT_EQ(mixed.at("label"), "Cellules : 3 valeurs modifiées");
  EXPECT_EQ(mixed.at("changed"), 3);
  EXPECT_EQ(mixed.at("errors"), 2);
  EXPECT_EQ(mixed.at("unchanged"), 2) << "the unknown product 7 and the unchanged price count as unchanged";
  std::vector<std::pair<std::uint64_t, bool>> order;
  for (const json& line : mixed.at("lines")) order.emplace_back(line.at("id"), line.at("error").is_null());
  // Errors come before changes, and each group is sorted by product id, so product 3 moves to the
  // end although it was edited first.
  EXPECT_EQ(order,
            (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, false}, {1, true}, {1, true}, {3, true}}));
  // Two changes to the same product keep their typing order, 20 before 21; the sort must not swap
  // them.
  EXPECT_EQ(mixed.at("lines").at(2).at("after"), "20.000000");
  EXPECT_EQ(mixed.at("lines").at(3).at("after"), "21.000000");
  // Changes keep the order of the edits: the last price of product 1 wins.
  apply(mixed);
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(1).price; }), "21.000000");
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(3).price; }), "250.000000");
}

// The cap is the number of products times eight and counts edits, not distinct cells: every edit
// here targets the same price.
TEST_F(CellsTest, NoMoreEditsThanEditableCells) {
  const std::uint64_t products = ok("catalog_query", {{"query", {{"offset", 0}, {"limit", 1}}}}).at("total");
  json edits = json::array();
  // The <= is deliberate: n starts at 0, so the loop builds one edit more than the cap.
  for (std::uint64_t n = 0; n <= products * 8; ++n) edits.push_back(edit(1, "price", std::to_string(n % 50)));
  EXPECT_EQ(refusal("cells_preview", {{"edits", edits}}), "trop de cellules modifiées en une fois");
  // Removing one edit lands exactly on the cap, which must still be accepted.
  edits.erase(edits.begin());
  EXPECT_TRUE(cells(edits).contains("planId"));
}

TEST_F(CellsTest, PastedCodesClashWithinTheCallAndWithTheCache) {
  // The clash is reported on the later edit and names the product that took the code first. That
  // line comes first in the list because errors lead.
  const json twice = cells({edit(2, "ean13", "3760123450029"), edit(3, "ean13", "3760123450029")});
  EXPECT_EQ(twice.at("lines").at(0).at("error"), "EAN13 3760123450029 aussi collé sur le produit 2");
  EXPECT_EQ(twice.at("lines").at(0).at("id"), 3);
  // The same code pasted twice on one product is no clash: only different products compete for it.
  EXPECT_EQ(cells({edit(2, "ean13", "3760123450029"), edit(2, "ean13", "3760123450029")}).at("errors"), 0);

  // Product 1 holds 3760123450012: renaming it does not free its code…
  const json renamed = cells({edit(1, "name", "T-shirt"), edit(2, "ean13", "3760123450012")});
  // The error on product 2 is at index 0, ahead of product 1's valid renaming.
  EXPECT_EQ(renamed.at("lines").at(0).at("error"), "EAN13 3760123450012 déjà utilisé par un autre produit");
  // …clearing it does, and moving it between the two is no clash.
  EXPECT_EQ(cells({edit(1, "ean13", ""), edit(2, "ean13", "3760123450012")}).at("errors"), 0);
  // The clash check looks at where all the codes end up: product 1 takes a new code in the same
  // call, so its old one is free for product 2.
  EXPECT_EQ(cells({edit(1, "ean13", "3760123450029"), edit(2, "ean13", "3760123450012")}).at("errors"), 0);
  // A malformed edit of product 1 does not free its code either.
  EXPECT_EQ(cells({edit(1, "ean13", "12"), edit(2, "ean13", "3760123450012")}).at("errors"), 2);
}

}  // namespace
}  // namespace tavo_app_lib
