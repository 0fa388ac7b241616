// Customers, groups, promotions and cart rules against the fake shop over
// loopback HTTP: lists read live or from the sales copy, plans previewed,
// applied through "bulk_apply" and undone, and the refusals the user meets.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "customers/groups.hpp"
#include "shop_commands.hpp"

namespace tavo_app_lib::testing {
namespace {

using nlohmann::json;
using tavo_fakeshop::ShopData;

// Adds to the demo shop fixture a switch to the Admin API connector and direct access to the fake
// shop's data, so a test can compare what a command answers with what the shop really holds. A
// test that does not call open_admin_api stays on the connection the base fixture set up.
class CustomersTest : public DemoShopTest {
 protected:
  // Saves a second profile for the same fake shop, opens it and fills its catalog copy, so the
  // commands that follow go through the other connector while the shop's data stays as the test
  // left it. ASSERT_TRUE returns from this helper alone: after a failed sync the test is marked
  // failed, but its body goes on.
  void open_admin_api() {
    const json input = {{"kind", "admin_api"},
                        {"name", "Démo 9"},
                        {"url", shop().url() + "/"},
                        {"clientId", shop().client_id()},
                        {"secret", shop().client_secret()},
                        {"station", "Caisse"},
                        {"devInsecureTls", true}};
    const std::string id = ok("save_profile", {{"input", input}}).at("id");
    ok("catalog_open", {{"profileId", id}});
    ASSERT_TRUE(invoke("catalog_sync", {{"full", true}}).ok);
    // The full sync sends requests of its own; they are dropped here so that later counts cover
    // the test's commands alone.
    shop().clear_request_log();
  }
  // Runs f on the fake shop's data and hands back its result. The return type is a plain auto, so
  // group lists and strings come back as copies that stay valid after the call. Callbacks that
  // just change the data return a 0 that nobody reads.
  template <class F>
  auto shop_data(F f) {
    return shop().store().with([&](ShopData& d) { return f(d); });
  }
  // Keeps the order of the items, so comparing the result with a literal list checks the sorting
  // as well as the content.
  static std::vector<std::uint64_t> ids_of(const json& items, const char* key = "id") {
    std::vector<std::uint64_t> out;
    for (const auto& item : items) out.push_back(item.at(key));
    return out;
  }
  // The period of the campaign's price on a product, "from|to"; the price's
  // id changes when an undo recreates it.
  std::string period_of(std::uint64_t product, const std::string& label) {
    // The first match is returned, so this suits campaigns with one price per product; the test
    // with two prices on a product builds its own list. An open end is an empty text after the
    // bar, as in "2025-08-01 00:00:00|", and a product without a price in the campaign gives
    // "none".
    return shop_data([&](ShopData& d) {
      for (const auto& [id, price] : d.specific_prices) {
        if (price.product_id == product && price.campaign == label) return price.from + "|" + price.to;
      }
      return std::string("none");
    });
  }
  // Counts price objects and not products: two prices of the campaign on one product count as 2.
  std::size_t prices_of_campaign(const std::string& label) {
    return shop_data([&](ShopData& d) {
      return static_cast<std::size_t>(std::count_if(d.specific_prices.begin(), d.specific_prices.end(),
                                                    [&](auto& p) { return p.second.campaign == label; }));
    });
  }
};

TEST_F(CustomersTest, TheListIsLiveUntilTheSalesCopyIsFilled) {
  // The raw text is kept beside the parsed value because the end of the test compares the two
  // answers character by character.
  const Reply live_text = invoke("customers_list", json::object());
  ASSERT_TRUE(live_text.ok) << live_text.json;
  const json live = json::parse(live_text.json);
  EXPECT_EQ(ids_of(live.at("items")), (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(live.at("cachedAt").is_null());
  EXPECT_EQ(live.at("groups").size(), 5u);
  EXPECT_EQ(live.at("groups").at(0), (json{{"id", 1}, {"name", "Visiteur"}}));

  // Set before the sync, since the cached list must report this very time as its cachedAt.
  host_->manual_clock().set_unix_seconds(1'700'000'000);
  ok("sales_sync", {{"full", true}});
  // Without this, the customers read by the sync itself would be counted in the check that the
  // cached list asks the shop for nothing.
  shop().clear_request_log();
  const json cached = ok("customers_list", json::object());
  EXPECT_EQ(ids_of(cached.at("items")), (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(cached.at("cachedAt"), 1'700'000'000);
  EXPECT_EQ(cached.at("groups").size(), 5u);
  EXPECT_EQ(requests_to("tavo_customers"), 0u);
  // Joined from the stored rows, the cached answer is the very text the
  // decoded list writes.
  std::string expected = live_text.json;
  // The two answers may differ in this ending alone. The assertion that follows also guards the
  // subtraction of sizes, which would wrap around if the text were shorter than the suffix.
  const std::string live_end = "\"cachedAt\":null}";
  ASSERT_TRUE(expected.ends_with(live_end));
  expected.replace(expected.size() - live_end.size(), live_end.size(), "\"cachedAt\":1700000000}");
  EXPECT_EQ(invoke("customers_list", json::object()).json, expected);
}

TEST_F(CustomersTest, TheLiveListReadsPagesOf1000) {
  without_capability("sales.changes");
  shop_data([](ShopData& d) {
    // Customers 6 to 1200 are copies of customer 5, which makes 1200 with the five of the demo
    // shop. The id inside each copy is rewritten to agree with its key in the map.
    for (std::uint64_t id = 6; id <= 1200; ++id) {
      d.customers[id] = d.customers[5];
      d.customers[id].id = id;
    }
    return 0;
  });
  // 1200 customers: two pages of 1000, newest first once gathered.
  const json all = ok("customers_list", json::object());
  EXPECT_EQ(all.at("items").size(), 1200u);
  EXPECT_EQ(all.at("items").at(0).at("id"), 1200);
  // The first page carries 1000 customers and the second the remaining 200. A third request would
  // mean that the short page was not taken as the end.
  EXPECT_EQ(requests_to("after_id="), 2u);
}

TEST_F(CustomersTest, ALivePageWithoutANextIdEndsTheListAndOneThatDoesNotMoveIsRefused) {
  // The row is complete, so whether the answer is accepted depends on the paging fields alone.
  const json row = {
      {"id", 7},        {"firstname", "A"}, {"lastname", "B"},     {"email", "a@b.fr"},   {"company", ""},
      {"active", true}, {"guest", false},   {"newsletter", false}, {"defaultGroupId", 3}, {"groupIds", {3}},
      {"orders", 0},    {"spent", "0.00"},  {"lastOrder", ""},     {"since", ""}};
  // Makes the customer route answer with a fixed body. Earlier faults are cleared first, so the
  // second page given replaces the first instead of queueing behind it.
  const auto answer_with = [&](const json& page) {
    shop().clear_faults();
    tavo_fakeshop::Fault fault;
    fault.route = "tavo_customers";
    fault.body = page.dump();
    shop().add_fault(fault);
  };
  // The page announces more but gives no id to continue from: the rows already read are returned
  // as the whole list.
  answer_with({{"items", {row}}, {"hasMore", true}, {"groups", json::array()}});
  EXPECT_EQ(ids_of(ok("customers_list", json::object()).at("items")), (std::vector<std::uint64_t>{7}));
  // An id of 0 gives no progress. Following it would ask for the same page again and again, so the
  // command refuses instead of returning a partial list.
  answer_with({{"items", {row}}, {"hasMore", true}, {"nextAfterId", 0}, {"groups", json::array()}});
  EXPECT_EQ(refusal("customers_list", json::object()), "tavo_customers : la pagination n'avance pas");
}

TEST_F(CustomersTest, DetailAndBuyersOfAProductPassThrough) {
  const json jean = ok("customer_detail", {{"id", 1}});
  EXPECT_EQ(jean.at("lastname"), "Dupont");
  EXPECT_EQ(jean.at("defaultGroupId"), 4);
  EXPECT_FALSE(jean.at("orders").empty());
  EXPECT_EQ(refusal("customer_detail", {{"id", 999}}), "client introuvable");

  // The two dates are in different formats on purpose for the check of the query below: the first
  // is day first, the second is year first.
  const json buyers =
      ok("customers_by_product",
         {{"productId", 1}, {"attributeId", 0}, {"from", "01/07/2024"}, {"to", "2999-12-31"}, {"validOnly", false}});
  ASSERT_EQ(buyers.at("items").size(), 1u);
  EXPECT_EQ(buyers.at("items").at(0).at("customerId"), 1);
  EXPECT_EQ(buyers.at("items").at(0).at("quantity"), 2);
  // The answer alone can't show how the arguments were passed on, so the request is looked up in
  // the log by its product parameter.
  const auto log = shop().request_log();
  const auto sent =
      std::find_if(log.begin(), log.end(), [](auto& r) { return r.query.find("product=") != std::string::npos; });
  ASSERT_NE(sent, log.end());
  // "01/07/2024" is not in the year-first form and goes out as an empty bound, while "2999-12-31"
  // passes unchanged. A false validOnly is written as valid=0 and not left out.
  EXPECT_NE(sent->query.find("from=&to=2999-12-31&valid=0"), std::string::npos) << sent->query;
}

TEST_F(CustomersTest, GroupMembershipKeepsTheDefaultGroupAndIsAppliedThenUndone) {
  // Customer 2 has group 3 as default, the group the plan will try to remove. Customer 3 lists
  // group 1 twice, to see what a plan makes of a repeated membership.
  shop_data([](ShopData& d) {
    d.customers[2].group_ids = {1, 3};
    d.customers[2].default_group_id = 3;
    d.customers[3].group_ids = {1, 1, 3};
    d.customers[3].default_group_id = 3;
    return 0;
  });
  // Nothing is added or removed, yet the customer counts as changed: the repeated group 1 is
  // itself a difference to write.
  const json twice = ok("customers_groups_preview", {{"ids", {3}}, {"add", json::array()}, {"remove", json::array()}});
  EXPECT_EQ(twice.at("changed"), 1);

  // Customer 999 does not exist and is counted neither as changed nor as unchanged. For customer
  // 2, group 5 is added, but group 3 stays because it is the default: one add, no removal, one
  // default kept, and {1, 3} becomes {1, 3, 5}.
  const json preview = ok("customers_groups_preview", {{"ids", {2, 999}}, {"add", {5}}, {"remove", {3}}});
  EXPECT_EQ(preview.at("label"), "Groupes clients : 1 client (1 ajout, 0 retrait)");
  EXPECT_EQ(preview.at("changed"), 1);
  EXPECT_EQ(preview.at("unchanged"), 0);
  EXPECT_EQ(preview.at("keptDefault"), 1);
  EXPECT_EQ(preview.at("adds"), 1);
  EXPECT_EQ(preview.at("removes"), 0);
  const json applied = apply(preview);
  EXPECT_EQ(shop_data([](ShopData& d) { return d.customers[2].group_ids; }), (std::vector<std::uint64_t>{1, 3, 5}));
  const json lines = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "customer_groups"}});
  ASSERT_EQ(lines.size(), 1u);
  // The journal keeps the full list before and after as comma-separated ids, not the groups added
  // or removed, so the old value is enough to see what the undo must restore.
  EXPECT_EQ(lines.at(0).at("old"), "1,3");
  EXPECT_EQ(lines.at(0).at("new"), "1,3,5");
  undo(applied);
  EXPECT_EQ(shop_data([](ShopData& d) { return d.customers[2].group_ids; }), (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(CustomersTest, NewsletterPlanReadsTheShopIn500IdChunks) {
  // 1001 ids is two full chunks of 500 plus one id, hence three requests. An error in handling the
  // last, short chunk would show as two.
  std::vector<std::uint64_t> ids(1001);
  std::iota(ids.begin(), ids.end(), 1);
  const json many = ok("customers_newsletter_preview", {{"ids", ids}, {"on", true}});
  EXPECT_EQ(requests_to("ids="), 3u);
  // Most of these ids have no customer in the shop, and they are not counted as unchanged. The one
  // that is counted is customer 2, already subscribed, as the smaller preview below confirms.
  EXPECT_EQ(many.at("unchanged"), 1);

  const json preview = ok("customers_newsletter_preview", {{"ids", {1, 2, 3}}, {"on", true}});
  EXPECT_EQ(preview.at("label"), "Newsletter activée : 2 clients");
  EXPECT_EQ(preview.at("changed"), 2);
  EXPECT_EQ(preview.at("unchanged"), 1);
  // The newsletter plan answers with the same fields as the group plan; no default group is
  // involved, so this one is 0.
  EXPECT_EQ(preview.at("keptDefault"), 0);
  const json applied = apply(preview);
  EXPECT_TRUE(shop_data([](ShopData& d) { return d.customers[1].newsletter && d.customers[3].newsletter; }));
  undo(applied);
  // The check uses "or" where the one before uses "and": after applying, both must be subscribed,
  // and after the undo neither may be.
  EXPECT_FALSE(shop_data([](ShopData& d) { return d.customers[1].newsletter || d.customers[3].newsletter; }));
}

TEST_F(CustomersTest, NewsletterPlanOverTheAdminApi) {
  open_admin_api();
  const json preview = ok("customers_newsletter_preview", {{"ids", {1}}, {"on", true}});
  EXPECT_EQ(preview.at("label"), "Newsletter activée : 1 client");
  apply(preview);
  EXPECT_TRUE(shop_data([](ShopData& d) { return d.customers[1].newsletter; }));
  // The list is also read through this connector, which must find the same five customers.
  EXPECT_EQ(ok("customers_list", json::object()).at("items").size(), 5u);
}

TEST_F(CustomersTest, GroupEditsArePlannedAgainstTheShopsGroups) {
  EXPECT_EQ(ok("groups_list", json::object()).size(), 5u);
  // The key of a created group is made from the clock: 1700000000 is 6553f100 in hexadecimal,
  // which gives the "g6553f100" expected in the journal.
  host_->manual_clock().set_unix_seconds(1'700'000'000);
  // The name has outer spaces and the reduction a decimal comma. The plan stores them cleaned up,
  // as "Grossistes" and "12.5".
  const json create = ok("group_edit_preview", {{"edit",
                                                 {{"kind", "create"},
                                                  {"name", " Grossistes "},
                                                  {"reduction", "12,50"},
                                                  {"taxIncluded", false},
                                                  {"showPrices", true}}}});
  EXPECT_EQ(create.at("label"), "Nouveau groupe « Grossistes »");
  EXPECT_EQ(create.at("lines"), 1);
  const json applied = apply(create);
  const json lines = ok("journal_detail", {{"actionId", applied.at("actionId")}, {"kind", "group_create"}});
  EXPECT_EQ(
      lines.at(0).at("new"),
      R"({"clientKey":"g6553f100","name":"Grossistes","reduction":"12.5","showPrices":true,"taxIncluded":false})");
  // Looks the group up by name, because the test does not know which id the shop gave it.
  const auto named = [&](const std::string& name) {
    return shop_data([&](ShopData& d) {
      return std::any_of(d.groups.begin(), d.groups.end(), [&](auto& g) { return g.second.name == name; });
    });
  };
  EXPECT_TRUE(named("Grossistes"));
  undo(applied);
  EXPECT_FALSE(named("Grossistes"));

  // Each of these refusals comes at the preview, so no plan exists that could be applied: a system
  // group can't go, a group can't replace itself, and the replacement must exist.
  EXPECT_EQ(refusal("group_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 1}, {"replacement", 3}}}}),
            "« Visiteur » est un groupe système de PrestaShop");
  EXPECT_EQ(refusal("group_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 4}, {"replacement", 4}}}}),
            "le groupe de remplacement doit être différent");
  EXPECT_EQ(refusal("group_edit_preview", {{"edit", {{"kind", "delete"}, {"id", 4}, {"replacement", 77}}}}),
            "groupe #77 introuvable");
  const json update = ok("group_edit_preview", {{"edit",
                                                 {{"kind", "update"},
                                                  {"id", 3},
                                                  {"name", "Client"},
                                                  {"reduction", "0"},
                                                  {"taxIncluded", true},
                                                  {"showPrices", true}}}});
  // "0.00" on the shop against "0": the texts differ.
  EXPECT_EQ(update.at("lines"), 1);
  EXPECT_EQ(update.at("label"), "Groupe « Client » modifié");
}

// A deletion moves the group's customers to the replacement, the group goes,
// and its undo is refused: on each connector in turn.
TEST_F(CustomersTest, GroupDeletionMovesTheCustomersOnBothConnectors) {
  // Gives the default group first, then the full list, both copied out of the shop's data.
  const auto membership = [&](std::uint64_t customer) {
    return shop_data([&](ShopData& d) {
      const auto& c = d.customers.at(customer);
      return std::pair{c.default_group_id, c.group_ids};
    });
  };
  // Runs one deletion from preview to refused undo. The plan has a single line however many
  // customers move: in each call below two customers change group, and the report still counts 1.
  const auto remove = [&](std::uint64_t group, std::uint64_t replacement, const std::string& label) {
    const json preview =
        ok("group_edit_preview", {{"edit", {{"kind", "delete"}, {"id", group}, {"replacement", replacement}}}});
    EXPECT_EQ(preview.at("label"), label);
    EXPECT_EQ(preview.at("lines"), 1);
    const json applied = apply(preview);
    EXPECT_EQ(applied.at("report").at("ok"), 1);
    EXPECT_FALSE(shop_data([&](ShopData& d) { return d.groups.contains(group); }));
    EXPECT_EQ(refusal("undo_preview", {{"actionId", applied.at("actionId")}}),
              "une suppression de groupe ne s'annule pas : recréez le groupe et rangez-y les clients");
  };
  using Membership = std::pair<std::uint64_t, std::vector<std::uint64_t>>;
  // Customers 1 and 3 leave group 4 for group 5, both as default and in their lists.
  remove(4, 5, "Suppression du groupe « Professionnels » (clients vers « VIP « Or » »)");
  EXPECT_EQ(membership(1), (Membership{5, {3, 5}}));
  EXPECT_EQ(membership(3), (Membership{5, {3, 5}}));

  // The second deletion starts from the state left by the first, so the order matters: group 5
  // must have received the customers before it is deleted in turn.
  open_admin_api();
  remove(5, 3, "Suppression du groupe « VIP « Or » » (clients vers « Client »)");
  // Both customers were already in group 3, so the move must leave it once in their lists, not
  // twice.
  EXPECT_EQ(membership(1), (Membership{3, {3}}));
  EXPECT_EQ(membership(3), (Membership{3, {3}}));
  // Five groups at the start, less the two deleted.
  EXPECT_EQ(ok("groups_list", json::object()).size(), 3u);
}

// These rules are plain functions and need no shop, hence a plain TEST without the fixture.
TEST(GroupRules, NamesAndReductions) {
  struct Case {
    const char* entered;
    const char* expected;
  };
  // A comma or a point is accepted, outer spaces are ignored, and trailing zeros are dropped.
  // Values are rounded to two decimals, a tie going to the even digit: 0.005 becomes 0.00, written
  // "0", while 33.335 becomes 33.34. The bound of 100 is included, and 100.01 is already too much.
  const Case reductions[] = {{"12,50", "12.5"},
                             {"100.00", "100"},
                             {"0,005", "0"},
                             {"33.335", "33.34"},
                             {" 7 ", "7"},
                             {"100.01", "réduction entre 0 et 100 %"},
                             {"-1", "réduction entre 0 et 100 %"},
                             {"abc", "réduction : nombre attendu"}};
  for (const auto& c : reductions) {
    // The result holds either the text of the number or an error, so one table covers accepted and
    // refused entries.
    const auto got = groups::reduction(c.entered);
    EXPECT_EQ(got ? *got : got.error().text(), c.expected) << c.entered;
  }
  // Thirty-two "é" take 64 bytes in UTF-8. Accepting them shows that the limit counts characters,
  // and the spaces put around them show that trimming comes before counting.
  std::string accented;
  for (int i = 0; i < 32; ++i) accented += "é";
  EXPECT_EQ(*groups::name("  " + accented + " "), accented);
  const std::string refused = "nom : 1 à 32 caractères, sans < > = { } ; #";
  // One character too many, nothing left after trimming, and a forbidden sign: all three get the
  // same message.
  for (const std::string& bad : {accented + "e", std::string("   "), std::string("A#B")}) {
    EXPECT_EQ(groups::name(bad).error().text(), refused) << bad;
  }
}

TEST_F(CustomersTest, PromotionPreviewChecksEveryProductThenAppliesAndUndoes) {
  const json op = {{"campaign", " Soldes été "}, {"kind", "percent"}, {"value", "20"},       {"from", "2025-07-10"},
                   {"to", "2025-07-20"},         {"fromQuantity", 1}, {"floorAtCost", false}};
  // Product 2 gets a price, with an overlap that warns without blocking. Products 1, 42 and 5 are
  // blocked, the first two as already in the campaign, the last for its resulting price. Product
  // 999999 counts as selected but has no line and no note, so 1 created and 3 blocked add up to 4,
  // not 5.
  const json preview = ok("promo_preview", {{"ids", {1, 2, 5, 42, 999999}}, {"op", op}});
  EXPECT_EQ(preview.at("label"), "Campagne « Soldes été » : −20 % · 10/07 → 20/07");
  EXPECT_EQ(preview.at("selected"), 5);
  EXPECT_EQ(preview.at("created"), 1);
  EXPECT_EQ(preview.at("overlaps"), 1);
  EXPECT_EQ(preview.at("blocked"), 3);
  // Keyed by product id, so the order of the lines is not checked. A null note would throw when
  // turned into a string: every line here must carry one.
  std::map<std::uint64_t, std::string> notes;
  for (const auto& line : preview.at("lines")) notes[line.at("id")] = line.at("note");
  EXPECT_EQ(notes, (std::map<std::uint64_t, std::string>{{1, "déjà dans cette campagne"},
                                                         {2, "Chevauche prix spécifique #3"},
                                                         {5, "prix soldé nul ou négatif"},
                                                         {42, "déjà dans cette campagne"}}));
  // The existing prices are read once for the whole selection.
  EXPECT_EQ(requests_to("tavo_promos"), 1u);

  // Limited to customer group 3, the same promotion on product 2 no longer overlaps specific price
  // #3, and its note is null.
  json group3 = op;
  group3["groupId"] = 3;
  const json for_group = ok("promo_preview", {{"ids", {2}}, {"op", group3}});
  EXPECT_EQ(for_group.at("overlaps"), 0);
  EXPECT_TRUE(for_group.at("lines").at(0).at("note").is_null());

  const json again = ok("promo_preview", {{"ids", {1, 2, 5, 42, 999999}}, {"op", op}});
  // Of the five products, product 2 alone yields a new price, so the campaign goes from two prices
  // to three and the undo brings it back to two.
  const json applied = apply(again);
  EXPECT_EQ(prices_of_campaign("Soldes été"), 3u);
  undo(applied);
  EXPECT_EQ(prices_of_campaign("Soldes été"), 2u);

  json bad = op;
  // The leading space is enough for a refusal: dates are not trimmed, unlike the campaign label
  // above.
  bad["from"] = " 2024-07-01";
  EXPECT_EQ(refusal("promo_preview", {{"ids", {1}}, {"op", bad}}), "date invalide");
}

TEST_F(CustomersTest, CampaignLabelsAreBoundedAsWhenCreated) {
  const std::string too_long = "étiquette de campagne trop longue (128 caractères au plus)";
  // 128 accented letters take 256 bytes, so accepting them shows that the limit counts characters.
  // No campaign has this label, and that gives an empty list, not a refusal.
  std::string longest;
  for (int i = 0; i < 128; ++i) longest += "é";
  EXPECT_EQ(ok("campaign_prices", {{"label", longest}}), json::array());
  EXPECT_EQ(refusal("campaign_prices", {{"label", longest + "x"}}), too_long);
  EXPECT_EQ(refusal("campaign_delete_preview", {{"label", longest + "x"}}), too_long);
}

TEST_F(CustomersTest, CampaignsAreListedDeletedMovedAndCopied) {
  const json black = ok("campaign_prices", {{"label", "Black Friday & Co"}});
  ASSERT_EQ(black.size(), 1u);
  EXPECT_EQ(black.at(0).at("productId"), 13);
  EXPECT_EQ(black.at(0).at("reference"), "PLAID-MERINOS-XL");
  EXPECT_EQ(black.at(0).at("priceTtc"), "226.80");

  // The plan has one line for each price of the campaign, here on products 1 and 42.
  const json removal = ok("campaign_delete_preview", {{"label", "Soldes été"}});
  EXPECT_EQ(removal.at("lines"), 2);
  EXPECT_EQ(removal.at("label"), "Suppression de la campagne « Soldes été »");
  const json removed = apply(removal);
  EXPECT_EQ(prices_of_campaign("Soldes été"), 0u);
  undo(removed);
  EXPECT_EQ(prices_of_campaign("Soldes été"), 2u);

  EXPECT_EQ(refusal("campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-07-31"}, {"to", "2025-07-01"}}),
            "la date de fin précède la date de début");
  // An empty end date leaves the period open: the label shows it as "…" and the stored end stays
  // empty. The start date is completed with midnight.
  const json moved = ok("campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-08-01"}, {"to", ""}});
  EXPECT_EQ(moved.at("lines"), 2);
  EXPECT_EQ(moved.at("label"), "Campagne « Soldes été » : nouvelles dates 01/08 → …");
  const json moved_applied = apply(moved);
  EXPECT_EQ(period_of(1, "Soldes été"), "2025-08-01 00:00:00|");
  undo(moved_applied);
  EXPECT_EQ(period_of(1, "Soldes été"), "2025-07-01 00:00:00|2025-07-31 23:59:59");

  // A price moved on the shop since the preview is reported, not overwritten.
  const json stale =
      ok("campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-09-01"}, {"to", "2025-09-30"}});
  // Changes product 42 on the shop after the plan was made, so the plan's idea of its start date
  // is out of date.
  shop_data([](ShopData& d) {
    for (auto& [id, price] : d.specific_prices) {
      if (price.product_id == 42) price.from = "2025-07-05 00:00:00";
    }
    return 0;
  });
  const json conflicted = ok("bulk_apply", {{"planId", stale.at("planId")}});
  // The line for product 1 still goes through: a conflict on one price does not stop the rest of
  // the plan.
  EXPECT_EQ(conflicted.at("report").at("ok"), 1);
  ASSERT_EQ(conflicted.at("report").at("problems").size(), 1u);
  EXPECT_EQ(conflicted.at("report").at("problems").at(0).at("status"), "conflict");

  // The start date "x" is not a date, yet the refusal is about the label, so the label is checked
  // first. It is also trimmed before being compared with the existing campaigns.
  EXPECT_EQ(refusal("campaign_duplicate_preview",
                    {{"label", "Black Friday & Co"}, {"newLabel", " Soldes été "}, {"from", "x"}, {"to", ""}}),
            "la campagne « Soldes été » existe déjà");
  EXPECT_EQ(refusal("campaign_duplicate_preview",
                    {{"label", "Black Friday & Co"}, {"newLabel", "   "}, {"from", ""}, {"to", ""}}),
            "donnez une étiquette à la copie (128 caractères au plus)");
  EXPECT_EQ(
      refusal("campaign_duplicate_preview",
              {{"label", "Black Friday & Co"}, {"newLabel", "Bis"}, {"from", "2025-11-28"}, {"to", "2025-12-01"}}),
      "choisissez d'autres dates : PrestaShop refuse deux prix identiques sur la même période");
  // The same day as start and end is a valid period of one day.
  const json copy =
      ok("campaign_duplicate_preview",
         {{"label", "Black Friday & Co"}, {"newLabel", "Cyber lundi"}, {"from", "2025-12-02"}, {"to", "2025-12-02"}});
  EXPECT_EQ(copy.at("label"), "Campagne « Cyber lundi » (copie de « Black Friday & Co ») : 02/12 → 02/12");
  const json copied = apply(copy);
  EXPECT_EQ(prices_of_campaign("Cyber lundi"), 1u);
  undo(copied);
  EXPECT_EQ(prices_of_campaign("Cyber lundi"), 0u);

  // With the capability gone, the refusal must come before the shop is asked for any price, which
  // the cleared log lets the last check prove.
  without_capability("promos.dates");
  shop().clear_request_log();
  EXPECT_EQ(refusal("campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-08-01"}, {"to", ""}}),
            "modifier les dates d'une campagne : mettez à jour le module Vardelle (0.19.0 ou plus)");
  EXPECT_EQ(requests_to("tavo_promos"), 0u);
}

// Two prices of one campaign on one product (one per customer group) are two
// objects of the shop: every plan on the campaign writes, journals and undoes
// each of them, never one in place of both.
TEST_F(CustomersTest, TwoPricesOfOneProductAreEachMovedCopiedAndDeleted) {
  shop_data([](ShopData& d) {
    // Leaves the campaign's own prices alone in the shop, so the expected lists below are
    // complete.
    std::erase_if(d.specific_prices, [](auto& p) { return p.second.campaign != "Soldes été"; });
    // A copy of the price on product 42, given its own id, customer group, reduction and client
    // key. The shop then holds two distinct prices that share product, campaign and period, and a
    // plan keyed by product would lose one of them.
    tavo_fakeshop::SpecificPrice second = d.specific_prices.at(2);
    second.id = 5;
    second.group_id = 3;
    second.reduction = "0.300000";
    second.client_key = "sp5";
    d.specific_prices[5] = second;
    return 0;
  });
  // Both passes work on the same shop data, so each step is undone before the next and the second
  // pass must find the starting state again. The Admin API comes second because opening it
  // replaces the connection in use.
  for (const bool admin_api : {false, true}) {
    SCOPED_TRACE(admin_api ? "Admin API" : "webservice");
    if (admin_api) open_admin_api();
    // Writes each price as "product/group start" and sorts the texts, since an undo may recreate
    // prices under new ids and so in another order.
    const auto periods = [&](const std::string& label) {
      return shop_data([&](ShopData& d) {
        std::vector<std::string> out;
        for (const auto& [id, price] : d.specific_prices) {
          if (price.campaign == label) {
            out.push_back(std::to_string(price.product_id) + "/" + std::to_string(price.group_id) + " " + price.from);
          }
        }
        std::sort(out.begin(), out.end());
        return out;
      });
    };
    const std::vector<std::string> before = {"1/0 2025-07-01 00:00:00", "42/0 2025-07-01 00:00:00",
                                             "42/3 2025-07-01 00:00:00"};
    ASSERT_EQ(periods("Soldes été"), before);

    const json moved = ok("campaign_dates_preview", {{"label", "Soldes été"}, {"from", "2025-08-01"}, {"to", ""}});
    // Three lines for two products: product 42 counts twice, once for each of its prices. The copy
    // and the deletion below must count the same way.
    EXPECT_EQ(moved.at("lines"), 3);
    const json moved_applied = apply(moved);
    EXPECT_EQ(moved_applied.at("report").at("ok"), 3);
    EXPECT_EQ(periods("Soldes été"), (std::vector<std::string>{"1/0 2025-08-01 00:00:00", "42/0 2025-08-01 00:00:00",
                                                               "42/3 2025-08-01 00:00:00"}));
    const json lines = ok("journal_detail", {{"actionId", moved_applied.at("actionId")}, {"kind", "promo_dates"}});
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line.at("status"), "ok") << line.dump();
    EXPECT_EQ(undo(moved_applied).at("report").at("ok"), 3);
    EXPECT_EQ(periods("Soldes été"), before);

    const json copy = ok("campaign_duplicate_preview",
                         {{"label", "Soldes été"}, {"newLabel", "Rentrée"}, {"from", "2025-09-01"}, {"to", ""}});
    EXPECT_EQ(copy.at("lines"), 3);
    const json copied = apply(copy);
    EXPECT_EQ(copied.at("report").at("ok"), 3);
    EXPECT_EQ(periods("Rentrée"), (std::vector<std::string>{"1/0 2025-09-01 00:00:00", "42/0 2025-09-01 00:00:00",
                                                            "42/3 2025-09-01 00:00:00"}));
    EXPECT_EQ(undo(copied).at("report").at("ok"), 3);
    EXPECT_TRUE(periods("Rentrée").empty());

    const json removal = ok("campaign_delete_preview", {{"label", "Soldes été"}});
    EXPECT_EQ(removal.at("lines"), 3);
    const json removed = apply(removal);
    EXPECT_EQ(removed.at("report").at("ok"), 3);
    EXPECT_TRUE(periods("Soldes été").empty());
    EXPECT_EQ(undo(removed).at("report").at("ok"), 3);
    // Group 3 is part of the compared text, so this also shows that the recreated price kept its
    // customer group.
    EXPECT_EQ(periods("Soldes été"), before);
  }
}

TEST_F(CustomersTest, ThePurgeTakesExpiredUnusedCodesAtThePagesLocalTime) {
  const json usage = ok("cart_rules", {{"id", 2}});
  ASSERT_EQ(usage.at("carts").size(), 1u);
  EXPECT_EQ(usage.at("carts").at(0).at("customerId"), 0);
  // A null id asks for the list of all cart rules, where a number asks for the carts that use one
  // rule.
  EXPECT_EQ(ok("cart_rules", {{"id", nullptr}}).at("items").size(), 4u);

  host_->manual_clock().set_unix_seconds(1'750'000'000);
  // The code is still in one cart, which the line reports, but this does not make it a used code,
  // so it is taken.
  const json purge = ok("cart_rules_purge_preview", {{"nowLocal", "2025-06-15 12:00:00"}});
  EXPECT_EQ(purge.at("label"), "Suppression de 1 code promo périmé non utilisé");
  EXPECT_EQ(purge.at("lines"), json::parse(R"([{"id":2,"code":"NOEL2024","name":"Noël « 2024 »",)"
                                           R"("to":"2024-12-26 00:00:00","carts":1}])"));
  struct Case {
    const char* now;
    std::size_t lines;
  };
  // A code whose end equals the given time is still valid; one second later it has expired. An
  // empty time takes nothing, although the host clock is already in 2025: the comparison rests on
  // the page's time, with no fallback to the clock.
  for (const Case& c : {Case{"2024-12-26 00:00:00", 0}, Case{"2024-12-26 00:00:01", 1}, Case{"", 0}}) {
    EXPECT_EQ(ok("cart_rules_purge_preview", {{"nowLocal", c.now}}).at("lines").size(), c.lines) << c.now;
  }
  host_->manual_clock().set_unix_seconds(1'750'000'123);
  // The plan id follows the host clock, not the page's time, and a plan without lines gets one
  // too.
  EXPECT_EQ(ok("cart_rules_purge_preview", {{"nowLocal", ""}}).at("planId"), 1'750'000'123ULL ^ 49374ULL);

  // A new preview is made because the ones in between took other times; the plan applied must be
  // the one that holds the code.
  const json applied = apply(ok("cart_rules_purge_preview", {{"nowLocal", "2025-06-15 12:00:00"}}));
  EXPECT_EQ(shop_data([](ShopData& d) { return d.cart_rules.count(2); }), 0u);
  EXPECT_EQ(refusal("undo_preview", {{"actionId", applied.at("actionId")}}),
            "une suppression de codes promo ne s'annule pas : recréez les codes depuis l'export si besoin");
}

}  // namespace
}  // namespace tavo_app_lib::testing
