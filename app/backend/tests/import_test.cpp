// File imports through the dispatcher, against the demo shop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "import/import.hpp"
#include "shop_commands.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::testing {
namespace {

using nlohmann::json;

// "é" as Windows-1252 writes it.
const std::string kE = "\xE9";

// Drives the import commands as the interface would: open a file, preview it with a column
// mapping, then apply the plan. The opened file stays on the backend's side between calls, so
// preview and error export take only options and work on the last file opened. Results are checked
// in the answers and in the fake shop's own data.
class ImportTest : public DemoShopTest {
 protected:
  // The bytes travel as base64 because a JSON string has to be valid Unicode, which a Windows-1252
  // file is not.
  json open(const std::string& name, const std::string& bytes) {
    return ok("import_open", {{"name", name}, {"data", tavo_base::base64::encode(bytes)}});
  }
  // `mapping` has one entry per column of the file, in order, with null for a column to ignore.
  // `key` names the field that matches rows to products, and `create` allows rows without a match
  // to become new products.
  static json options(json mapping, bool create = false, const std::string& key = "reference") {
    return {{"mapping", std::move(mapping)}, {"key", key}, {"create", create}};
  }
  json preview(json mapping, bool create = false) {
    return ok("import_preview", {{"options", options(std::move(mapping), create)}});
  }
  // The line of the preview with this file line number.
  static json line(const json& preview, int number) {
    for (const json& l : preview.at("lines"))
      if (l.at("line") == number) return l;
    // Becomes a JSON null, on which the caller's at() throws, so a line that is absent fails the
    // test.
    return nullptr;
  }
  json product(std::uint64_t id) {
    // Reads the shop's data directly rather than the local cache, to show what really reached the
    // shop. The values are copied into the JSON inside the callback, so nothing refers to the
    // shop's data once it returns.
    return shop().store().with([&](tavo_fakeshop::ShopData& d) {
      const auto& p = d.products.at(id);
      std::vector<std::uint64_t> images;
      for (const auto& image : p.images) images.push_back(image.id);
      return json{{"price", p.price},
                  {"quantity", p.quantity},
                  {"active", p.active},
                  {"categories", p.category_ids},
                  {"images", images.size()}};
    });
  }
  static std::string read_file(const std::string& path) {
    // Binary mode keeps the byte order mark and the CRLF line ends as written, since the export is
    // compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(ImportTest, ErrorExportOfADotNameIsNotHidden) {
  for (const char* name : {"..", "..csv", ".cachée.csv"}) {
    // The unknown reference gives the export a row to write. No preview is asked for first: the
    // export needs only the opened file and the options.
    open(name, "Référence;Prix TTC\r\nINCONNU-1;10\r\n");
    const json mapping = json::parse(R"(["reference","priceTtc"])");
    const std::string path = ok("import_errors_export", {{"options", options(mapping)}}).get<std::string>();
    // The export is named after the opened file, so a name that begins with dots could otherwise
    // give a file that directory listings hide.
    const std::string file = std::filesystem::path(path).filename().string();
    EXPECT_FALSE(file.starts_with('.')) << name << " → " << file;
    EXPECT_TRUE(file.ends_with("-erreurs.csv")) << file;
  }
}

TEST_F(ImportTest, SupplierPriceListInWindows1252) {
  // The four rows cover the four outcomes: a price and stock that change nothing, a product
  // matched despite its case and trailing space, a combination, and an unknown reference. Prices
  // use a decimal comma and include tax.
  const std::string csv = "R" + kE + "f" + kE + "rence;Prix TTC;Stock (ajouter)\r\n" +
                          "TS-ETE-01;23,88;0\r\nmug-001 ;12;-3\r\nTS-ETE-01-2-11;20;5\r\nINCONNU-1;10;1\r\n";
  const json opened = open("essai.csv", csv);
  EXPECT_EQ(opened.at("rows"), 4);
  // A lone E9 byte followed by a plain letter is not valid UTF-8, which tells the two encodings
  // apart here.
  EXPECT_EQ(opened.at("encoding"), "Windows-1252");
  // The proposed mapping takes the third column as a stock to set. The preview below replaces it
  // with `quantityAdd`, which adds the cell to the present stock.
  EXPECT_EQ(opened.at("mapping"), json::parse(R"(["reference","priceTtc","quantity"])"));
  // Samples are grouped by column and stop at three rows, so the fourth reference is not among
  // them; cells are trimmed but keep their case.
  EXPECT_EQ(opened.at("samples").at(0), json::parse(R"(["TS-ETE-01","mug-001","TS-ETE-01-2-11"])"));
  EXPECT_EQ(opened.at("profile"), nullptr);
  EXPECT_EQ(opened.at("fields").at(5), json::parse(R"(["priceTtc","Prix de vente TTC"])"));
  EXPECT_EQ(opened.at("customerFields").at(1), json::parse(R"j(["groups","Groupes (ajoutés)"])j"));

  const json mapping = json::parse(R"(["reference","priceTtc","quantityAdd"])");
  const json shown = preview(mapping);
  EXPECT_EQ(shown.at("label"), "Import essai.csv : 2 mises à jour");
  // The first row is unchanged because 23.88 with tax is 23.88 / 1.2 = 19.90 without, the price
  // the product already has, and adding 0 leaves its stock alone.
  EXPECT_EQ(shown.at("counts"), json::parse(R"({"update":2,"create":0,"unchanged":1,"missing":1,"error":0})"));
  EXPECT_EQ(shown.at("sent"), 2);
  // The row with a problem is listed first although it is the last of the file.
  EXPECT_EQ(shown.at("lines").at(0).at("line"), 5);
  EXPECT_EQ(shown.at("lines").at(0).at("detail"), "Référence absente de la boutique");
  EXPECT_EQ(line(shown, 2).at("detail"), "—");
  // The journalled price is without tax, 12 / 1.2 = 10, and the stock is the resulting total, 120
  // - 3 = 117, not the amount added.
  EXPECT_EQ(line(shown, 3).at("diffs"), json::parse(R"([{"field":"priceTtc","before":"9.900000","after":"10.000000"},)"
                                                    R"({"field":"quantityAdd","before":"120","after":"117"}])"));
  EXPECT_EQ(line(shown, 4).at("detail"), "Déclinaison, 2 champs");
  EXPECT_EQ(line(shown, 4).at("diffs"), json::parse(R"([{"field":"quantityAdd","before":"1","after":"6"},)"
                                                    R"({"field":"price","before":"19.900000","after":"16.666667"}])"));
  // Some key is unknown to the cache: the combinations were read, once.
  EXPECT_EQ(requests_to("combinations"), 1u);
  // A second preview of the same file reuses the combinations already read, so the request count
  // stays at 1.
  const json again = preview(mapping);
  EXPECT_EQ(requests_to("combinations"), 1u);

  const std::string path = ok("import_errors_export", {{"options", options(mapping)}}).get<std::string>();
  EXPECT_TRUE(path.ends_with("/essai-erreurs.csv")) << path;
  // Only the failing row is exported, behind two added columns for its line number and the reason.
  // The file is rewritten as UTF-8 with a byte order mark, whatever the encoding of the source.
  EXPECT_EQ(read_file(path),
            "\xEF\xBB\xBFLigne;Motif;Référence;Prix TTC;Stock (ajouter)\r\n"
            "5;Référence absente de la boutique;INCONNU-1;10;1\r\n");

  apply(again);
  EXPECT_EQ(product(2).at("price"), "10.000000");
  EXPECT_EQ(product(2).at("quantity"), 117);
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    for (const auto& c : d.products.at(1).combinations)
      if (c.id == 4) {
        EXPECT_EQ(c.quantity, 6);
        // The shop stores a combination's price as a difference from its product's: 16.666667 -
        // 19.900000 = -3.233333.
        EXPECT_EQ(c.price_impact, "-3.233333");
      }
  });

