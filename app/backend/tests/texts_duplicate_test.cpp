/*
 * Checks the bulk text editing, product duplication and image copy commands, from their pure
 * helpers up to the changes stored in the demo shop. Most command tests follow one path: a preview
 * returns a plan id with counters and lines, apply runs that plan, and the journal or the shop's
 * own data shows what was written. Refusals are compared by their exact French text, and the
 * shop's request log shows which reads were made. The fixtures start from a synchronised shop with
 * an empty request log, so request counts begin at zero.
 */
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

// For literals known to parse: the result is dereferenced without a check.
Decimal dec(const char* text) { return *Decimal::parse(text); }

TEST(TextsAndCopies, PriceTextStampAndDuplicateChanges) {
  // The second argument is a tax rate in percent: 10.00 plus 20 % gives 12,00, written with a
  // decimal comma.
  EXPECT_EQ(texts::price_text(dec("10.00"), dec("20")), "12,00 €");
  // Together with the next line this pins rounding of exact halves to the even cent: 0.125 goes
  // down to 0,12 and 0.135 goes up to 0,14. Rounding halves up would give 0,13 here.
  EXPECT_EQ(texts::price_text(dec("0.125"), dec("0")), "0,12 €");
  EXPECT_EQ(texts::price_text(dec("0.135"), dec("0")), "0,14 €");

  // The clock takes nanoseconds since the epoch; the multiplication is done in UnixNanos so that
  // it has the range for them.
  const tavo_base::ManualClock clock((tavo_base::UnixNanos{1'700'000'000} * 1'000'000'000) + 123'456'789);
  // The stamp is the nanosecond count 1700000000123456789 in lower-case hexadecimal, without
  // padding, which is why time zero gives a single "0".
  EXPECT_EQ(duplicate::stamp(clock), "17979cfe3d85cd15");
  EXPECT_EQ(duplicate::stamp(tavo_base::ManualClock(0)), "0");

  tavo_store::Snapshot five;
  five.id = 5;
  // Long enough that adding the suffix exceeds the length a reference may have, see the expected
  // value below.
  five.reference = std::string(60, 'R');
  tavo_store::Snapshot nine;
  nine.id = 9;
  nine.reference = "Réf";
  const std::vector<tavo_store::Snapshot> sources = {five, nine};
  const auto changes = duplicate::duplicate_changes(sources, "ab", " (copie)", "-COPIE", false);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].product_id, 4611686018427387905u);
  EXPECT_EQ(changes[0].field, "create");
  // The client key is "p", the stamp "ab", a hyphen and the source id. The reference is cut to 64
  // characters: 60 R's leave room for "-COP" out of "-COPIE". The raw string needs its j delimiter
  // because the text itself contains a closing parenthesis followed by a quote.
  EXPECT_EQ(changes[0].new_value, R"j({"clientKey":"pab-5","duplicateOf":5,"images":false,"nameSuffix":" (copie)",)j"
                                  R"("reference":")" +
                                      std::string(60, 'R') + "-COP\"}");
  EXPECT_EQ(changes[1].product_id, 4611686018427387906u);
  // "Réf" is short, so its suffix is kept whole.
  EXPECT_EQ(changes[1].new_value, R"j({"clientKey":"pab-9","duplicateOf":9,"images":false,"nameSuffix":" (copie)",)j"
                                  R"("reference":"Réf-COPIE"})");
}

// Adds builders for the JSON the page sends and readers for the two records a preview and an apply
// leave: the shop's request log and the journal.
class TextsCommandsTest : public testing::DemoShopTest {
 protected:
  // Templates as the page sends them: [field, text] pairs.
  static json pairs(std::vector<std::pair<std::string, std::string>> templates) {
    // Starts as an explicit array, because a default json value is null. Each pair is built with
    // json::array too, since nlohmann's brace lists can turn pairs that begin with a string into
    // an object.
    json out = json::array();
    for (auto& [field, text] : templates) out.push_back(json::array({field, text}));
    return out;
  }
  // Braces make an object here because each inner list is a string and a value. The default for
  // langs is the array [1], which is French in the demo shop.
  static json op(json fields, json templates, json langs = {1}) {
    return {{"mode", "template"},
            {"fields", std::move(fields)},
            {"langs", std::move(langs)},
            {"templates", std::move(templates)}};
  }
  // The ids each texts read asked for.
  std::vector<std::size_t> texts_reads() const {
    // Returns one count per request, in the order the shop logged them, so a test can check how a
    // long selection was split.
    std::vector<std::size_t> out;
    for (const auto& request : shop().request_log()) {
      const auto at = request.query.find("ids=");
      if (request.path.find("tavo_texts") == std::string::npos || at == std::string::npos) continue;
      // Skips the four characters of "ids=", then keeps the text up to the next parameter. With no
      // further '&' the find gives npos and the whole rest is kept.
      std::string ids = request.query.substr(at + 4);
      ids = ids.substr(0, ids.find('&'));
      std::size_t commas = 0;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        // The separators may arrive plain or percent-encoded, so both are counted. "5%2C55%2C1"
        // has two of them and therefore three ids. Near the end of the string compare takes the
        // shorter rest, which does not match.
        if (ids[i] == ',' || ids.compare(i, 3, "%2C") == 0) ++commas;
      }
      // Without this case an empty list would count as one id.
      out.push_back(ids.empty() ? 0 : commas + 1);
    }
    return out;
  }
  // Gives one entry per product changed, whose "old" and "new" members are strings that themselves
  // hold JSON.
  std::vector<json> journal_lines(const json& applied) {
    const json detail = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "texts"}});
    return detail.get<std::vector<json>>();
  }
};

