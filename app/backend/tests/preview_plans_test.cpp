// The plans the previews leave for "bulk_apply", through the dispatcher
// against the demo shop: two previews of one second never share a plan id
// (a dialog left open on the first must not apply the second), and a
// selection that names an object twice plans and counts it once.

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "shop_commands.hpp"
#include "tavo_base/base64.hpp"

namespace tavo_app_lib::testing {
namespace {

using nlohmann::json;
using tavo_fakeshop::ShopData;

// One preview as the test sends it: `command` and `args` go to the dispatcher as they stand, and a
// `file` that is not empty is opened first.
struct Call {
  std::string command;
  json args;
  // A file "import_open" reads before the preview, when it needs one.
  std::string file;
};

// One parameter of the suite below. The two calls run in this order within one second, then only
// the newer plan is applied. `check` may be null, which leaves just the assertions shared by all
// cases. `name` ends up in the test's name, so it must be unique and hold letters, digits or
// underscores only.
struct TwoPreviews {
  const char* name;
  Call older;
  Call newer;
  // After the newer plan is applied: what it changed, and that the older
  // one changed nothing.
  std::function<void(ShopData&)> check;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const TwoPreviews& c, std::ostream* out) { *out << c.name; }

// The templates are a list of pairs. Both levels need json::array: nlohmann reads a braced list
// whose elements are pairs starting with a string as an object, so plain braces would give
// {"name": ...} here.
json text_template(const std::string& name) {
  return {{"mode", "template"},
          {"fields", {"name"}},
          {"langs", {1}},
          {"templates", json::array({json::array({"name", name})})}};
}

// A new name and reduction, the group's flags as they are.
json group_update(std::uint64_t id, const std::string& name, bool tax_included) {
  // `taxIncluded` comes from the caller because groups 4 and 5 differ in it, while `showPrices` is
  // fixed at true. A group that hides its prices would need another parameter to keep its flags.
  return {{"edit",
           {{"kind", "update"},
            {"id", id},
            {"name", name},
            {"reduction", "1"},
            {"taxIncluded", tax_included},
            {"showPrices", true}}}};
}

// Looks through every category and not just the one renamed, so a name that landed on the wrong
// category is caught too.
bool has_category_named(ShopData& d, const std::string& name) {
  return std::ranges::any_of(d.categories, [&](const auto& entry) { return d.category_name(entry.first) == name; });
}

// The two previews of a pair plan as many changes, so that the ids' formula
// alone gives both one id.
const TwoPreviews kTwoPreviews[] = {
    {"OrderState",
     {"orders_state_preview", {{"ids", {4}}, {"stateId", 3}, {"email", false}, {"skipShipped", true}}, ""},
     {"orders_state_preview", {{"ids", {6}}, {"stateId", 3}, {"email", false}, {"skipShipped", true}}, ""},
     [](ShopData& d) {
       // Both plans ask for state 3, so order 4 still being in state 1 shows that the refused plan
       // did not slip in with the newer one.
       EXPECT_EQ(d.orders.at(6).state_id, 3u);
       EXPECT_EQ(d.orders.at(4).state_id, 1u);
     }},
    {"OrderTrackingPaste",
     {"orders_tracking_preview",
      {{"text", "4;AAA111"}, {"shipState", nullptr}, {"email", false}, {"overwrite", false}},
      ""},
     {"orders_tracking_preview",
      {{"text", "5;BBB222"}, {"shipState", nullptr}, {"email", false}, {"overwrite", false}},
      ""},
     [](ShopData& d) {
       // The pasted line "5;BBB222" reads as order id, then tracking number.
       EXPECT_EQ(d.orders.at(5).tracking, "BBB222");
       EXPECT_EQ(d.orders.at(4).tracking, "");
     }},
    {"OrderTrackingOfOneOrder",
     {"order_tracking_plan", {{"id", 4}, {"tracking", "AAA111"}}, ""},
     {"order_tracking_plan", {{"id", 5}, {"tracking", "BBB222"}}, ""},
     [](ShopData& d) {
       EXPECT_EQ(d.orders.at(5).tracking, "BBB222");
       EXPECT_EQ(d.orders.at(4).tracking, "");
     }},
    {"CustomerGroups",
     {"customers_groups_preview", {{"ids", {1}}, {"add", {5}}, {"remove", json::array()}}, ""},
     {"customers_groups_preview", {{"ids", {2}}, {"add", {5}}, {"remove", json::array()}}, ""},
     [](ShopData& d) {
       // `find` answers `end()` for a missing value: NE means customer 2 joined group 5, EQ means
       // customer 1 did not.
       EXPECT_NE(std::ranges::find(d.customers.at(2).group_ids, 5u), d.customers.at(2).group_ids.end());
       EXPECT_EQ(std::ranges::find(d.customers.at(1).group_ids, 5u), d.customers.at(1).group_ids.end());
     }},
    {"Newsletter",
     {"customers_newsletter_preview", {{"ids", {1}}, {"on", true}}, ""},
     {"customers_newsletter_preview", {{"ids", {3}}, {"on", true}}, ""},
     [](ShopData& d) {
       EXPECT_TRUE(d.customers.at(3).newsletter);
       EXPECT_FALSE(d.customers.at(1).newsletter);
     }},
    {"GroupEdit",
     {"group_edit_preview", group_update(4, "Pros", false), ""},
     {"group_edit_preview", group_update(5, "Premium", true), ""},
     [](ShopData& d) {
       EXPECT_EQ(d.groups.at(5).name, "Premium");
       EXPECT_EQ(d.groups.at(4).name, "Professionnels");
     }},
    {"CategoryAssignment",
     {"category_preview",
      {{"ids", {2}}, {"op", {{"mode", "add"}, {"categories", {9}}, {"defaultCategory", nullptr}}}},
      ""},
     {"category_preview",
      {{"ids", {1}}, {"op", {{"mode", "add"}, {"categories", {9}}, {"defaultCategory", nullptr}}}},
      ""},
     [](ShopData& d) {
       EXPECT_NE(std::ranges::find(d.products.at(1).category_ids, 9u), d.products.at(1).category_ids.end());
       EXPECT_EQ(std::ranges::find(d.products.at(2).category_ids, 9u), d.products.at(2).category_ids.end());
     }},
    {"CategoryEdit",
     {"category_edit_preview", {{"edit", {{"kind", "rename"}, {"id", 9}, {"name", "Ancien nom"}}}}, ""},
     {"category_edit_preview", {{"edit", {{"kind", "rename"}, {"id", 3}, {"name", "Intérieur"}}}}, ""},
     [](ShopData& d) {
       EXPECT_EQ(d.category_name(3), "Intérieur");
       EXPECT_FALSE(has_category_named(d, "Ancien nom"));
     }},
    {"Texts",
     {"texts_preview", {{"ids", {1}}, {"op", text_template("Ancien texte")}}, ""},
     {"texts_preview", {{"ids", {2}}, {"op", text_template("Nouveau texte")}}, ""},
     [](ShopData& d) {
       // The untouched product is compared with the older template's text, so the check does not
       // depend on its name in the demo data.
       EXPECT_EQ(d.product_name(d.products.at(2)), "Nouveau texte");
       EXPECT_NE(d.product_name(d.products.at(1)), "Ancien texte");
     }},
    {"Duplication",
     {"products_duplicate_preview",
      {{"ids", {1}}, {"nameSuffix", " (ancienne)"}, {"referenceSuffix", "-A"}, {"images", false}},
      ""},
     {"products_duplicate_preview",
      {{"ids", {2}}, {"nameSuffix", " (nouvelle)"}, {"referenceSuffix", "-N"}, {"images", false}},
      ""},
     [](ShopData& d) {
       int older = 0;
       int newer = 0;
       // The copies get ids the test does not know, so they are found by the suffix of their name.
       // Exactly one also rules out a plan that was carried out twice.
       for (const auto& [id, product] : d.products) {
         older += d.product_name(product).ends_with(" (ancienne)") ? 1 : 0;
         newer += d.product_name(product).ends_with(" (nouvelle)") ? 1 : 0;
       }
       EXPECT_EQ(older, 0);
       EXPECT_EQ(newer, 1);
     }},
    {"ImageCopy",
     {"products_copy_images_preview", {{"ids", {3}}, {"source", 1}}, ""},
     {"products_copy_images_preview", {{"ids", {5}}, {"source", 1}}, ""},
     nullptr},
    {"CustomerImport",
     {"customer_import_preview",
      {{"mapping", {"email", "newsletter"}}},
      "E-mail;Newsletter\njean.dupont@example.fr;oui\n"},
     {"customer_import_preview",
      {{"mapping", {"email", "newsletter"}}},
      "E-mail;Newsletter\nf.muller@example.ch;oui\n"},
     [](ShopData& d) {
       // The addresses in the two files belong to customers 1 and 3, the ones the Newsletter case
       // selects by id.
       EXPECT_TRUE(d.customers.at(3).newsletter);
       EXPECT_FALSE(d.customers.at(1).newsletter);
     }},
    // Plans of different kinds may share the ids' formula too.
    {"NewsletterThenDuplication",
     {"customers_newsletter_preview", {{"ids", {1}}, {"on", true}}, ""},
     {"products_duplicate_preview",
      {{"ids", {2}}, {"nameSuffix", " (nouvelle)"}, {"referenceSuffix", "-N"}, {"images", false}},
      ""},
     [](ShopData& d) { EXPECT_FALSE(d.customers.at(1).newsletter); }},
};

// Helpers shared by the parameterised suite and the plain test below.
class PreviewPlansTest : public DemoShopTest {
 protected:
  // The preview's plan id ("order_tracking_plan" answers the bare id).
  std::uint64_t preview(const Call& call) {
    // The preview's arguments carry only the column mapping, so the rows must have been opened
    // beforehand. The content travels as base64 text.
    if (!call.file.empty()) {
      ok("import_open", {{"name", "clients.csv"}, {"data", tavo_base::base64::encode(call.file)}});
    }
    const json answer = ok(call.command, call.args);
    // `at` throws when "planId" is missing, so an answer of another shape fails the test here and
    // never passes as an id.
    return answer.is_number() ? answer.get<std::uint64_t>() : answer.at("planId").get<std::uint64_t>();
  }
  template <class F>
  auto shop_data(F f) {
    // Both return types are plain `auto`, so a result is copied out and no reference into the
    // shop's data leaves the callback.
    return shop().store().with([&](ShopData& d) { return f(d); });
  }
};

// Adds nothing but the parameter, which lets the TEST_F below use the same helpers without one.
class TwoPreviewsInOneSecond : public PreviewPlansTest, public ::testing::WithParamInterface<TwoPreviews> {};

TEST_P(TwoPreviewsInOneSecond, GetTwoIdsAndTheOlderIsRefused) {
  const TwoPreviews& c = GetParam();
  // The manual clock stays on this second, so the time gives both previews the same contribution
  // to their ids.
  host_->manual_clock().set_unix_seconds(1'750'000'000);
  const std::uint64_t older = preview(c.older);
  const std::uint64_t newer = preview(c.newer);
  EXPECT_NE(older, newer);
  // The older id is tried while the newer plan is still waiting. The refusal therefore comes from
  // the id and not from an empty slot, and the next call shows that the failed attempt did not use
  // up the newer plan.
  EXPECT_EQ(refusal("bulk_apply", {{"planId", older}}), "aperçu périmé : relancez l'aperçu");
  const json applied = ok("bulk_apply", {{"planId", newer}});
  EXPECT_GE(applied.at("report").at("ok"), 1) << applied;
  EXPECT_EQ(applied.at("report").at("problems"), json::array()) << applied;
  // Calling an empty std::function would throw, and the ImageCopy case has none.
  if (c.check) shop_data(c.check);
}

TEST_F(PreviewPlansTest, AnIdGivenTwiceIsPlannedAndCountedOnce) {
  struct Case {
    const char* command;
    json args;
    json expected;  // members of the answer
  };
  // Counts are of distinct objects: {1, 1, 2, 2} is two customers, one to subscribe and one
  // already subscribed, hence changed 1 and unchanged 1. {1, 2, 1} gives two customers and two
  // additions.
  const Case cases[] = {
      {"orders_state_preview",
       {{"ids", {5, 5, 5}}, {"stateId", 2}, {"email", true}, {"skipShipped", true}},
       {{"label", "Statut « Paiement accepté » : 1 commande"}, {"changed", 1}, {"emails", 1}}},
      {"customers_groups_preview",
       {{"ids", {1, 2, 1}}, {"add", {5}}, {"remove", json::array()}},
       {{"label", "Groupes clients : 2 clients (2 ajouts, 0 retrait)"}, {"changed", 2}, {"unchanged", 0}, {"adds", 2}}},
      {"customers_newsletter_preview",
       {{"ids", {1, 1, 2, 2}}, {"on", true}},
       {{"label", "Newsletter activée : 1 client"}, {"changed", 1}, {"unchanged", 1}}},
  };
  for (const Case& c : cases) {
    const json answer = ok(c.command, c.args);
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(answer.at(key), value) << c.command << " " << key;
    // Not every preview answers lines. A new case whose answer has them must change exactly one
    // object, or this count has to come from the case.
    if (answer.contains("lines")) {
      EXPECT_EQ(answer.at("lines").size(), 1u) << c.command;
    }
    // Drops what the preview itself requested, so the rows counted below come from "bulk_apply"
    // alone.
    shop().clear_request_log();
    const json applied = ok("bulk_apply", {{"planId", answer.at("planId")}});
    EXPECT_EQ(applied.at("report").at("ok"), c.expected.at("changed")) << c.command << " " << applied;
    std::size_t rows = 0;
    for (const auto& request : shop().request_log()) {
      // The body is parsed only for bulk requests, and the rows are summed in case the plan is
      // sent in several batches.
      if (request.path.find("bulk") != std::string::npos) rows += json::parse(request.body).at("rows").size();
    }
    // The report could count an object once and still have sent it twice, so the rows that reached
    // the shop are compared as well.
    EXPECT_EQ(rows, c.expected.at("changed").get<std::size_t>()) << c.command;
  }
}

// The generator replaces the numeric index with the case name, as in
// EveryKind/TwoPreviewsInOneSecond.GetTwoIdsAndTheOlderIsRefused/Newsletter.
INSTANTIATE_TEST_SUITE_P(EveryKind, TwoPreviewsInOneSecond, ::testing::ValuesIn(kTwoPreviews),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo_app_lib::testing
