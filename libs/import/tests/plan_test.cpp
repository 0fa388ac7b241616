#include "tavo_import/plan.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_import/table.hpp"

namespace {

using namespace tavo_import::plan;
using tavo_base::Decimal;
using tavo_import::Table;

// Dereferences without a check, so the text has to be a valid decimal.
Decimal dec(const char* text) { return *Decimal::parse(text); }

// A small shop: a T-shirt with combinations, a mug, categories with two
// "Cuisine" under different parents.
PlanContext shop() {
  PlanContext context;
  // Prices are held without tax, at a rate of 20 %: 19.9 corresponds to 23.88 with tax and 9.9 to
  // 11.88, the amounts that later tests type in to get no change. The current brand is left unset,
  // which plan treats as unknown.
  context.products = {
      Product{
          1, "TS-ETE-01", "", "T-shirt « Été »", {2, 3}, 3, dec("19.9"), dec("6.5"), dec("20"), 42, dec("0.2"), true},
      Product{2, "MUG-001", "3760000000017", "Mug", {2}, 2, dec("9.9"), dec("2.1"), dec("20"), 120, dec("0.35"), true},
  };
  context.manufacturers = {{"maison dupont", 7}};
  // Each entry gives id, parent and name. One "Cuisine" (4) lies under Maison, the other (6) under
  // Vêtements, so the bare name is ambiguous while "Maison > Cuisine" is 4. The two entries
  // flagged true cannot be named in a cell: neither "2" nor "Accueil > Maison" resolves.
  context.categories = Categories({
      {1, 0, "Racine", true},
      {2, 1, "Accueil", true},
      {3, 2, "Vêtements", false},
      {4, 5, "Cuisine", false},
      {5, 2, "Maison", false},
      {6, 3, "Cuisine", false},
      {8, 2, "Jardin", false},
  });
  // The end of each reference repeats the attribute ids: 2-11 is M and Rouge. The decimal is an
  // impact added to the product's price, so combination 4 sells at 19.9 and combination 5 at 21.4.
  context.combinations = {
      Combination{4, 1, "TS-ETE-01-2-11", "", {2, 11}, dec("0"), 1},
      Combination{5, 1, "TS-ETE-01-3-11", "", {3, 11}, dec("1.5"), 3},
  };
  context.groups = {
      AttributeGroup{"Taille", {{1, "S"}, {2, "M"}, {3, "L"}}},
      AttributeGroup{"Couleur", {{10, "Bleu"}, {11, "Rouge"}}},
  };
  context.default_tax_rate = dec("20");
  return context;
}

// mapping[i] is the field of headers[i], or nullopt for a column to leave out. The default context
// is built anew on each call; a test that needs another shop alters its own copy and passes it.
Planned run(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
            std::vector<std::optional<Field>> mapping, bool create = false, MatchKey key = MatchKey::Reference,
            const PlanContext& context = shop()) {
  const Table table = Table::make(headers, rows);
  return plan(table, Options{std::move(mapping), key, create}, context);
}

TEST(ImportPlan, SupplierPriceList) {
  // The first row asks for nothing new: 23.88 / 1.2 is 19.9, and 0 is added to the stock. For the
  // mug, 12 / 1.2 gives 10 and 120 - 3 gives 117. Its key is found despite case and the trailing
  // blank, and is shown trimmed but otherwise as typed.
  const Planned p = run(
      {"Référence", "Prix TTC", "Stock (ajouter)"},
      {{"TS-ETE-01", "23,88", "0"}, {"mug-001 ", "12", "-3"}, {"TS-ETE-01-2-11", "20", "5"}, {"INCONNU-1", "10", "1"}},
      {Field::Reference, Field::PriceTtc, Field::QuantityAdd});
  ASSERT_EQ(p.lines.size(), 4u);
  EXPECT_EQ(p.lines[0].action, Action::Unchanged);
  EXPECT_EQ(p.lines[0].detail, "—");
  EXPECT_EQ(p.lines[0].name, "T-shirt « Été »");

  EXPECT_EQ(p.lines[1].action, Action::Update);
  EXPECT_EQ(p.lines[1].key, "mug-001");
  EXPECT_EQ(p.lines[1].detail, "2 champs");
  EXPECT_EQ(p.lines[1].diffs,
            (std::vector<Diff>{{Field::PriceTtc, "9.900000", "10.000000"}, {Field::QuantityAdd, "120", "117"}}));
  EXPECT_EQ(p.writes, (std::vector<Write>{{2, "price", "9.900000", "10.000000"}, {2, "quantity", "120", "117"}}));

  EXPECT_EQ(p.lines[2].action, Action::Update);
  EXPECT_EQ(p.lines[2].detail, "Déclinaison, 2 champs");
  EXPECT_EQ(p.lines[2].name, "T-shirt « Été » (déclinaison)");
  EXPECT_EQ(p.lines[2].product_id, 1u);
  // The preview shows the combination's full price, 20 / 1.2 = 16.666667, whereas the write holds
  // the impact on the product's price: 16.666667 - 19.9 = -3.233333.
  EXPECT_EQ(p.lines[2].diffs,
            (std::vector<Diff>{{Field::QuantityAdd, "1", "6"}, {Field::Price, "19.900000", "16.666667"}}));
  ASSERT_EQ(p.combo_writes.size(), 2u);
  EXPECT_EQ(std::get<std::string>(p.combo_writes[1].after), "-3.233333");

  EXPECT_EQ(p.lines[3].action, Action::Missing);
  EXPECT_EQ(p.lines[3].detail, "Référence absente de la boutique");
  EXPECT_EQ(p.counts, (Counts{2, 0, 1, 1, 0}));

  // The two writes merge into one operation for product 1, with the state before and after.
  // Combination 5, which the file does not touch, stays out of it.
  EXPECT_EQ(combination_ops(p, "ab"), (std::vector<ComboOp>{{R"([{"id":4,"priceImpact":"0.000000","quantity":1}])", 1,
                                                             R"([{"id":4,"priceImpact":"-3.233333","quantity":6}])"}}));
}

// One row against the shop, with the reference as key and one other column.
Line one(Field field, const std::string& cell, bool create = false) {
  // The blank "Nom" cell asks for no change, so the resulting line depends on `cell` alone.
  Planned p =
      run({"Référence", "Autre", "Nom"}, {{"MUG-001", cell, ""}}, {Field::Reference, field, Field::Name}, create);
  return p.lines.at(0);
}

TEST(ImportPlan, CellMessages) {
  struct Case {
    Field field;
    std::string cell;
    std::string detail;
  };
  const std::string long_ref(65, 'x');
  const std::vector<Case> cases = {
      {Field::Ean13, "376000000001", "EAN13 « 376000000001 » : 12 chiffres au lieu de 13"},
      {Field::Ean13, "37-600000000-12", "EAN13 « 37-600000000-12 » : 13 chiffres au lieu de 13"},
      {Field::Price, "abc", "Prix de vente HT « abc » non numérique"},
      {Field::WholesalePrice, "-2", "Prix d'achat HT négatif"},
      {Field::Quantity, "5,5", "Stock « 5,5 » non numérique"},
      {Field::Quantity, "99999999999999999999", "stock hors limites"},
      {Field::QuantityAdd, "9223372036854775807", "stock hors limites"},
      {Field::Active, "peut-être", "Actif « peut-être » : oui ou non attendu"},
      {Field::Manufacturer, "Inconnue", "Marque « Inconnue » inconnue"},
      {Field::Categories, "Cuisine",
       "catégorie « Cuisine » : 2 catégories portent ce nom, écrivez le chemin (ex. "
       "Maison > Cuisine)"},
      {Field::Categories, "Maison >", "catégorie « Maison > » : chemin incomplet"},
      {Field::Categories, "2", "catégorie n° 2 inconnue"},
      {Field::Categories, "Accueil > Maison", "catégorie « Accueil > Maison » inconnue"},
      {Field::DefaultCategory, "99999999999999999999999", "catégorie n° 99999999999999999999999 inconnue"},
      {Field::Images, "ftp://exemple.fr/a.jpg", "image « ftp://exemple.fr/a.jpg » : URL http:// ou https:// attendue"},
      {Field::Images, "https://", "image « https:// » : URL http:// ou https:// attendue"},
      {Field::Name, std::string(129, 'n'), "Nom trop long"},
  };
  for (const Case& c : cases) {
    const Line line = one(c.field, c.cell);
    EXPECT_EQ(line.action, Action::Error) << c.cell;
    EXPECT_EQ(line.detail, c.detail) << c.cell;
  }
  std::string urls;
  // One address more than the 20 a row may hold.
  for (int i = 0; i < 21; ++i) urls += "https://exemple.fr/" + std::to_string(i) + ".jpg ";
  EXPECT_EQ(one(Field::Images, urls).detail, "21 images : 20 au plus par ligne");
  // The key cell itself is checked as a value.
  EXPECT_EQ(run({"Référence"}, {{long_ref}}, {Field::Reference}).lines[0].detail, "Référence trop long");
  std::string accented;
  // 64 letters "é" take 128 bytes in UTF-8 and still pass, where the 65 characters above are
  // refused: the limit counts characters, not bytes. The row then goes on to the lookup and is
  // merely missing.
  for (int i = 0; i < 64; ++i) accented += "é";
  EXPECT_EQ(run({"Référence"}, {{accented}}, {Field::Reference}).lines[0].detail, "Référence absente de la boutique");
  EXPECT_EQ(run({"EAN"}, {{"376000000001"}}, {Field::Ean13}, false, MatchKey::Ean13).lines[0].detail,
            "EAN13 « 376000000001 » : 12 chiffres au lieu de 13");
}

TEST(ImportPlan, ProductFields) {
  // Compared as numbers, so the trailing zero and the decimal comma do not make "0,350" differ
  // from 0.35.
  const Line weight = one(Field::Weight, "0,350");
  EXPECT_EQ(weight.action, Action::Unchanged);
  const Line active = one(Field::Active, "non");
  EXPECT_EQ(active.diffs, (std::vector<Diff>{{Field::Active, "true", "false"}}));
  // Without the current brand from the shop a named one is always written.
  const Line maker = one(Field::Manufacturer, "Maison Dupont");
  EXPECT_EQ(maker.diffs, (std::vector<Diff>{{Field::Manufacturer, "", "Maison Dupont"}}));
  EXPECT_EQ(maker.detail, "1 champ");
  const Line images = one(Field::Images, "https://exemple.fr/a.jpg https://exemple.fr/b.jpg|https://exemple.fr/c.jpg");
  EXPECT_EQ(images.diffs, (std::vector<Diff>{{Field::Images, "", "+3 URL"}}));
  // A path narrows two homonyms; the default stays when it is listed.
  const Line categories = one(Field::Categories, "Maison > Cuisine, 2 |Jardin");
  // One bad element refuses the whole cell: 2 is Accueil, which cannot be named, so the two valid
  // categories around it are not applied either.
  EXPECT_EQ(categories.action, Action::Error);
  // The repeated path counts once. The mug's default category, Accueil, is not in the new list, so
  // Cuisine, here the first one listed, takes its place and adds a second diff.
  const Line moved = one(Field::Categories, "Maison > Cuisine|Jardin, Maison > Cuisine");
  EXPECT_EQ(moved.diffs, (std::vector<Diff>{{Field::Categories, "Accueil", "Cuisine · Jardin"},
                                            {Field::DefaultCategory, "Accueil", "Cuisine"}}));
  // The comparison is made at six decimals: 9.9000001 rounds to the current 9.900000.
  const Line price = one(Field::Price, "9,9000001 €");
  EXPECT_EQ(price.action, Action::Unchanged);
  // A tax-inclusive price equal at the cent is no change.
  EXPECT_EQ(one(Field::PriceTtc, "11,88").action, Action::Unchanged);
  EXPECT_EQ(one(Field::QuantityAdd, "0").action, Action::Unchanged);
}

// A brand the shop told is compared like any field, and is what an undo
// writes back; one it could not tell is written and listed apart.
TEST(ImportPlan, BrandsAgainstTheShopsCurrentOnes) {
  struct Case {
    std::optional<std::uint64_t> current;
    Action action;
    std::string old_text;
    bool unknown;
  };
  // The cell names brand 7, found whatever its case. A current brand of 0 and an unknown one leave
  // the same old text in the write; brand_unknown is what tells them apart, and an undo needs that
  // difference.
  const Case cases[] = {
      {7, Action::Unchanged, "", false},
      {3, Action::Update, "3", false},
      {0, Action::Update, "", false},
      {std::nullopt, Action::Update, "", true},
  };
  for (const Case& c : cases) {
    PlanContext context = shop();
    context.products[1].manufacturer = c.current;
    const Planned p = run({"Référence", "Marque"}, {{"MUG-001", "maison DUPONT"}},
                          {Field::Reference, Field::Manufacturer}, false, MatchKey::Reference, context);
    const std::string label = c.current ? std::to_string(*c.current) : "unknown";
    EXPECT_EQ(p.lines.at(0).action, c.action) << label;
    if (c.action == Action::Unchanged) {
      EXPECT_TRUE(p.writes.empty()) << label;
      EXPECT_EQ(p.lines.at(0).detail, "—");
      continue;
    }
    ASSERT_EQ(p.writes.size(), 1u) << label;
    EXPECT_EQ(p.writes[0], (Write{2, "manufacturer", c.old_text, "7"})) << label;
    EXPECT_EQ(p.brand_unknown, c.unknown ? std::vector<std::uint64_t>{2} : std::vector<std::uint64_t>{}) << label;
  }
}

TEST(ImportPlan, RowChecks) {
  const Planned p = run(
      {"Référence", "Prix", "Stock"},
      {{"A-1", "1"}, {"B-1"}, {"", "1", "2"}, {" mug-001", "1", "2"}, {"MUG-001 ", "1", "2"}, {"TS-ETE-01", "1", "2"}},
      {Field::Reference, Field::Price, Field::Quantity});
  EXPECT_EQ(p.lines[0].detail, "Ligne incomplète : 2 colonnes seulement (séparateur ?)");
  EXPECT_EQ(p.lines[1].detail, "Ligne incomplète : 1 colonne seulement (séparateur ?)");
  EXPECT_EQ(p.lines[2].detail, "Référence vide : ligne non rapprochable");
  EXPECT_EQ(p.lines[3].detail, "Référence en double (aussi ligne 6)");
  EXPECT_EQ(p.lines[4].detail, "Référence en double (aussi ligne 5)");
  EXPECT_EQ(p.lines[5].action, Action::Update);
  EXPECT_EQ(p.counts.error, 5u);

  // Columns that exclude each other may both be mapped; what is refused is a row that fills both.
  const Planned both = run({"Référence", "HT", "TTC", "Stock", "Ajout"},
                           {{"MUG-001", "1", "2", "", ""}, {"TS-ETE-01", "", "", "1", "2"}},
                           {Field::Reference, Field::Price, Field::PriceTtc, Field::Quantity, Field::QuantityAdd});
  EXPECT_EQ(both.lines[0].detail, "prix HT et TTC tous deux renseignés : gardez-en un");
  EXPECT_EQ(both.lines[1].detail, "stock à fixer et à ajouter tous deux renseignés");
}

TEST(ImportPlan, OverflowsRejectTheRowInsteadOfAborting) {
  PlanContext context = shop();
  // This stock is 7 below the largest signed 64-bit value, so adding 10 overflows. With a tax rate
  // of -100 % the divisor 1 + rate / 100 is zero and no price without tax exists. Both must end as
  // row errors that leave the rest of the import running.
  context.products[1].quantity = 9223372036854775800;
  context.products[0].tax_rate = dec("-100");
  const Planned p = run({"Référence", "Ajout", "TTC"}, {{"MUG-001", "10", ""}, {"TS-ETE-01", "", "12"}},
                        {Field::Reference, Field::QuantityAdd, Field::PriceTtc}, false, MatchKey::Reference, context);
  EXPECT_EQ(p.lines[0].detail, "stock hors limites");
  EXPECT_EQ(p.lines[1].detail, "Prix de vente TTC « 12 » non numérique");
  EXPECT_EQ(p.lines[1].action, Action::Error);
}

TEST(ImportPlan, ProductCreation) {
  // A new product has no tax rate of its own, so the shop's default applies: 24 / 1.2 = 20. The
  // second row lacks the name a creation needs and becomes an error. The third lacks price,
  // categories and images, yet is accepted and placed in Accueil.
  const Planned p = run(
      {"Référence", "Nom", "Prix TTC", "Catégories", "Images"},
      {{"NOUV-1", "Nappe lin", "24", "Maison > Cuisine|Jardin", "https://exemple.fr/a.jpg https://exemple.fr/b.jpg"},
       {"NOUV-2", "", "24", "", ""},
       {"NOUV-3", "Set", "", "", ""}},
      {Field::Reference, Field::Name, Field::PriceTtc, Field::Categories, Field::Images}, true);
  EXPECT_EQ(p.lines[0].action, Action::Create);
  EXPECT_EQ(p.lines[0].detail, "Créé désactivé, 2 images, dans Cuisine");
  EXPECT_EQ(p.lines[0].product_id, std::nullopt);
  // These are values the file did not give, shown with the zeros they will be created with.
  EXPECT_EQ(p.lines[0].diffs, (std::vector<Diff>{{Field::WholesalePrice, "", "0.000000"}, {Field::Quantity, "", "0"}}));
  EXPECT_EQ(p.lines[1].detail, "Produit absent : un nom est nécessaire pour le créer");
  EXPECT_EQ(p.lines[2].detail, "Créé désactivé, sans image, dans Accueil");
  ASSERT_EQ(p.creations.size(), 2u);
  EXPECT_EQ(p.creations[0].line, 2u);
  EXPECT_EQ(
      p.creations[0].object,
      R"({"active":false,"categories":[4,8],"defaultCategory":4,"ean13":"",)"
      R"("images":["https://exemple.fr/a.jpg","https://exemple.fr/b.jpg"],"manufacturer":0,"name":"Nappe lin",)"
      R"("price":"20.000000","quantity":0,"reference":"NOUV-1","weight":"0.000000","wholesalePrice":"0.000000"})");
  EXPECT_EQ(p.counts, (Counts{0, 2, 0, 0, 1}));
}

TEST(ImportPlan, CombinationCreation) {
  const std::vector<std::string> headers{"Référence", "Parent", "Attributs", "Stock", "Nom"};
  const std::vector<std::optional<Field>> mapping{Field::Reference, Field::ParentReference, Field::Attributes,
                                                  Field::Quantity, Field::Name};
  const Planned p = run(headers,
                        {{"N-1", "ts-ete-01", "taille: l , COULEUR:bleu", "4", "Nom ignoré"},
                         {"N-2", "TS-ETE-01", "Couleur: Bleu| Taille: L", "1", ""},
                         {"N-3", "TS-ETE-01", "taille: m, couleur: rouge", "1", ""},
                         {"N-4", "TS-ETE-01", "Taille: M, Taille: L", "1", ""},
                         {"N-5", "TS-ETE-01", "Taille M", "1", ""},
                         {"N-6", "TS-ETE-01", "Taille: XXL", "1", ""},
                         {"N-7", "TS-ETE-01", "Matière: Lin", "1", ""},
                         {"N-8", "INCONNU", "Taille: M", "1", ""},
                         {"N-9", "", "Taille: M", "1", ""}},
                        mapping, true);
  EXPECT_EQ(p.lines[0].action, Action::Create);
  EXPECT_EQ(p.lines[0].detail, "Déclinaison créée sous ts-ete-01 : taille: l , COULEUR:bleu ; ignoré : Nom");
  EXPECT_EQ(p.lines[1].detail, "déclinaison Couleur: Bleu| Taille: L de TS-ETE-01 déjà prévue ligne 2");
  EXPECT_EQ(p.lines[2].detail, "TS-ETE-01 a déjà la déclinaison taille: m, couleur: rouge");
  EXPECT_EQ(p.lines[3].detail, "groupe « Taille » cité deux fois");
  EXPECT_EQ(p.lines[4].detail, "attribut « Taille M » : écrivez Groupe: Valeur (ex. Taille: M)");
  EXPECT_EQ(p.lines[5].detail, "valeur « XXL » absente du groupe Taille (créez-la dans PrestaShop)");
  EXPECT_EQ(p.lines[6].detail, "groupe d'attributs « Matière » inconnu");
  EXPECT_EQ(p.lines[7].detail, "Produit parent « INCONNU » absent de la boutique");
  EXPECT_EQ(p.lines[8].detail, "Déclinaison à créer : référence du produit parent vide");
  ASSERT_EQ(p.combo_creations.size(), 1u);
  // The ids are compared and sent as a sorted set, not in the order typed. The name is absent
  // because the line reports it as ignored.
  EXPECT_EQ(p.combo_creations[0].object,
            R"({"attributeIds":[3,10],"ean13":"","priceImpact":"0.000000","quantity":4,"reference":"N-1"})");
  // The key "cff-2" carries the second argument, "ff", and the line number 2, so creations from
  // different lines get different keys.
  EXPECT_EQ(combination_ops(p, "ff").at(0).after,
            R"([{"attributeIds":[3,10],"clientKey":"cff-2","ean13":"","priceImpact":"0.000000","quantity":4,)"
            R"("reference":"N-1"}])");

  const Planned off = run(headers, {{"N-1", "TS-ETE-01", "Taille: L", "", ""}}, mapping, false);
  EXPECT_EQ(off.lines[0].action, Action::Missing);
  EXPECT_EQ(off.lines[0].detail, "Déclinaison absente (cochez « Créer les absents »)");
}

TEST(ImportPlan, CreationWaitsWhileItsProductsCombinationsChange) {
  const Planned p = run({"Référence", "Parent", "Attributs", "Stock"},
                        {{"TS-ETE-01-2-11", "", "", "6"}, {"N-1", "TS-ETE-01", "Taille: L, Couleur: Bleu", "1"}},
                        {Field::Reference, Field::ParentReference, Field::Attributes, Field::Quantity}, true);
  EXPECT_EQ(p.lines[0].action, Action::Update);
  EXPECT_EQ(p.lines[1].action, Action::Error);
  EXPECT_EQ(p.lines[1].detail,
            "Ce produit a aussi des déclinaisons modifiées dans ce fichier : importez les créations dans un second "
            "temps");
  EXPECT_TRUE(p.lines[1].diffs.empty());
  EXPECT_TRUE(p.combo_creations.empty());
  EXPECT_EQ(p.counts, (Counts{1, 0, 0, 0, 1}));
}

// A preview shows errors, missing rows, then the first others: past those,
// rows are planned in full but their lines carry no diffs.
TEST(ImportPlan, DiffsOnlyForTheLinesAPreviewCanShow) {
  const Table table = Table::make({"Référence", "Prix"}, {{"", "1"}, {"MUG-001", "11"}, {"TS-ETE-01", "21"}});
  // The last argument allows one line beyond the errors and missing rows to carry diffs. The mug
  // takes that place; the T-shirt keeps its action, its detail and its write, so the limit affects
  // the display and not what is imported.
  const Planned p = plan(table, Options{{Field::Reference, Field::Price}, MatchKey::Reference, false}, shop(), 1);
  EXPECT_EQ(p.lines[0].action, Action::Error);
  EXPECT_EQ(p.lines[1].diffs, (std::vector<Diff>{{Field::Price, "9.900000", "11.000000"}}));
  EXPECT_EQ(p.lines[2].action, Action::Update);
  EXPECT_EQ(p.lines[2].detail, "1 champ");
  EXPECT_TRUE(p.lines[2].diffs.empty());
  EXPECT_EQ(p.writes,
            (std::vector<Write>{{2, "price", "9.900000", "11.000000"}, {1, "price", "19.900000", "21.000000"}}));

  // The combination creation of line 2 turns into an error once line 4
  // changes its product's combinations: line 3 is then the first shown.
  const Table waiting =
      Table::make({"Référence", "Parent", "Attributs", "Stock"}, {{"N-1", "TS-ETE-01", "Taille: L, Couleur: Bleu", "1"},
                                                                  {"MUG-001", "", "", "7"},
                                                                  {"TS-ETE-01-2-11", "", "", "6"}});
  // The conflict comes from a later line, so which lines get diffs cannot be settled while the
  // rows are read one by one.
  const Planned w = plan(
      waiting,
      Options{
          {Field::Reference, Field::ParentReference, Field::Attributes, Field::Quantity}, MatchKey::Reference, true},
      shop(), 1);
  EXPECT_EQ(w.lines[0].action, Action::Error);
  EXPECT_EQ(w.lines[1].diffs, (std::vector<Diff>{{Field::Quantity, "120", "7"}}));
}

TEST(ImportPlan, Matching) {
  PlanContext context = shop();
  // Combination 9 belongs to the mug and shares its EAN. Combinations 10 and 11 share another EAN
  // that no product has, which leaves two equal candidates.
  context.combinations.push_back(Combination{9, 2, "", "3760000000017", {1}, dec("0"), 0});
  context.combinations.push_back(Combination{10, 1, "", "3760000000024", {1}, dec("0"), 0});
  context.combinations.push_back(Combination{11, 1, "", "3760000000024", {2}, dec("0"), 0});
  const Planned p = run({"EAN", "Réf"}, {{"3760000000017", "MUG-002"}, {"3760000000024", ""}},
                        {Field::Ean13, Field::Reference}, false, MatchKey::Ean13, context);
  // The mug's own combination does not hinder matching the mug.
  EXPECT_EQ(p.lines[0].action, Action::Update);
  // With the EAN as the key, the reference column is an ordinary value, so a different one is
  // written to the product.
  EXPECT_EQ(p.writes, (std::vector<Write>{{2, "reference", "MUG-001", "MUG-002"}}));
  EXPECT_EQ(p.lines[1].detail, "2 déclinaisons ont cette ean13 : rapprochement impossible");
  // Index 2 is combination 9, the first one added above. Moved to product 1, it makes the EAN
  // point to two different products, and the match is refused.
  context.combinations[2].product_id = 1;
  const Planned shared = run({"EAN"}, {{"3760000000017"}}, {Field::Ean13}, false, MatchKey::Ean13, context);
  EXPECT_EQ(shared.lines[0].detail, "EAN13 portée par un produit et une déclinaison : rapprochement impossible");
}

TEST(ImportPlan, Suggest) {
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::optional<Field>> expected;
  };
  // A guess depends on the other headers: "Référence du produit parent" becomes the parent
  // reference beside a "Référence" column, but the reference itself when it stands alone. "Stock
  // (ajouter)" is suggested as a stock to set, so adding has to be chosen by hand.
  const std::vector<Case> cases = {
      {{"Réf", "EAN", "Désignation", "Prix HT", "Prix TTC", "Stock"},
       {Field::Reference, Field::Ean13, Field::Name, Field::Price, Field::PriceTtc, Field::Quantity}},
      {{"Référence", "Nom", "Prix de vente TTC"}, {Field::Reference, Field::Name, Field::Price}},
      {{"Référence", "Nom", "Référence du produit parent"}, {Field::Reference, Field::Name, Field::ParentReference}},
      {{"Référence du produit parent"}, {Field::Reference}},
      {{"Stock", "Stock dispo"}, {Field::Quantity, std::nullopt}},
      {{"Prix d'achat HT", "--", ""}, {Field::WholesalePrice, std::nullopt, std::nullopt}},
      {{"Catégorie par défaut"}, {Field::DefaultCategory}},
      {{"Référence", "Prix TTC", "Stock (ajouter)"}, {Field::Reference, Field::PriceTtc, Field::Quantity}},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest(c.headers), c.expected) << c.headers.front();
  EXPECT_EQ(norm("Prix d'achat HT"), "prixdachatht");
}