  // Opening another file forgets the combinations read for this one.
  open("essai.csv", csv);
  // The request log was not cleared, so 2 means one new read since the file was opened again.
  preview(mapping);
  EXPECT_EQ(requests_to("combinations"), 2u);
}

// A brand is compared with the shop's current one, so that a repeated brand
// changes nothing and an undo puts back the brand each product had; one the
// shop cannot tell (two manufacturers of one name) is left out of the undo.
TEST_F(ImportTest, BrandsAreComparedAndUndoneToTheShopsCurrentOnes) {
  const auto brand = [&](std::uint64_t id) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return d.products.at(id).manufacturer_id; });
  };
  const json mapping = json::parse(R"(["reference","manufacturer"])");
  // Both passes make the same checks, the second after open_admin_api_shop() and a full
  // synchronisation.
  for (const bool admin_api : {false, true}) {
    if (admin_api) {
      open_admin_api_shop();
      ok("catalog_sync", {{"full", true}});
    }
    // MUG-001 already has manufacturer 1 and is left unchanged. PLA-60 goes from 1 to 2, and
    // CADEAU, which had none, goes from 0 to 1: the name is found even in lower case.
    open("marques.csv", "Référence;Marque\nMUG-001;Dupont & Fils\nPLA-60;L'Atelier Éco\nCADEAU;dupont & fils\n");
    const json shown = preview(mapping);
    EXPECT_EQ(shown.at("counts"), json::parse(R"({"update":2,"create":0,"unchanged":1,"missing":0,"error":0})"));
    EXPECT_EQ(line(shown, 2).at("detail"), "—");
    const json applied = apply(shown);
    EXPECT_EQ(std::vector<std::uint64_t>({brand(2), brand(3), brand(5)}), (std::vector<std::uint64_t>{1, 2, 1}));
    undo(applied);
    // Each product gets its own former brand back, and 0 means that CADEAU has none again.
    EXPECT_EQ(std::vector<std::uint64_t>({brand(2), brand(3), brand(5)}), (std::vector<std::uint64_t>{1, 1, 0}));

    // The cushion's brand name is borne by two manufacturers.
    shop().store().with([](tavo_fakeshop::ShopData& d) { d.manufacturers[4] = d.manufacturers.at(3); });
    // Product 42 carries manufacturer 3, whose name manufacturer 4 now shares. Its new brand can
    // be written, but the former one cannot be told from the name.
    open("marques.csv", "Référence;Marque\nCOUS-4040;L'Atelier Éco\nPLA-60;L'Atelier Éco\n");
    const json unsure = apply(preview(mapping));
    EXPECT_EQ(std::vector<std::uint64_t>({brand(42), brand(3)}), (std::vector<std::uint64_t>{2, 2}));
    const json undo_plan = ok("undo_preview", {{"actionId", unsure.at("actionId")}});
    // Only PLA-60 can be put back, so the undo has one line and its label tells the user about the
    // product left out.
    EXPECT_EQ(undo_plan.at("lines"), 1);
    EXPECT_TRUE(undo_plan.at("label").get<std::string>().ends_with(
        " (marque non rétablie sur 1 produit : la boutique ne donnait pas celle d'avant)"))
        << undo_plan.at("label");
    apply(undo_plan);
    // The cushion keeps the imported brand 2 while PLA-60 returns to 1.
    EXPECT_EQ(std::vector<std::uint64_t>({brand(42), brand(3)}), (std::vector<std::uint64_t>{2, 1}));
    // The undo could not restore the cushion, so its brand and the manufacturer list are put back
    // by hand before the next pass.
    shop().store().with([](tavo_fakeshop::ShopData& d) {
      d.manufacturers.erase(4);
      d.products.at(42).manufacturer_id = 3;
    });
  }
}

