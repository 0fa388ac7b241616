/*
 * Checks the planning and the execution of category edits in two layers. The CategoryEditPlan
 * tests call plan_edit directly on a hand-built tree and compare its label, refusal text and
 * journal changes, with no shop involved. The CategoryCommandsTest tests send named commands
 * through the dispatcher to a fake shop, then read the shop's own store to see what was written.
 * There a preview yields a plan, apply runs it and undo takes the applied result, so the calls
 * must come in that order. Expected texts are exact French strings, so rewording a message in the
 * application breaks these tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "categories/categories.hpp"
#include "shop_commands.hpp"
#include "tavo_base/json.hpp"

namespace tavo_app_lib::categories {
namespace {

using nlohmann::json;
using tavo_store::journal::Change;

// The defaults describe an active, non-root category without products, so a row of the tree spells
// out only what differs. Parent 0 marks the top of the tree.
CategoryNode node(std::uint64_t id, std::uint64_t parent, const char* name, std::uint32_t depth, std::uint32_t position,
                  std::uint64_t products = 0, bool root = false, bool active = true) {
  CategoryNode out;
  out.id = id;
  out.parent_id = parent;
  out.name = name;
  out.depth = depth;
  out.position = position;
  out.products = products;
  out.is_root = root;
  out.active = active;
  return out;
}

// The demo shop's tree, with its product counts.
std::vector<CategoryNode> demo_tree() {
  // Tests below depend on these values: 2 has five children at positions 0 to 4, 3 has five
  // products and one child, and 9 is the inactive one. Two categories share the name Cuisine under
  // different parents, so a name alone does not identify a category.
  return {node(1, 0, "Racine", 0, 0, 0, true),
          node(2, 1, "Accueil", 1, 0, 12, true),
          node(3, 2, "Maison", 2, 0, 5),
          node(4, 3, "Cuisine", 3, 0, 4),
          node(5, 2, "Jardin", 2, 1, 1),
          node(6, 5, "Cuisine", 3, 0, 1),
          node(7, 2, "Vêtements", 2, 2, 0),
          node(8, 7, "T-shirts & Polos", 3, 0, 1),
          node(9, 2, "Soldes d'été", 2, 3, 0, false, false),
          node(12, 2, "Promos", 2, 4, 2)};
}

// A malformed edit throws, which fails the running test, so a typo in a test's JSON cannot pass
// for a refusal by plan_edit.
CategoryEdit edit(std::string_view text) {
  auto value = tavo_base::json::read_value<CategoryEdit>(text);
  if (!value) throw std::runtime_error("bad test edit: " + value.error());
  return *value;
}

TEST(CategoryEditPlan, CreationKeysNamesAndLabel) {
  const auto tree = demo_tree();
  auto planned = plan_edit(tree, edit(R"({"kind":"create","name":"  Soldes  ","active":true,"parentId":12})"),
                           1'700'000'000, std::nullopt);
  ASSERT_TRUE(planned) << planned.error().debug();
  EXPECT_EQ(planned->kind, "category_create");
  EXPECT_EQ(planned->label, "Nouvelle catégorie « Soldes » dans « Promos »");
  // A creation has no category id yet, so its change is keyed by 2^62 plus the parent id:
  // 4611686018427387904 + 12. The client key joins the stamp in hexadecimal and the parent:
  // 1700000000 is 6553f100, hence c6553f100-12. The name is stored trimmed.
  EXPECT_EQ(planned->changes,
            (std::vector<Change>{{4611686018427387916u, "categoryCreate", "",
                                  R"({"active":true,"clientKey":"c6553f100-12","name":"Soldes","parentId":12})"}}));
  // Braces, a semicolon, a name that is empty once trimmed and angle brackets share one message.
  for (const char* name : {"Promo {x}", "a;b", "   ", "<b>"}) {
    const std::string text = json{{"kind", "create"}, {"name", name}, {"active", true}, {"parentId", 99}}.dump();
    // The name is checked before the parent is looked up.
    EXPECT_EQ(plan_edit(tree, edit(text), 1, std::nullopt).error().text(), "nom vide ou caractère interdit (<>;=#{})");
  }
  // Length is no ground for refusal here: 300 characters still give a plan.
  EXPECT_TRUE(plan_edit(
      tree, edit(json{{"kind", "create"}, {"name", std::string(300, 'n')}, {"active", false}, {"parentId", 2}}.dump()),
      1, std::nullopt));
}

TEST(CategoryEditPlan, RefusalsAndChanges) {
  const auto tree = demo_tree();
  struct Case {
    const char* edit;
    const char* outcome;  // the refusal, or the label
    std::vector<Change> changes;
  };
  // An edit that changes nothing still succeeds, with a label and an empty change list: renaming
  // to the same trimmed name, or moving 5 to rank 1 where it already is. The label counts the ids
  // asked for, the changes only those that differ: of 9 and 3, only 9 was inactive. A position
  // past the end is cut to the last rank: 3 leaves four siblings, so 1000000 becomes 4. Moving 2
  // under its own child 3 gets the root refusal, which therefore comes before the check for loops.
  const Case cases[] = {
      {R"({"kind":"rename","id":3,"name":" Maison "})", "Renommer « Maison » en « Maison »", {}},
      {R"({"kind":"rename","id":3,"name":"Déco"})",
       "Renommer « Maison » en « Déco »",
       {{3, "categoryName", "Maison", "Déco"}}},
      {R"({"kind":"rename","id":77,"name":"X"})", "catégorie #77 absente du cache : synchronisez", {}},
      {R"({"kind":"active","ids":[2],"active":false})", "« Accueil » est une catégorie racine : elle reste active", {}},
      {R"({"kind":"active","ids":[2],"active":true})", "Activer « Accueil »", {}},
      {R"({"kind":"active","ids":[9,3],"active":true})",
       "Activer 2 catégories",
       {{9, "categoryActive", "false", "true"}}},
      {R"({"kind":"active","ids":[],"active":false})", "Désactiver 0 catégories", {}},
      {R"({"kind":"move","id":7,"parentId":8,"position":0})",
       "impossible de déplacer une catégorie dans elle-même ou une sous-catégorie",
       {}},
      {R"({"kind":"move","id":7,"parentId":7,"position":0})",
       "impossible de déplacer une catégorie dans elle-même ou une sous-catégorie",
       {}},
      {R"({"kind":"move","id":2,"parentId":3,"position":0})",
       "« Accueil » est une catégorie racine : elle ne se déplace pas",
       {}},
      {R"({"kind":"move","id":3,"parentId":2,"position":1000000})",
       "Réordonner « Maison »",
       {{3, "categoryPosition", "0", "4"}}},
      {R"({"kind":"move","id":3,"parentId":2,"position":1})",
       "Réordonner « Maison »",
       {{3, "categoryPosition", "0", "1"}}},
      {R"({"kind":"move","id":5,"parentId":2,"position":1})", "Réordonner « Jardin »", {}},
      {R"({"kind":"move","id":6,"parentId":3,"position":1000000})",
       "Déplacer « Cuisine » dans « Maison »",
       {{6, "categoryParent", "5", "3"}, {6, "categoryPosition", "0", "1"}}},
      {R"({"kind":"delete","id":2})", "« Accueil » est une catégorie racine ou d'accueil : elle reste", {}},
      {R"({"kind":"delete","id":8})",
       "« T-shirts & Polos » n'est pas vide (1 produit, 0 sous-catégorie) : videz-la d'abord",
       {}},
      {R"({"kind":"delete","id":3})",
       "« Maison » n'est pas vide (5 produits, 1 sous-catégorie) : videz-la d'abord",
       {}},
  };
  for (const Case& c : cases) {
    auto planned = plan_edit(tree, edit(c.edit), 1, std::nullopt);
    // One column holds both kinds of result, so a refusal where a label was expected shows its
    // text in the failure message. The changes are compared for accepted edits only.
    EXPECT_EQ(planned ? planned->label : planned.error().text(), c.outcome) << c.edit;
    if (planned) {
      EXPECT_EQ(planned->changes, c.changes) << c.edit;
    }
  }
}

TEST(CategoryEditPlan, DeletionCarriesTheTextsForItsUndo) {
  const auto tree = demo_tree();
  // The languages are given as 2 then 1 but are expected as 1 then 2 below, because a json object
  // keeps its keys sorted. The stored text is therefore the same whatever order they arrive in.
  const std::optional<tavo_connector::JsonValue> texts = json::parse(R"({"2":{"name":"Sale"},"1":{"name":"Soldes"}})");
  auto planned = plan_edit(tree, edit(R"({"kind":"delete","id":9})"), 255, texts);
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->label, "Supprimer la catégorie « Soldes d'été »");
  ASSERT_EQ(planned->changes.size(), 1u);
  // Deletion uses the same 2^62 offset as creation, but adds the id of the category itself. Stamp
  // 255 is ff in hexadecimal, which gives the client key xff-9 in both the old and the new value.
  EXPECT_EQ(planned->changes[0].product_id, (std::uint64_t{1} << 62) + 9);
  EXPECT_EQ(planned->changes[0].old_value, R"({"active":false,"clientKey":"xff-9","name":"Soldes d'été","parentId":2,)"
                                           R"("texts":{"1":{"name":"Soldes"},"2":{"name":"Sale"}}})");
  EXPECT_EQ(planned->changes[0].new_value, R"({"categoryId":9,"clientKey":"xff-9","delete":true})");
  // Without texts the plan is still made, and the old value records an explicit null instead of
  // leaving the key out.
  auto bare = plan_edit(tree, edit(R"({"kind":"delete","id":9})"), 255, std::nullopt);
  EXPECT_NE(bare->changes[0].old_value.find(R"("texts":null)"), std::string::npos);
}

TEST(CategoryEditPlan, ALoopOfCachedParentsEndsTheWalk) {
  // 20 → 21 → 20: a damaged cache; moving 22 under 20 must answer.
  const std::vector<CategoryNode> tree = {node(1, 0, "Racine", 0, 0, 0, true), node(20, 21, "A", 2, 0),
                                          node(21, 20, "B", 2, 0), node(22, 1, "C", 1, 0)};
  // The parents of 20 go round between 20 and 21 and never reach 22, so the move is accepted and
  // not taken for a move into its own subtree.
  auto planned = plan_edit(tree, edit(R"({"kind":"move","id":22,"parentId":20,"position":0})"), 1, std::nullopt);
  ASSERT_TRUE(planned) << planned.error().debug();
  EXPECT_EQ(planned->label, "Déplacer « C » dans « A »");
}

// A stamp is the clock's value, or the last stamp plus one when the clock has not moved past it.
// Client keys are built from stamps, so a repeat would give two creations under one parent the
// same key.
TEST(CategoryEditPlan, StampsNeverRepeat) {
  EditStamps stamps;
  EXPECT_EQ(stamps.next(100), 100u);
  EXPECT_EQ(stamps.next(100), 101u);
  EXPECT_EQ(stamps.next(100), 102u);
  EXPECT_EQ(stamps.next(500), 500u);
  // A clock that jumps back to 3 still gives 501, one more than the last stamp.
  EXPECT_EQ(stamps.next(3), 501u);
  // Index 8 is category 9, preceded by 3, 5 and 7 under the same parent. The node comes from a
  // second copy of the tree, so rank cannot rely on its address.
  EXPECT_EQ(rank(demo_tree(), demo_tree()[8]), 3u);
}

// ---------------------------------------------------------------------------
// Through the dispatcher, against the demo shop.

class CategoryCommandsTest : public testing::DemoShopTest {
 protected:
  // Reads the shop's own data and not the application's cache, so it shows what a command really
  // wrote. The id must exist, since at() throws otherwise; shop_has_category is the one to ask
  // about a category that may be gone.
  tavo_fakeshop::Category shop_category(std::uint64_t id) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return d.categories.at(id); });
  }
  bool shop_has_category(std::uint64_t id) {
    return shop().store().with([&](tavo_fakeshop::ShopData& d) { return d.categories.contains(id); });
  }
};

TEST_F(CategoryCommandsTest, ListIsParentsFirst) {
  const json list = ok("categories_list", json::object());
  ASSERT_GE(list.size(), 9u);
  EXPECT_EQ(list[0].at("id"), 1);
  EXPECT_EQ(list[1].at("id"), 2);
  // Depth may never go down along the list. As a child is deeper than its parent, a reader can
  // build the tree in one pass.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].at("depth"), list[i].at("depth"));
  EXPECT_EQ(list[1].at("selected"), 0);
}

TEST_F(CategoryCommandsTest, CreateTwiceInOneSecondThenUndoOne) {
  const json edit = {{"kind", "create"}, {"name", "Promos"}, {"active", true}, {"parentId", 3}};
  const json first = apply(ok("category_edit_preview", {{"edit", edit}}));
  const json second = apply(ok("category_edit_preview", {{"edit", edit}}));
  EXPECT_EQ(first.at("label"), "Nouvelle catégorie « Promos » dans « Maison »");
  // The ids given by the shop are not known in advance, so both creations are found by parent and
  // name. The undo check below takes made[0] as the first one, which relies on the categories
  // being walked in creation order.
  std::vector<std::uint64_t> made;
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, c] : d.categories)
      if (c.parent_id == 3 && d.category_name(id) == "Promos") made.push_back(id);
  });
  // Both creations reached the shop: their keys differ though the clock stood still.
  ASSERT_EQ(made.size(), 2u);
  // The two categories have the same name and parent, so the undo has to find its own by something
  // else and leave the twin alone.
  undo(first);
  EXPECT_FALSE(shop_has_category(made[0]));
  EXPECT_TRUE(shop_has_category(made[1]));
}

TEST_F(CategoryCommandsTest, RenameAsksNothingOfTheShopButDeletionNeedsTheModule) {
  without_capability("categories.more");
  const json renamed = ok("category_edit_preview", {{"edit", {{"kind", "rename"}, {"id", 9}, {"name", "Soldes"}}}});
  EXPECT_EQ(renamed.at("lines"), 1);
  // A rename is planned from the cached tree alone, so the preview sends no request to the shop.
  EXPECT_EQ(shop().request_log().size(), 0u);
  // The same text is expected for ids 9 and 404: without the capability, the answer does not
  // depend on which category is named.
  const std::string outdated =
      "textes, image et suppression de catégorie : mettez à jour le module Vardelle (0.20.0 ou plus)";
  EXPECT_EQ(refusal("category_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 9}}}}), outdated);
  // The cached tree is read first: a category missing from it is reported as such.
  EXPECT_EQ(refusal("category_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 404}}}}), outdated);
  EXPECT_EQ(refusal("category_texts", {{"id", 9}}), outdated);
  EXPECT_EQ(refusal("category_image_preview", {{"id", 9}, {"data", nullptr}}), outdated);
  EXPECT_EQ(refusal("category_texts_preview", {{"id", 9}, {"texts", json::object()}}), outdated);
}

TEST_F(CategoryCommandsTest, DeletedCategoryComesBackWithItsTextsOnUndo) {
  // The texts are read before the deletion, as they are the reference for what the undo must
  // restore.
  const json texts_before = ok("category_texts", {{"id", 9}});
  const json preview = ok("category_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 9}}}});
  EXPECT_EQ(preview.at("label"), "Supprimer la catégorie « Soldes d'été »");
  const json applied = apply(preview);
  EXPECT_FALSE(shop_has_category(9));
  undo(applied);
  // The search goes by parent and name because the recreated category may have another id. Zero
  // stands for not found.
  std::uint64_t back = 0;
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    for (const auto& [id, c] : d.categories)
      if (c.parent_id == 2 && d.category_name(id) == "Soldes d'été") back = id;
  });
  ASSERT_NE(back, 0u);
  EXPECT_EQ(ok("category_texts", {{"id", back}}).at("texts"), texts_before.at("texts"));
  // Category 9 was inactive before its deletion and must not come back visible.
  EXPECT_FALSE(shop_category(back).active);
}

TEST_F(CategoryCommandsTest, MoveToTheEndRenumbersTheSiblings) {
  const json preview =
      ok("category_edit_preview", {{"edit", {{"kind", "move"}, {"id", 3}, {"parentId", 2}, {"position", 1000000}}}});
  EXPECT_EQ(preview.at("label"), "Réordonner « Maison »");
  const json applied = apply(preview);
  // Taking 3 out of rank 0 moves 5 from 1 to 0 and 9 from 3 to 2, and 3 takes the last rank, 3.
  EXPECT_EQ(shop_category(3).position, 3u);
  EXPECT_EQ(shop_category(5).position, 0u);
  EXPECT_EQ(shop_category(9).position, 2u);
  // The sync puts a refreshed catalogue between the apply and the undo, which must still bring
  // back the old ranks.
  ok("catalog_sync", {{"full", false}});
  undo(applied);
  EXPECT_EQ(shop_category(3).position, 0u);
  EXPECT_EQ(shop_category(9).position, 3u);
}

TEST_F(CategoryCommandsTest, TextsPreviewChecksFriendlyUrlsAndKeepsOnlyChanges) {
  const json current = ok("category_texts", {{"id", 3}});
  // The texts are keyed by language id as a string, so dump() turns the numeric id into a usable
  // key.
  const std::string lang = current.at("languages")[0].at("id").dump();
  const std::string other = current.at("languages")[1].at("id").dump();
  for (const char* bad : {"robe-été", "robe ete", ""}) {
    EXPECT_EQ(refusal("category_texts_preview", {{"id", 3}, {"texts", {{lang, {{"linkRewrite", bad}}}}}}),
              "URL simplifiée « " + std::string(bad) + " » : lettres, chiffres et tirets seulement");
  }
  // Only two fields per language are sent back, with their current values. Such a request counts
  // as no change, and the fields left out are not taken as cleared.
  json unchanged = json::object();
  for (const auto& [language, fields] : current.at("texts").items()) {
    unchanged[language]["metaTitle"] = fields.at("metaTitle");
    unchanged[language]["description"] = fields.at("description");
  }
  const json same = ok("category_texts_preview", {{"id", 3}, {"texts", unchanged}});
  EXPECT_EQ(same.at("lines"), 0);
  EXPECT_EQ(same.at("label"), "Textes et SEO de « Maison »");

  json texts = unchanged;
  texts[other]["metaTitle"] = "Maison & déco";
  // The underscore is accepted, although the refusal text speaks only of letters, digits and
  // hyphens.
  texts[other]["linkRewrite"] = "robe-ete_2";
  const json preview = ok("category_texts_preview", {{"id", 3}, {"texts", texts}});
  // Two fields changed in one language make a single line.
  EXPECT_EQ(preview.at("lines"), 1);
  apply(preview);
  const json after = ok("category_texts", {{"id", 3}});
  EXPECT_EQ(after.at("texts").at(other).at("metaTitle"), "Maison & déco");
  EXPECT_EQ(after.at("texts").at(lang), current.at("texts").at(lang));
}

TEST_F(CategoryCommandsTest, ImageRemovalAndSize) {
  // The limit applies to the length of the base64 text. Four characters carry three bytes, so the
  // longest text accepted, 11,200,000 characters, stands for 8,400,000 bytes.
  const auto base64_of_length = [](std::size_t length) {
    std::string data;
    data.resize(length, 'A');
    return data;
  };
  EXPECT_EQ(refusal("category_image_preview", {{"id", 3}, {"data", base64_of_length(11'200'001)}}),
            "image de plus de 8 Mo");
  EXPECT_EQ(ok("category_image_preview", {{"id", 3}, {"data", base64_of_length(11'200'000)}}).at("lines"), 1);
  // Null data asks for removal, while a string is a new image.
  const json removal = ok("category_image_preview", {{"id", 3}, {"data", nullptr}});
  EXPECT_EQ(removal.at("label"), "Image retirée de « Maison »");
  apply(removal);
  EXPECT_EQ(ok("category_texts", {{"id", 3}}).at("hasImage"), false);
  // An id with no known name still gets a preview, labelled with the number.
  EXPECT_EQ(ok("category_image_preview", {{"id", 777}, {"data", "iVBO"}}).at("label"), "Nouvelle image pour « #777 »");
}

TEST_F(CategoryCommandsTest, AssignmentPreviewAppliesAndBlocks) {
  // Product 2 is listed twice: both entries count as selected, but only one change is planned.
  const json args = {{"ids", {2, 2}}, {"op", {{"mode", "add"}, {"categories", {9}}, {"defaultCategory", 9}}}};
  // The raw reply is searched before parsing because parsing sorts the keys, which would hide the
  // field order and the escaped quotes checked here.
  const Reply reply = invoke("category_preview", args);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_NE(reply.json.find(
                R"({"id":2,"reference":"MUG-001","name":"Mug \"L'Original\" 33 cl","before":[2,3,4],"after":[2,3,4,9],)"
                R"("defaultBefore":4,"defaultAfter":9,"blocked":null})"),
            std::string::npos)
      << reply.json;
  const json preview = json::parse(reply.json);
  EXPECT_EQ(preview.at("label"), "Catégories : Ajouter à Soldes d'été · défaut Soldes d'été");
  EXPECT_EQ(preview.at("selected"), 2);
  EXPECT_EQ(preview.at("changed"), 1);
  EXPECT_EQ(preview.at("added"), 1);
  const json applied = apply(preview);
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    EXPECT_EQ(d.products.at(2).category_id, 9u);
    EXPECT_EQ(d.products.at(2).category_ids, (std::vector<std::uint64_t>{2, 3, 4, 9}));
  });
  undo(applied);
  shop().store().with([&](tavo_fakeshop::ShopData& d) { EXPECT_EQ(d.products.at(2).category_id, 4u); });

  // The undo above has made 4 the default category of product 2 again. Removing 4 without naming
  // another default therefore blocks that product.
  const json blocked =
      ok("category_preview", {{"ids", {2, 1, 999}}, {"op", {{"mode", "remove"}, {"categories", {4, 77}}}}});
  EXPECT_EQ(blocked.at("label"), "Catégories : Retirer de Cuisine, #77");
  EXPECT_EQ(blocked.at("blocked"), 1);
  EXPECT_EQ(blocked.at("unchanged"), 1);
  EXPECT_EQ(blocked.at("lines")[0].at("blocked"), "default_removed");
  // Applying a plan with a blocked line is allowed, but nothing is written.
  EXPECT_EQ(ok("bulk_apply", {{"planId", blocked.at("planId")}}).at("report").at("ok"), 0);
}

}  // namespace
}  // namespace tavo_app_lib::categories