TEST(ImportPlan, Money) {
  EXPECT_EQ(money(dec("12.5")), "12.500000");
  // Ties go to the even digit: 1.0000005 falls to 1.000000, while 1.0000015 rises to 1.000002.
  EXPECT_EQ(money(dec("1.0000005")), "1.000000");
  EXPECT_EQ(money(dec("1.0000015")), "1.000002");
  EXPECT_EQ(money(dec("-3.2333333")), "-3.233333");
  EXPECT_EQ(ht_from_ttc(dec("12"), dec("20")), dec("10"));
  // 12 / 1.055 is 11.3744075..., rounded to six decimals.
  EXPECT_EQ(ht_from_ttc(dec("12"), dec("5.5")), dec("11.374408"));
  EXPECT_EQ(ht_from_ttc(dec("12"), dec("-100")), std::nullopt);
}

TEST(ImportPlan, CategoryPathsStopAtLoopsAndDepth) {
  // A and B are each other's parent, so a walk up from either must be cut short to end at all.
  std::vector<Category> list{{1, 2, "A", false}, {2, 1, "B", false}};
  // A chain of 90 categories, each under the one before; the first names a parent, 9, that is not
  // in the list.
  for (std::uint64_t id = 10; id < 100; ++id) list.push_back({id, id - 1, "n" + std::to_string(id), false});
  const Categories categories(list);
  EXPECT_EQ(categories.resolve("A"), 1u);
  EXPECT_EQ(categories.resolve("b > a"), 1u);
  EXPECT_EQ(categories.resolve("n99"), 99u);
  EXPECT_FALSE(categories.resolve("n10 > n11 > n99").has_value());
  EXPECT_EQ(categories.resolve("n36 > n99"), std::unexpected(std::string("catégorie « n36 > n99 » inconnue")));
  // An id that is not in the list is shown by its number instead of failing.
  EXPECT_EQ(categories.name(404), "n° 404");
}

}  // namespace