TEST_F(ImportTest, KnownKeysNeverReadCombinations) {
  // MUG-001 is a product's own reference, so there is no unknown key that would call for reading
  // the combinations.
  open("stock.csv", "Référence;Stock\nMUG-001;77\n");
  const json shown = preview(json::parse(R"(["reference","quantity"])"));
  EXPECT_EQ(shown.at("counts").at("unchanged"), 0);
  EXPECT_EQ(requests_to("combinations"), 0u);
  // One entry for a file of two columns: the mapping has to cover them all.
  EXPECT_EQ(refusal("import_preview", {{"options", options(json::parse(R"(["reference"])"))}}), "mapping incomplet");
  EXPECT_EQ(refusal("import_preview", {{"options", options(json::parse(R"([null,"quantity"])"))}}),
            "choisissez la colonne « Référence » (clé de rapprochement)");
  // The message names the key chosen in the options: mapping the reference does not help when rows
  // are matched by EAN13.
  EXPECT_EQ(
      refusal("import_preview", {{"options", options(json::parse(R"(["reference","quantity"])"), false, "ean13")}}),
      "choisissez la colonne « EAN13 » (clé de rapprochement)");
}

TEST_F(ImportTest, CreationsWithCategoriesAndImages) {
  // In a categories cell, a vertical bar separates categories and ">" separates the steps of a
  // path; image addresses are separated by a space. The second row names only "Cuisine", which two
  // categories bear.
  open("nouveaux.csv",
       "Référence;Nom;Prix TTC;Catégories;Images\n"
       "NOUV-1;Nappe lin;24;Maison > Cuisine|Jardin;https://exemple.fr/a.jpg https://exemple.fr/b.jpg\n"
       "NOUV-2;Set;24;Cuisine;\n");
  const json mapping = json::parse(R"(["reference","name","priceTtc","categories","images"])");
  const json shown = preview(mapping, true);
  EXPECT_EQ(line(shown, 2).at("detail"), "Créé désactivé, 2 images, dans Cuisine");
  EXPECT_EQ(line(shown, 3).at("detail"),
            "catégorie « Cuisine » : 2 catégories portent ce nom, écrivez le chemin (ex. Maison > Cuisine)");
  // The ambiguous row is dropped from the plan without blocking the other one, hence a single
  // creation.
  EXPECT_EQ(shown.at("label"), "Import nouveaux.csv : 0 mise à jour, 1 création");

  const json applied = apply(shown);
  const json journal = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "import"}});
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal.at(0).at("productId"), 4611686018427387906ULL);
  // The new product is found by its reference, since the shop chose its id.
  const std::uint64_t created = shop().store().with([](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, p] : d.products)
      if (p.reference == "NOUV-1") return id;
    // Typed as an Id because the returns of a lambda must all deduce to the same type; 0 stands
    // for not found and is ruled out just below.
    return tavo_fakeshop::Id{0};
  });
  ASSERT_NE(created, 0u);
  // A price of 24 with tax is stored as 24 / 1.2 = 20. The product starts disabled, and with no
  // stock column its quantity is 0.
  EXPECT_EQ(product(created), json::parse(R"({"active":false,"categories":[4,5],"images":2,"price":"20.000000",)"
                                          R"("quantity":0})"));

  // Images on a shop whose module cannot import them are refused up front.
  without_capability("import.media");
  // Clears the reads made by the preview above, so that the zero below shows the refusal came
  // before any request for combinations.
  shop().clear_request_log();
  EXPECT_EQ(refusal("import_preview", {{"options", options(mapping, true)}}),
            "catégories et images à l'import : mettez à jour le module Vardelle (0.18.0 ou plus) sur la boutique");
  EXPECT_EQ(requests_to("combinations"), 0u);
}