TEST_F(TextsCommandsTest, NothingChosenAsksNothingAndEmptySelectionsPlanNothing) {
  // A product is selected but no field. The next call has a field but no language and no product
  // either, which shows that this check comes before the empty selection is accepted.
  EXPECT_EQ(refusal("texts_preview", {{"ids", {1}}, {"op", op(json::array(), json::array())}}),
            "choisissez au moins un champ et une langue");
  EXPECT_EQ(refusal("texts_preview", {{"ids", json::array()}, {"op", op({"name"}, json::array(), json::array())}}),
            "choisissez au moins un champ et une langue");
  // An empty selection is not refused: it yields a plan without lines, and the label uses the
  // French singular for zero.
  const json empty = ok("texts_preview", {{"ids", json::array()}, {"op", op({"name"}, pairs({{"name", "x"}}))}});
  EXPECT_EQ(empty.at("label"), "Textes (Nom) : 0 texte sur 0 produit");
  EXPECT_EQ(requests_to("tavo_texts"), 0u);

  // Long enough to need three reads at 500 ids each: 500, 500 and 200.
  std::vector<std::uint64_t> many(1200);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i + 1;
  ok("texts_preview", {{"ids", many}, {"op", op({"name"}, pairs({{"name", "x"}}))}});
  const auto reads = texts_reads();
  EXPECT_EQ(reads, (std::vector<std::size_t>{500, 500, 200}));
  // The fixture emptied the log before the test, so this total covers the previews above as well:
  // nothing but the three text reads reached the shop.
  EXPECT_EQ(shop().request_log().size(), 3u);

  const json languages = ok("texts_languages", json::object());
  // Compared as dumped text, which also fixes the order of the languages. The members come out
  // alphabetically because nlohmann's json sorts its keys.
  EXPECT_EQ(languages.dump(),
            R"j([{"id":1,"iso":"fr","name":"Français (French)"},{"id":2,"iso":"en","name":"English (English)"}])j");
  // As many items as the shop has languages.
  EXPECT_EQ(ok("product_texts", {{"id", 2}}).at("items").size(), 2u);
}

// The reads go ahead of the planning: a failed one still ends the command
// with its error, no read follows it, and the earlier plan stays pending.
TEST_F(TextsCommandsTest, AFailedReadEndsTheReadingAndKeepsTheEarlierPlan) {
  // This plan is made first and applied at the very end, after the failing preview.
  const json earlier = ok("texts_preview", {{"ids", {1}}, {"op", op({"name"}, pairs({{"name", "{name} !"}}))}});
  shop().clear_request_log();
  // The first matching request passes, the second answers 500, and later ones would pass again.
  // The failure thus falls in the middle of the three batches that 1200 ids need.
  shop().add_fault({.route = "tavo_texts", .skip = 1, .times = 1, .status = 500});
  std::vector<std::uint64_t> many(1200);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i + 1;
  EXPECT_EQ(refusal("texts_preview", {{"ids", many}, {"op", op({"name"}, pairs({{"name", "x"}}))}}),
            "HTTP 500 sur /api/tavo_texts");
  // The failed request is in the log as well. The missing 200 shows that the third batch was not
  // sent.
  EXPECT_EQ(texts_reads(), (std::vector<std::size_t>{500, 500}));
  // Applying with the old plan id still succeeds for its one product, so the failed preview did
  // not discard it.
  EXPECT_EQ(apply(earlier).at("report").at("ok"), 1);
}

TEST_F(TextsCommandsTest, ChangesCountersAlertsAndOrder) {
  // Arranged so that "Chai" occurs in one field per language: the name in language 1 and the meta
  // title in language 2. "X" and "Y" are the fields that must stay out of the changes.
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
  // Product 5 is sent twice and must be planned once: two texts, one product.
  const json replaced = ok("texts_preview", {{"ids", {5, 5}}, {"op", replace}});
  EXPECT_EQ(replaced.at("texts"), 2);
  EXPECT_EQ(replaced.at("products"), 1);
  // A preview line covers one product in one language, so one product gives two lines, while the
  // journal below has a single line for it.
  EXPECT_EQ(replaced.at("lines").size(), 2u);
  EXPECT_EQ(replaced.at("lines")[0].at("lang"), "FR");
  const json applied = apply(replaced);
  const auto lines = journal_lines(applied);
  ASSERT_EQ(lines.size(), 1u);
  // Only the fields that change are stored, under the language id. An undo therefore has the
  // former value of each one without touching the others.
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
  // The name of product 5 becomes empty and is skipped; its other two fields are still planned.
  EXPECT_EQ(templated.at("blocked"), 1);
  // Product 5 uses {manufacturer} in the name and in the meta description: two fields, so two.
  EXPECT_EQ(templated.at("emptyVariable"), 2);
  // 71 characters against a limit of 70, once for each of the two products.
  EXPECT_EQ(templated.at("tooLongTitle"), 2);
  EXPECT_EQ(templated.at("lines").size(), 2u);
  const json first = templated.at("lines")[0];
  EXPECT_EQ(first.at("id"), 2);  // both lines carry alerts: by id
  // Alerts follow the order of the fields in the request. The first two come from the name, the
  // third from the meta title and the last from the meta description.
  EXPECT_EQ(templated.at("lines")[1].at("alerts"), json({"{manufacturer} vide", "Nom vide : ligne ignorée",
                                                         "Meta title trop long (71 / 70)", "{manufacturer} vide"}));
  // The blocked name leaves no diff, so the first one is the meta title with its limit of 70.
  EXPECT_EQ(templated.at("lines")[1].at("diffs")[0].at("limit"), 70);
  // Two products with three fields make six texts, less the blocked name.
  EXPECT_EQ(templated.at("label"), "Textes (Nom, Meta title, Meta description) : 5 textes sur 2 produits");
}

