// A bulk apply against a shop that misbehaves on the way back: answers lost
// after the shop applied the batch, and module answers that do not match
// what was asked.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shop_commands.hpp"
#include "tavo_base/decimal.hpp"

namespace tavo_app_lib {
namespace {

using nlohmann::json;

class BulkFaultsTest : public testing::DemoShopTest {
 protected:
  json price_preview(std::vector<std::uint64_t> ids, const char* percent = "10") {
    return ok("price_preview", {{"ids", ids}, {"op", json::array({"percent", percent, "ht", "cent"})}});
  }
  json lines(const json& applied) {
    return ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "price"}});
  }
  std::vector<std::string> statuses(const json& applied) {
    std::vector<std::string> out;
    for (const json& line : lines(applied)) out.push_back(line.at("status").get<std::string>());
    return out;
  }
  std::size_t bulk_posts() const {
    std::size_t count = 0;
    for (const auto& request : shop().request_log()) {
      if (request.method == "POST" && request.path.find("tavo_bulk") != std::string::npos) ++count;
    }
    return count;
  }
  // How many objects of each kind a plan can create the shop holds: equal
  // before an apply and after its undo when no creation was made twice.
  std::vector<std::size_t> shop_objects() {
    return shop().store().with([](const tavo_fakeshop::ShopData& data) {
      std::size_t combinations = 0;
      std::size_t images = 0;
      for (const auto& [id, product] : data.products) {
        combinations += product.combinations.size();
        images += product.images.size();
      }
      return std::vector<std::size_t>{data.products.size(),        data.categories.size(), data.groups.size(),
                                      data.specific_prices.size(), combinations,           images};
    });
  }
  // Applies a plan (or an undo) whose answer the shop cuts after applying
  // it, then its retry, which must find every planned line done. Returns
  // the retry's result.
  json retried_after_a_lost_answer(const json& preview) {
    shop().add_fault({.route = "tavo_bulk", .times = 1, .cut_after_apply = true});
    const json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
    EXPECT_EQ(applied.at("report").at("ok"), 0) << applied.dump();
    const std::size_t planned = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", ""}}).size();
    EXPECT_GT(planned, 0u);
    const json retry = ok("journal_retry_preview", {{"actionId", applied.at("actionId")}, {"force", false}});
    const json retried = ok("bulk_apply", {{"planId", retry.at("planId")}});
    EXPECT_EQ(retried.at("report").at("ok"), planned) << retried.dump();
    return retried;
  }
  std::string shop_price(std::uint64_t id) {
    return shop().store().with([&](const tavo_fakeshop::ShopData& data) { return data.products.at(id).price; });
  }
};

TEST_F(BulkFaultsTest, AnAnswerLostAfterTheShopAppliedTheBatchIsCheckedByARetry) {
  const json preview = price_preview({1, 2, 3});
  const std::string before = shop_price(1);
  shop().add_fault({.route = "tavo_bulk", .times = 1, .cut_after_apply = true});
  const json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
  EXPECT_NE(shop_price(1), before);  // the shop did apply it
  EXPECT_EQ(bulk_posts(), 1u);
  const json& report = applied.at("report");
  EXPECT_EQ(report.at("stopped"), "réponse de la boutique perdue pendant le lot 1 : relancez pour vérifier");
  EXPECT_EQ(report.at("ok"), 0);
  EXPECT_EQ(statuses(applied), (std::vector<std::string>{"pending", "pending", "pending"}));
  // The cache cannot know what the shop holds now.
  EXPECT_EQ(ok("catalog_sync", {{"full", false}}).at("report").at("mode"), "full");

  // The retry finds the values already there: done, not in conflict.
  const json retry = ok("journal_retry_preview", {{"actionId", applied.at("actionId")}, {"force", false}});
  const json retried = apply(retry);
  EXPECT_EQ(retried.at("report").at("ok"), 3);
  EXPECT_EQ(retried.at("report").at("conflicts"), 0);
  EXPECT_EQ(statuses(retried), (std::vector<std::string>{"ok", "ok", "ok"}));
  // So the undo of the retry puts the old prices back.
  undo(retried);
  EXPECT_EQ(*tavo_base::Decimal::parse(shop_price(1)), *tavo_base::Decimal::parse(before));
}