TEST_F(ImportTest, CombinationCreations) {
  open("declinaisons.csv",
       "Référence;Parent;Attributs;Stock\n"
       "TS-NEW-1;TS-ETE-01;taille: m, couleur: rouge;1\n"
       "TS-ETE-01-2-11;;;7\n"
       "TS-NEW-2;TS-ETE-01;Taille: XL, Couleur: Rouge;1\n");
  const json mapping = json::parse(R"(["reference","parentReference","attributes","quantity"])");
  const json shown = preview(mapping, true);
  // Attributes are compared without regard to case, while the message repeats them as typed in the
  // file.
  EXPECT_EQ(line(shown, 2).at("detail"), "TS-ETE-01 a déjà la déclinaison taille: m, couleur: rouge");
  EXPECT_TRUE(
      line(shown, 4).at("detail").get<std::string>().starts_with("Ce produit a aussi des déclinaisons "
                                                                 "modifiées"));
}

TEST_F(ImportTest, ProfilesFollowTheirColumns) {
  // A profile is stored by column header, so without an open file there is nothing to tie the
  // mapping to.
  EXPECT_EQ(refusal("import_profile_save", {{"name", "x"}, {"mapping", json::array()}, {"key", "reference"}}),
            "aucun fichier ouvert");
  open("a.csv", "A;B\n1;2\n");
  // The name is stored trimmed, and an ignored column is kept as null, so the profile still knows
  // its header.
  const json saved =
      ok("import_profile_save",
         {{"name", " Fournisseur A "}, {"mapping", json::parse(R"(["reference",null])")}, {"key", "ean13"}});
  EXPECT_EQ(saved, json::parse(R"([{"name":"Fournisseur A","columns":{"A":"reference","B":null},"key":"ean13"}])"));
  // Saved again under the same name, spaced otherwise: it replaces the entry.
  EXPECT_EQ(ok("import_profile_save",
               {{"name", "Fournisseur A  "}, {"mapping", json::parse(R"([null,"ean13"])")}, {"key", "ean13"}}),
            json::parse(R"([{"name":"Fournisseur A","columns":{"A":null,"B":"ean13"},"key":"ean13"}])"));
  // Puts the reference back on column A, which the openings below expect.
  ok("import_profile_save",
     {{"name", " Fournisseur A "}, {"mapping", json::parse(R"(["reference",null])")}, {"key", "ean13"}});

  // The profile knows A and B, two of the four headers, which is enough to apply it. C and D are
  // left unmapped.
  const json next = open("b.csv", "A;B;C;D\n1;2;3;4\n");
  EXPECT_EQ(next.at("profile"), "Fournisseur A");
  EXPECT_EQ(next.at("key"), "ean13");
  EXPECT_EQ(next.at("mapping"), json::parse(R"(["reference",null,null,null])"));
  // Only A is known here, one header in four, so no profile is proposed.
  EXPECT_EQ(open("c.csv", "A;X;Y;Z\n1;2;3;4\n").at("profile"), nullptr);

  // Saves racing on one shop all land.
  std::vector<std::thread> savers;
  // Each thread saves a different name. The mappings have four entries because c.csv, the file now
  // open, has four columns.
  for (int i = 0; i < 6; ++i)
    savers.emplace_back([this, i] {
      invoke(
          "import_profile_save",
          {{"name", "P" + std::to_string(i)}, {"mapping", json::parse("[null,null,null,null]")}, {"key", "reference"}});
    });
  for (auto& t : savers) t.join();
  // Six new profiles and "Fournisseur A" make 7; a save that overwrote another's list would leave
  // fewer.
  EXPECT_EQ(open("c.csv", "A\n1\n").at("profiles").size(), 7u);
}