// Recorded answers and stored changes of previews over texts with accents,
// HTML, empty fields, a product missing from the cache, and three languages
// (10 sorts before 2 in the changes' keys). Each case is applied before the
// next, so later cases plan over the texts the earlier ones wrote.
TEST_F(TextsCommandsTest, PreviewsKeepTheirRecordedAnswersAndChanges) {
  // Changes the shop behind the back end's back, after the catalog was synchronised. The previews
  // read the texts from the shop, so they see all of this.
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    d.languages.push_back({10, "de", "Deutsch (German)"});
    // The last value is the simplified URL, which already equals what the first case derives from
    // this name. That case therefore shows no linkRewrite diff for product 1 in German.
    d.products.at(1).texts[10] = {"T-Shirt „Sommer“", "", "", "", "t-shirt-sommer"};
    d.products.at(55).texts[10] = {"Kerze <b>Feige</b>", "<p>Feige &amp; Zeder</p>", "", "", ""};
    d.products.at(2).texts[2].meta_title = "Mug";
    // Empty German texts, here and for products 5 and 77, give an empty {name} and so a blocked
    // simplified URL: the three blocked texts of the first case.
    d.products.at(2).texts[10] = {};
    d.products.at(5).texts[10] = {};
    // In the shop, not yet in the cache: no price.
    tavo_fakeshop::Product extra = d.products.at(3);
    // A copy of product 3 under a new id, so its French texts and manufacturer are known while its
    // price is not.
    extra.id = 77;
    extra.reference = "NEUF-77";
    extra.texts[10] = {};
    d.products[77] = extra;
  });
  // Out of order, with 5 twice and 999, which yields no line. The five products left are those
  // counted in each label.
  const std::vector<std::uint64_t> ids = {5, 55, 1, 77, 999, 2, 5};
  // One request with the exact text expected back from it, so that a change in member order, line
  // order or formatting is caught too.
  struct Case {
    json op;
    std::string answer;   // as sent, after the plan id
    std::string changes;  // a line per change: product id, old and new
  };
  // In the first case the 26 texts are 15 in French and 11 in German. emptyVariable counts fields,
  // not variables: the alerts name 15 empty variables, but in two German lines one description
  // lacks two at once, hence 13. Lines with alerts come first, each group sorted by product id,
  // and French precedes German although the request says 10, 1. Diffs keep the request's field
  // order. Lengths count characters, so "à 0,00 €," is 9. Double spaces shrink to one, and spaces
  // at either end are dropped.
  const std::vector<Case> cases = {
      {op({"metaDescription", "name", "linkRewrite"},
          pairs({{"name", "{name}  {reference}"},
                 {"metaDescription", "{name} à {price}, {manufacturer}"},
                 {"linkRewrite", "{name}"}}),
          {10, 1}),
       R"j("label":"Textes (Meta description, Nom, URL simplifiée) : 26 textes sur 5 produits","tex)j"
       R"j(ts":26,"products":5,"tooLongTitle":0,"tooLongDescription":0,"emptyVariable":13,"blocked")j"
       R"j(:3,"lines":[{"id":2,"reference":"MUG-001","name":"","lang":"DE","diffs":[{"field":"metaD)j"
       R"j(escription","before":"","after":"à 11,88 €, Dupont & Fils","length":24,"limit":160},{"fi)j"
       R"j(eld":"name","before":"","after":"MUG-001","length":7,"limit":128}],"alerts":["{name} vid)j"
       R"j(e","{name} vide","{name} vide","URL simplifiée vide : ligne ignorée"]},{"id":5,"referenc)j"
       R"j(e":"CADEAU","name":"Carte cadeau","lang":"FR","diffs":[{"field":"metaDescription","befor)j"
       R"j(e":"<p>Carte cadeau : une valeur sûre.</p>","after":"Carte cadeau à 0,00 €,","length":22)j"
       R"j(,"limit":160},{"field":"name","before":"Carte cadeau","after":"Carte cadeau CADEAU","len)j"
       R"j(gth":19,"limit":128},{"field":"linkRewrite","before":"produit-5","after":"carte-cadeau",)j"
       R"j("length":12,"limit":null}],"alerts":["{manufacturer} vide"]},{"id":5,"reference":"CADEAU)j"
       R"j(","name":"","lang":"DE","diffs":[{"field":"metaDescription","before":"","after":"à 0,00 )j"
       R"j(€,","length":9,"limit":160},{"field":"name","before":"","after":"CADEAU","length":6,"lim)j"
       R"j(it":128}],"alerts":["{name} vide","{manufacturer} vide","{name} vide","{name} vide","URL)j"
       R"j( simplifiée vide : ligne ignorée"]},{"id":55,"reference":"BOUG-HTML","name":"Bougie <b>p)j"
       R"j(arfumée</b> « Figue & Cèdre »","lang":"FR","diffs":[{"field":"metaDescription","before":)j"
       R"j("<p>Bougie <b>parfumée</b> « Figue & Cèdre » : une valeur sûre.</p>","after":"Bougie <b>)j"
       R"j(parfumée</b> « Figue & Cèdre » à 17,99 €,","length":51,"limit":160},{"field":"name","bef)j"
       R"j(ore":"Bougie <b>parfumée</b> « Figue & Cèdre »","after":"Bougie <b>parfumée</b> « Figue )j"
       R"j(& Cèdre » BOUG-HTML","length":50,"limit":128},{"field":"linkRewrite","before":"produit-5)j"
       R"j(5","after":"bougie-b-parfumee-b-figue-cedre","length":31,"limit":null}],"alerts":["{manu)j"
       R"j(facturer} vide"]},{"id":55,"reference":"BOUG-HTML","name":"Kerze <b>Feige</b>","lang":"D)j"
       R"j(E","diffs":[{"field":"metaDescription","before":"","after":"Kerze <b>Feige</b> à 17,99 €)j"
       R"j(,","length":29,"limit":160},{"field":"name","before":"Kerze <b>Feige</b>","after":"Kerze)j"
       R"j( <b>Feige</b> BOUG-HTML","length":28,"limit":128},{"field":"linkRewrite","before":"","af)j"
       R"j(ter":"kerze-b-feige-b","length":15,"limit":null}],"alerts":["{manufacturer} vide"]},{"id)j"
       R"j(":77,"reference":"NEUF-77","name":"Plancha inox 60 cm","lang":"FR","diffs":[{"field":"me)j"
       R"j(taDescription","before":"<p>Plancha inox 60 cm : une valeur sûre.</p>","after":"Plancha )j"
       R"j(inox 60 cm à , Dupont & Fils","length":36,"limit":160},{"field":"name","before":"Plancha)j"
       R"j( inox 60 cm","after":"Plancha inox 60 cm NEUF-77","length":26,"limit":128},{"field":"lin)j"
       R"j(kRewrite","before":"produit-3","after":"plancha-inox-60-cm","length":18,"limit":null}],")j"
       R"j(alerts":["{price} vide"]},{"id":77,"reference":"NEUF-77","name":"","lang":"DE","diffs":[)j"
       R"j({"field":"metaDescription","before":"","after":"à , Dupont & Fils","length":17,"limit":1)j"
       R"j(60},{"field":"name","before":"","after":"NEUF-77","length":7,"limit":128}],"alerts":["{n)j"
       R"j(ame} vide","{price} vide","{name} vide","{name} vide","URL simplifiée vide : ligne ignor)j"
       R"j(ée"]},{"id":1,"reference":"TS-ETE-01","name":"T-shirt « Été » coton bio","lang":"FR","di)j"
       R"j(ffs":[{"field":"metaDescription","before":"<p>T-shirt « Été » coton bio : une valeur sûr)j"
       R"j(e.</p>","after":"T-shirt « Été » coton bio à 23,88 €, L'Atelier Éco","length":50,"limit")j"
       R"j(:160},{"field":"name","before":"T-shirt « Été » coton bio","after":"T-shirt « Été » coto)j"
       R"j(n bio TS-ETE-01","length":35,"limit":128},{"field":"linkRewrite","before":"produit-1","a)j"
       R"j(fter":"t-shirt-ete-coton-bio","length":21,"limit":null}],"alerts":[]},{"id":1,"reference)j"
       R"j(":"TS-ETE-01","name":"T-Shirt „Sommer“","lang":"DE","diffs":[{"field":"metaDescription",)j"
       R"j("before":"","after":"T-Shirt „Sommer“ à 23,88 €, L'Atelier Éco","length":41,"limit":160})j"
       R"j(,{"field":"name","before":"T-Shirt „Sommer“","after":"T-Shirt „Sommer“ TS-ETE-01","lengt)j"
       R"j(h":26,"limit":128}],"alerts":[]},{"id":2,"reference":"MUG-001","name":"Mug \"L'Original\)j"
       R"j(" 33 cl","lang":"FR","diffs":[{"field":"metaDescription","before":"<p>Mug \"L'Original\")j"
       R"j( 33 cl : une valeur sûre.</p>","after":"Mug \"L'Original\" 33 cl à 11,88 €, Dupont & Fil)j"
       R"j(s","length":47,"limit":160},{"field":"name","before":"Mug \"L'Original\" 33 cl","after":)j"
       R"j("Mug \"L'Original\" 33 cl MUG-001","length":30,"limit":128},{"field":"linkRewrite","befo)j"
       R"j(re":"produit-2","after":"mug-l-original-33-cl","length":20,"limit":null}],"alerts":[]}]})j",
       R"j(1 {"1":{"linkRewrite":"produit-1","metaDescription":"<p>T-shirt « Été » coton bio : une )j"
       R"j(valeur sûre.</p>","name":"T-shirt « Été » coton bio"},"10":{"metaDescription":"","name":)j"
       R"j("T-Shirt „Sommer“"}} {"1":{"linkRewrite":"t-shirt-ete-coton-bio","metaDescription":"T-sh)j"
       R"j(irt « Été » coton bio à 23,88 €, L'Atelier Éco","name":"T-shirt « Été » coton bio TS-ETE)j"
       R"j(-01"},"10":{"metaDescription":"T-Shirt „Sommer“ à 23,88 €, L'Atelier Éco","name":"T-Shir)j"
       R"j(t „Sommer“ TS-ETE-01"}})j"
       "\n"
       R"j(2 {"1":{"linkRewrite":"produit-2","metaDescription":"<p>Mug \"L'Original\" 33 cl : une v)j"
       R"j(aleur sûre.</p>","name":"Mug \"L'Original\" 33 cl"},"10":{"metaDescription":"","name":"")j"
       R"j(}} {"1":{"linkRewrite":"mug-l-original-33-cl","metaDescription":"Mug \"L'Original\" 33 c)j"
       R"j(l à 11,88 €, Dupont & Fils","name":"Mug \"L'Original\" 33 cl MUG-001"},"10":{"metaDescri)j"
       R"j(ption":"à 11,88 €, Dupont & Fils","name":"MUG-001"}})j"
       "\n"
       R"j(5 {"1":{"linkRewrite":"produit-5","metaDescription":"<p>Carte cadeau : une valeur sûre.<)j"
       R"j(/p>","name":"Carte cadeau"},"10":{"metaDescription":"","name":""}} {"1":{"linkRewrite":")j"
       R"j(carte-cadeau","metaDescription":"Carte cadeau à 0,00 €,","name":"Carte cadeau CADEAU"},")j"
       R"j(10":{"metaDescription":"à 0,00 €,","name":"CADEAU"}})j"
       "\n"
       R"j(55 {"1":{"linkRewrite":"produit-55","metaDescription":"<p>Bougie <b>parfumée</b> « Figue)j"
       R"j( & Cèdre » : une valeur sûre.</p>","name":"Bougie <b>parfumée</b> « Figue & Cèdre »"},"1)j"
       R"j(0":{"linkRewrite":"","metaDescription":"","name":"Kerze <b>Feige</b>"}} {"1":{"linkRewri)j"
       R"j(te":"bougie-b-parfumee-b-figue-cedre","metaDescription":"Bougie <b>parfumée</b> « Figue )j"
       R"j(& Cèdre » à 17,99 €,","name":"Bougie <b>parfumée</b> « Figue & Cèdre » BOUG-HTML"},"10":)j"
       R"j({"linkRewrite":"kerze-b-feige-b","metaDescription":"Kerze <b>Feige</b> à 17,99 €,","name)j"
       R"j(":"Kerze <b>Feige</b> BOUG-HTML"}})j"
       "\n"
       R"j(77 {"1":{"linkRewrite":"produit-3","metaDescription":"<p>Plancha inox 60 cm : une valeur)j"
       R"j( sûre.</p>","name":"Plancha inox 60 cm"},"10":{"metaDescription":"","name":""}} {"1":{"l)j"
       R"j(inkRewrite":"plancha-inox-60-cm","metaDescription":"Plancha inox 60 cm à , Dupont & Fils)j"
       R"j(","name":"Plancha inox 60 cm NEUF-77"},"10":{"metaDescription":"à , Dupont & Fils","name)j"
       R"j(":"NEUF-77"}})j"},
      {{{"mode", "replace"},
        {"fields", {"descriptionShort", "name"}},
        {"langs", {1, 10}},
        {"search", "<P>"},
        {"replace", "<p class=\"x\">"},
        {"caseSensitive", false}},
       R"j("label":"Textes (Description courte, Nom) : 6 textes sur 5 produits","texts":6,"products)j"
       R"j(":5,"tooLongTitle":0,"tooLongDescription":0,"emptyVariable":0,"blocked":0,"lines":[{"id")j"
       R"j(:1,"reference":"TS-ETE-01","name":"T-shirt « Été » coton bio TS-ETE-01","lang":"FR","dif)j"
       R"j(fs":[{"field":"descriptionShort","before":"<p>T-shirt « Été » coton bio : une valeur sûr)j"
       R"j(e.</p>","after":"<p class=\"x\">T-shirt « Été » coton bio : une valeur sûre.</p>","lengt)j"
       R"j(h":61,"limit":null}],"alerts":[]},{"id":2,"reference":"MUG-001","name":"Mug \"L'Original)j"
       R"j(\" 33 cl MUG-001","lang":"FR","diffs":[{"field":"descriptionShort","before":"<p>Mug \"L')j"
       R"j(Original\" 33 cl : une valeur sûre.</p>","after":"<p class=\"x\">Mug \"L'Original\" 33 c)j"
       R"j(l : une valeur sûre.</p>","length":58,"limit":null}],"alerts":[]},{"id":5,"reference":"C)j"
       R"j(ADEAU","name":"Carte cadeau CADEAU","lang":"FR","diffs":[{"field":"descriptionShort","be)j"
       R"j(fore":"<p>Carte cadeau : une valeur sûre.</p>","after":"<p class=\"x\">Carte cadeau : un)j"
       R"j(e valeur sûre.</p>","length":48,"limit":null}],"alerts":[]},{"id":55,"reference":"BOUG-H)j"
       R"j(TML","name":"Bougie <b>parfumée</b> « Figue & Cèdre » BOUG-HTML","lang":"FR","diffs":[{")j"
       R"j(field":"descriptionShort","before":"<p>Notes de <b>figue</b> &amp; de cèdre &lt;3</p>",")j"
       R"j(after":"<p class=\"x\">Notes de <b>figue</b> &amp; de cèdre &lt;3</p>","length":59,"limi)j"
       R"j(t":null}],"alerts":[]},{"id":55,"reference":"BOUG-HTML","name":"Kerze <b>Feige</b> BOUG-)j"
       R"j(HTML","lang":"DE","diffs":[{"field":"descriptionShort","before":"<p>Feige &amp; Zeder</p)j"
       R"j(>","after":"<p class=\"x\">Feige &amp; Zeder</p>","length":34,"limit":null}],"alerts":[])j"
       R"j(},{"id":77,"reference":"NEUF-77","name":"Plancha inox 60 cm NEUF-77","lang":"FR","diffs")j"
       R"j(:[{"field":"descriptionShort","before":"<p>Plancha inox 60 cm : une valeur sûre.</p>","a)j"
       R"j(fter":"<p class=\"x\">Plancha inox 60 cm : une valeur sûre.</p>","length":54,"limit":nul)j"
       R"j(l}],"alerts":[]}]})j",
       R"j(1 {"1":{"descriptionShort":"<p>T-shirt « Été » coton bio : une valeur sûre.</p>"}} {"1":)j"
       R"j({"descriptionShort":"<p class=\"x\">T-shirt « Été » coton bio : une valeur sûre.</p>"}})j"
       "\n"
       R"j(2 {"1":{"descriptionShort":"<p>Mug \"L'Original\" 33 cl : une valeur sûre.</p>"}} {"1":{)j"
       R"j("descriptionShort":"<p class=\"x\">Mug \"L'Original\" 33 cl : une valeur sûre.</p>"}})j"
       "\n"
       R"j(5 {"1":{"descriptionShort":"<p>Carte cadeau : une valeur sûre.</p>"}} {"1":{"description)j"
       R"j(Short":"<p class=\"x\">Carte cadeau : une valeur sûre.</p>"}})j"
       "\n"
       R"j(55 {"1":{"descriptionShort":"<p>Notes de <b>figue</b> &amp; de cèdre &lt;3</p>"},"10":{")j"
       R"j(descriptionShort":"<p>Feige &amp; Zeder</p>"}} {"1":{"descriptionShort":"<p class=\"x\">)j"
       R"j(Notes de <b>figue</b> &amp; de cèdre &lt;3</p>"},"10":{"descriptionShort":"<p class=\"x\)j"
       R"j(">Feige &amp; Zeder</p>"}})j"
       "\n"
       R"j(77 {"1":{"descriptionShort":"<p>Plancha inox 60 cm : une valeur sûre.</p>"}} {"1":{"desc)j"
       R"j(riptionShort":"<p class=\"x\">Plancha inox 60 cm : une valeur sûre.</p>"}})j"},
      {{{"mode", "replace"},
        {"fields", {"name", "metaTitle", "linkRewrite"}},
        {"langs", {2, 10}},
        {"search", "o"},
        {"replace", "0"},
        {"caseSensitive", true}},
       R"j("label":"Textes (Nom, Meta title, URL simplifiée) : 13 textes sur 5 produits","texts":13)j"
       R"j(,"products":5,"tooLongTitle":0,"tooLongDescription":0,"emptyVariable":0,"blocked":0,"lin)j"
       R"j(es":[{"id":1,"reference":"TS-ETE-01","name":"T-shirt « Été » coton bio (EN)","lang":"EN")j"
       R"j(,"diffs":[{"field":"name","before":"T-shirt « Été » coton bio (EN)","after":"T-shirt « É)j"
       R"j(té » c0t0n bi0 (EN)","length":30,"limit":128},{"field":"metaTitle","before":"T-shirt « É)j"
       R"j(té » coton bio (EN)","after":"T-shirt « Été » c0t0n bi0 (EN)","length":30,"limit":70},{")j"
       R"j(field":"linkRewrite","before":"produit-1","after":"pr0duit-1","length":9,"limit":null}],)j"
       R"j("alerts":[]},{"id":1,"reference":"TS-ETE-01","name":"T-Shirt „Sommer“ TS-ETE-01","lang":)j"
       R"j("DE","diffs":[{"field":"name","before":"T-Shirt „Sommer“ TS-ETE-01","after":"T-Shirt „S0)j"
       R"j(mmer“ TS-ETE-01","length":26,"limit":128},{"field":"linkRewrite","before":"t-shirt-somme)j"
       R"j(r","after":"t-shirt-s0mmer","length":14,"limit":null}],"alerts":[]},{"id":2,"reference":)j"
       R"j("MUG-001","name":"Mug \"L'Original\" 33 cl (EN)","lang":"EN","diffs":[{"field":"linkRewr)j"
       R"j(ite","before":"produit-2","after":"pr0duit-2","length":9,"limit":null}],"alerts":[]},{"i)j"
       R"j(d":5,"reference":"CADEAU","name":"Carte cadeau (EN)","lang":"EN","diffs":[{"field":"link)j"
       R"j(Rewrite","before":"produit-5","after":"pr0duit-5","length":9,"limit":null}],"alerts":[]})j"
       R"j(,{"id":55,"reference":"BOUG-HTML","name":"Bougie <b>parfumée</b> « Figue & Cèdre » (EN)")j"
       R"j(,"lang":"EN","diffs":[{"field":"name","before":"Bougie <b>parfumée</b> « Figue & Cèdre »)j"
       R"j( (EN)","after":"B0ugie <b>parfumée</b> « Figue & Cèdre » (EN)","length":45,"limit":128},)j"
       R"j({"field":"metaTitle","before":"Bougie <b>parfumée</b> « Figue & Cèdre » (EN)","after":"B)j"
       R"j(0ugie <b>parfumée</b> « Figue & Cèdre » (EN)","length":45,"limit":70},{"field":"linkRewr)j"
       R"j(ite","before":"produit-55","after":"pr0duit-55","length":10,"limit":null}],"alerts":[]},)j"
       R"j({"id":77,"reference":"NEUF-77","name":"Plancha inox 60 cm (EN)","lang":"EN","diffs":[{"f)j"
       R"j(ield":"name","before":"Plancha inox 60 cm (EN)","after":"Plancha in0x 60 cm (EN)","lengt)j"
       R"j(h":23,"limit":128},{"field":"metaTitle","before":"Plancha inox 60 cm (EN)","after":"Plan)j"
       R"j(cha in0x 60 cm (EN)","length":23,"limit":70},{"field":"linkRewrite","before":"produit-3")j"
       R"j(,"after":"pr0duit-3","length":9,"limit":null}],"alerts":[]}]})j",
       R"j(1 {"10":{"linkRewrite":"t-shirt-sommer","name":"T-Shirt „Sommer“ TS-ETE-01"},"2":{"linkR)j"
       R"j(ewrite":"produit-1","metaTitle":"T-shirt « Été » coton bio (EN)","name":"T-shirt « Été »)j"
       R"j( coton bio (EN)"}} {"10":{"linkRewrite":"t-shirt-s0mmer","name":"T-Shirt „S0mmer“ TS-ETE)j"
       R"j(-01"},"2":{"linkRewrite":"pr0duit-1","metaTitle":"T-shirt « Été » c0t0n bi0 (EN)","name")j"
       R"j(:"T-shirt « Été » c0t0n bi0 (EN)"}})j"
       "\n"
       R"j(2 {"2":{"linkRewrite":"produit-2"}} {"2":{"linkRewrite":"pr0duit-2"}})j"
       "\n"
       R"j(5 {"2":{"linkRewrite":"produit-5"}} {"2":{"linkRewrite":"pr0duit-5"}})j"
       "\n"
       R"j(55 {"2":{"linkRewrite":"produit-55","metaTitle":"Bougie <b>parfumée</b> « Figue & Cèdre )j"
       R"j(» (EN)","name":"Bougie <b>parfumée</b> « Figue & Cèdre » (EN)"}} {"2":{"linkRewrite":"pr)j"
       R"j(0duit-55","metaTitle":"B0ugie <b>parfumée</b> « Figue & Cèdre » (EN)","name":"B0ugie <b>)j"
       R"j(parfumée</b> « Figue & Cèdre » (EN)"}})j"
       "\n"
       R"j(77 {"2":{"linkRewrite":"produit-3","metaTitle":"Plancha inox 60 cm (EN)","name":"Plancha)j"
       R"j( inox 60 cm (EN)"}} {"2":{"linkRewrite":"pr0duit-3","metaTitle":"Plancha in0x 60 cm (EN))j"
       R"j(","name":"Plancha in0x 60 cm (EN)"}})j"},
  };
  // The order matters: the second case already shows names ending in the references written by the
  // first. It searches "<P>" without regard to case, so "<p>" matches in six short descriptions.
  // The third is case-sensitive and replaces each "o" it finds: "coton bio" becomes "c0t0n bi0",
  // while "L'Original" keeps its capital O, which leaves product 2 with a changed URL alone.
  for (const Case& c : cases) {
    const Reply reply = invoke("texts_preview", {{"ids", ids}, {"op", c.op}});
    ASSERT_TRUE(reply.ok) << reply.json;
    // The id is taken from the answer instead of being recorded, as it is the one part left out of
    // the expected text.
    const json plan_id = json::parse(reply.json).at("planId");
    const std::string plan_id_member = R"({"planId":)" + plan_id.dump() + ",";
    // Checked before the prefix is cut off, since the comparison below assumes that the plan id is
    // the first member. The raw text is used because parsing and dumping it would sort the
    // members.
    ASSERT_TRUE(reply.json.starts_with(plan_id_member)) << reply.json;
    EXPECT_EQ(reply.json.substr(plan_id_member.size()), c.answer);
    std::string changes;
    // apply reads nothing but the plan id from its argument, so a small object replaces the whole
    // preview. It also checks that the report has no problems.
    for (const json& line : journal_lines(apply({{"planId", plan_id}}))) {
      if (!changes.empty()) changes += '\n';
      // The old and new values are taken as strings, so their key order is compared as stored:
      // text order, where "10" comes before "2".
      changes += line.at("productId").dump() + " " + line.at("old").get<std::string>() + " " +
                 line.at("new").get<std::string>();
    }
    // The recorded lines run by ascending product id, whatever the order of the selection.
    EXPECT_EQ(changes, c.changes);
  }
}