// Every kind of plan converges after a lost answer: the retry finds each
// change on the shop (a text beside the fields it leaves alone, a creation
// under its client key) and journals it "ok", so that undoing the retry
// takes back what the lost batch wrote. The undo converges the same way
// when its own answer is lost: a deletion under a client key that holds
// nothing any more is the deletion done. The shop then holds as many
// objects as before: nothing was created twice or left behind.
TEST_F(BulkFaultsTest, EveryPlanKindIsRetriedToOkAfterALostAnswerAndUndoneWhole) {
  struct Plan {
    const char* command;
    json args;
  };
  const json texts = {{"mode", "template"},
                      {"fields", {"metaTitle"}},
                      {"langs", {1}},
                      {"templates", json::array({json::array({"metaTitle", "{name} - promo"})})}};
  const json promo = {{"campaign", "Rentrée"}, {"kind", "percent"}, {"value", "10"},       {"from", "2030-09-01"},
                      {"to", "2030-09-30"},    {"fromQuantity", 1}, {"floorAtCost", false}};
  const json drafts = ok("combinations_generate", {{"productId", 1},
                                                   {"values", {4, 10, 11}},
                                                   {"template", "{ref}-{Taille}-{Couleur}"},
                                                   {"quantity", 0},
                                                   {"eanPrefix", nullptr}});
  const Plan plans[] = {
      {"texts_preview", {{"ids", {1, 2, 3}}, {"op", texts}}},
      {"promo_preview", {{"ids", {2, 3, 13}}, {"op", promo}}},
      {"campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-08-01"}, {"to", ""}}},
      {"campaign_duplicate_preview",
       {{"label", "Soldes été"}, {"newLabel", "Copie"}, {"from", "2030-01-01"}, {"to", ""}}},
      {"products_duplicate_preview",
       {{"ids", {2}}, {"nameSuffix", " (copie)"}, {"referenceSuffix", "-C"}, {"images", false}}},
      {"category_edit_preview",
       {{"edit", {{"kind", "create"}, {"name", "Promos"}, {"active", true}, {"parentId", 3}}}}},
      {"group_edit_preview",
       {{"edit",
         {{"kind", "create"},
          {"name", "Grossistes"},
          {"reduction", "5"},
          {"taxIncluded", true},
          {"showPrices", true}}}}},
      {"combinations_plan", {{"productId", 1}, {"drafts", drafts}}},
      {"products_copy_images_preview", {{"ids", {3}}, {"source", 1}}},
  };
  for (const bool admin_api : {false, true}) {
    if (admin_api) {
      open_admin_api_shop();
      ok("catalog_sync", {{"full", true}});
    }
    for (const Plan& plan : plans) {
      SCOPED_TRACE(std::string(plan.command) + (admin_api ? " (Admin API)" : " (webservice)"));
      const std::vector<std::size_t> before = shop_objects();
      const json retried = retried_after_a_lost_answer(ok(plan.command, plan.args));
      retried_after_a_lost_answer(ok("undo_preview", {{"actionId", retried.at("actionId")}}));
      EXPECT_EQ(shop_objects(), before);
    }
  }
}

TEST_F(BulkFaultsTest, AStalledAnswerIsLostTooAndANeverSentBatchIsNot) {
  const json stalled_preview = price_preview({1, 2});
  shop().add_fault({.route = "tavo_bulk", .times = 1, .stall_after = 3, .close_after_stall = true});
  const json stalled = ok("bulk_apply", {{"planId", stalled_preview.at("planId")}});
  EXPECT_EQ(stalled.at("report").at("stopped"),
            "réponse de la boutique perdue pendant le lot 1 : relancez pour vérifier");

  // A refusal the shop answered is no lost answer.
  const json refused_preview = price_preview({1, 2});
  shop().add_fault({.route = "tavo_bulk", .times = 1, .status = 400, .body = R"({"message":"lot refusé"})"});
  const json refused = ok("bulk_apply", {{"planId", refused_preview.at("planId")}});
  EXPECT_EQ(refused.at("report").at("stopped"), "Données invalides : lot refusé");
}

TEST_F(BulkFaultsTest, AModuleAnsweringForFewerRowsThanSentIsNotBelieved) {
  const json preview = price_preview({1, 2, 3});
  shop().add_fault({.route = "tavo_bulk",
                    .times = 1,
                    .status = 200,
                    .body = R"({"results":[{"id":1,"status":"ok"},{"id":2,"status":"ok"}],"rows":[]})"});
  const json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
  EXPECT_EQ(applied.at("report").at("stopped"), "Erreur de la boutique : réponse incohérente du module");
  EXPECT_EQ(applied.at("report").at("ok"), 0);
  EXPECT_EQ(statuses(applied), (std::vector<std::string>{"pending", "pending", "pending"}));
  EXPECT_EQ(ok("journal_list", json::object()).at(0).at("status"), "stopped");
}

}  // namespace
}  // namespace tavo_app_lib