TEST_F(ImportTest, LongHeadersAndSamplesAreShownCutButMatchedWhole) {
  std::string long_header = "Référence ";
  while (long_header.size() < 1000) long_header += "fournisseur é ";
  // 2 MiB in one cell of each column, so an answer that repeated the samples whole would exceed 4
  // MiB.
  const std::string long_cell(2 << 20, 'x');
  const std::string csv = long_header + ";Prix\n" + long_cell + ";1\nA;" + long_cell + "\nB;3\n";
  const std::string answer = open("long.csv", csv).dump();
  EXPECT_LT(answer.size(), 20000u);
  const json opened = json::parse(answer);
  const std::string header = opened.at("headers").at(0);
  // The cut counts code points, not bytes, so an accented letter is never split.
  EXPECT_EQ(header, std::string(tavo_base::unicode::prefix_code_points(long_header, 200)) + "…");
  EXPECT_EQ(opened.at("samples"), json::parse(R"([[")" + std::string(200, 'x') + R"(…","A","B"],["1",")" +
                                              std::string(200, 'x') + R"(…","3"]])"));
  ok("import_profile_save",
     {{"name", "Long"}, {"mapping", json::parse(R"(["reference",null])")}, {"key", "reference"}});
  // The profile is found again although the answer showed its first header cut.
  const json again = open("long.csv", csv);
  EXPECT_EQ(again.at("profile"), "Long");
  EXPECT_EQ(again.at("mapping"), json::parse(R"(["reference",null])"));
}