// Uses the demo shop as it is; the separate name groups the duplication and image copy tests.
class CopyCommandsTest : public testing::DemoShopTest {};

TEST_F(CopyCommandsTest, DuplicatesAreOfflineWithoutStockAndUndoable) {
  // Product 2 is sent twice, yet the plan has two lines: repeated ids are dropped.
  const json preview =
      ok("products_duplicate_preview",
         {{"ids", {2, 1, 2}}, {"nameSuffix", " (copie)"}, {"referenceSuffix", "-COPIE"}, {"images", true}});
  EXPECT_EQ(preview.at("label"), "Dupliquer 2 produits (avec images)");
  EXPECT_EQ(preview.at("lines"), 2);
  // Counted after the preview and before the apply, as the base for both the growth by two and the
  // return after the undo.
  const std::size_t before = shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.size(); });
  const json applied = apply(preview);
  const json detail = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "duplicate"}});
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[0].at("productId"), 4611686018427387905u);
  EXPECT_NE(detail[0].at("new").get<std::string>().find(R"("duplicateOf":1,)"), std::string::npos);
  EXPECT_EQ(detail[1].at("productId"), 4611686018427387906u);
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    // A failing ASSERT returns from this lambda, not from the test; it compiles here because the
    // lambda returns nothing.
    ASSERT_EQ(d.products.size(), before + 2);
    for (const auto& [id, p] : d.products) {
      // Picks out the copy of product 1 by its source reference plus the suffix.
      if (p.reference != "TS-ETE-01-COPIE") continue;
      // The copy stays off sale with no stock and no barcode, but carries both images and the
      // suffixed name.
      EXPECT_FALSE(p.active);
      EXPECT_EQ(p.quantity, 0);
      EXPECT_EQ(p.ean13, "");
      EXPECT_EQ(p.images.size(), 2u);
      EXPECT_EQ(d.product_name(p), "T-shirt « Été » coton bio (copie)");
    }
  });
  // Goes through a preview and an apply of its own, which must remove both copies again.
  undo(applied);
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.size(); }), before);
}

TEST_F(CopyCommandsTest, RefusalsComeInOrder) {
  // The same id 501 times: the limit applies to the list as sent, before repeats are dropped, or
  // this would count as one product.
  const std::vector<std::uint64_t> too_many(501, 1);
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", too_many}, {"nameSuffix", ""}, {"referenceSuffix", ""}, {"images", false}}),
            "500 produits au plus par duplication");
  // "#" is one of the characters the message lists. The empty reference suffix is not what is
  // refused, as the message shows.
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", {1}}, {"nameSuffix", "#1"}, {"referenceSuffix", ""}, {"images", false}}),
            "suffixe : caractères interdits (<>;=#{})");
  // Product 7 is both source and target here; the refusal names it as the source, so that check
  // comes before the one on targets.
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3, 7, 5, 3}}, {"source", 7}}),
            "produit source n° 7 absent du cache");
  // Targets come from the grid, so from the cache.
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3, 999999, 5}}, {"source", 1}}),
            "produit n° 999999 absent du cache");
  // Takes the capability away while the shop is open. The calls below repeat requests with other
  // errors in them, to show that this refusal comes first.
  without_capability("products.duplicate");
  const std::string outdated = "duplication et copie d'images : mettez à jour le module Vardelle (0.21.0 ou plus)";
  // The same 501 ids that were refused for their number above now get the message about the
  // module.
  EXPECT_EQ(refusal("products_duplicate_preview",
                    {{"ids", too_many}, {"nameSuffix", ""}, {"referenceSuffix", ""}, {"images", false}}),
            outdated);
  // Source 7 is still absent from the cache, but that is no longer what the answer says.
  EXPECT_EQ(refusal("products_copy_images_preview", {{"ids", {3}}, {"source", 7}}), outdated);
}

TEST_F(CopyCommandsTest, ImageCopyPlansEachTargetOnce) {
  // The source itself and the repeated 3 are dropped from the targets, which leaves products 3 and
  // 5.
  const json preview = ok("products_copy_images_preview", {{"ids", {3, 1, 5, 3}}, {"source", 1}});
  EXPECT_EQ(preview.at("label"), "Images de « TS-ETE-01 » copiées vers 2 produits");
  // When the source is the only target, the plan is empty instead of being refused.
  EXPECT_EQ(ok("products_copy_images_preview", {{"ids", {1}}, {"source", 1}}).at("lines"), 0);
  // Previewed again because another preview has been made since the first one; the plan applied is
  // the latest.
  const json again = ok("products_copy_images_preview", {{"ids", {3, 1, 5, 3}}, {"source", 1}});
  const std::size_t before =
      shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(3).images.size(); });
  const json applied = apply(again);
  EXPECT_EQ(applied.at("report").at("ok"), 2);
  // The two images of product 1 are added to those product 3 already had, not put in their place.
  EXPECT_EQ(shop().store().with([](tavo_fakeshop::ShopData& d) { return d.products.at(3).images.size(); }), before + 2);
}

}  // namespace
}  // namespace tavo_app_lib