// A stored value that is valid JSON but not a list gives an empty result instead of an error, so
// one bad setting does not stop imports. A proper list written later under the same key is read
// normally.
TEST(ImportProfiles, UnreadableStoredListReadsAsNone) {
  TempDir dir;
  auto opened = tavo_store::journal::Journal::open(dir.path() / "settings.db");
  ASSERT_TRUE(opened);
  bulk::JournalState journal(std::move(*opened));
  ASSERT_TRUE(journal.with([](auto& j) { return j.ui_set("import-profiles:p1", R"({"a":1})"); }));
  auto profiles = import::load_profiles(journal, "p1");
  ASSERT_TRUE(profiles);
  EXPECT_TRUE(profiles->empty());
  ASSERT_TRUE(journal.with([](auto& j) {
    return j.ui_set("import-profiles:p1", R"([{"name":"A","columns":{"X":"ean13"},"key":"ean13"}])");
  }));
  EXPECT_EQ(import::load_profiles(journal, "p1")->size(), 1u);
}

TEST(ImportProfiles, ChoiceKnowsHalfTheColumns) {
  using import::Profile;
  const std::vector<Profile> profiles{
      {"A", {{"A", import::Field::Reference}, {"B", std::nullopt}}, import::MatchKey::Reference},
      {"only A", {{"A", import::Field::Reference}}, import::MatchKey::Reference},
      {"A again", {{"A", import::Field::Ean13}, {"C", std::nullopt}}, import::MatchKey::Ean13},
      {"empty", {}, import::MatchKey::Reference},
  };
  // The result is an index into the list. Profiles 0 and 2 each know two of the four headers, and
  // the later one wins the tie.
  EXPECT_EQ(import::choose_profile(profiles, {"A", "B", "C", "D"}), 2u);
  // One header known out of four is under half, so nothing is chosen even without a rival.
  EXPECT_EQ(import::choose_profile({profiles[1]}, {"A", "B", "C", "D"}), std::nullopt);
  // With no headers, zero known out of zero must not count as half, even for the profile without
  // columns.
  EXPECT_EQ(import::choose_profile(profiles, {}), std::nullopt);
}

TEST_F(ImportTest, OpeningRefusals) {
  EXPECT_EQ(refusal("import_open", {{"name", "a.csv"}, {"data", "@@"}}), "fichier illisible");
  // The refused opening above left no file behind, and this is checked before the empty mapping
  // is.
  EXPECT_EQ(refusal("import_preview", {{"options", options(json::array())}}), "aucun fichier ouvert");
  // One byte over the 50 MiB an opened file may weigh; sized with resize()
  // because a literal this large in the constructor reads like a typo.
  std::string big;
  big.resize(52428801, 'a');
  EXPECT_EQ(refusal("import_open", {{"name", "a.csv"}, {"data", tavo_base::base64::encode(big)}}),
            "fichier trop volumineux (50 Mo au plus)");
}

TEST_F(ImportTest, CustomerImport) {
  // The address differs in case and has a trailing space, yet matches the customer. The groups
  // cell uses the same vertical bar as the categories of a product import.
  open("c.csv", "E-mail;Groupes;Newsletter\nJEAN.DUPONT@example.fr ;VIP « Or » | 3;oui\ninconnu@example.fr;;\n");
  EXPECT_EQ(refusal("customer_import_preview", {{"mapping", json::parse(R"([null,"groups","newsletter"])")}}),
            "choisissez la colonne « E-mail » (clé de rapprochement)");
  const json shown = ok("customer_import_preview", {{"mapping", json::parse(R"(["email","groups","newsletter"])")}});
  EXPECT_EQ(shown.at("label"), "Import clients c.csv : 1 client mis à jour");
  EXPECT_EQ(shown.at("sent"), 1);
  // The unknown address comes first in the preview although it is the second row of the file.
  EXPECT_EQ(shown.at("lines").at(0).at("action"), "missing");
  const json jean = shown.at("lines").at(1);
  EXPECT_EQ(jean.at("key"), "jean.dupont@example.fr");
  // Groups are added to those the customer has, so the diff shows only "+ VIP « Or »"; the 3 in
  // the cell adds nothing to it. "oui" is read as true.
  EXPECT_EQ(jean.at("diffs"), json::parse(R"([{"field":"groups","before":"","after":"+ VIP « Or »"},)"
                                          R"({"field":"newsletter","before":"false","after":"true"}])"));
}

}  // namespace
}  // namespace tavo_app_lib::testing
