// The read operations against the fake shop: the resource each one asks
// for, what it returns, and the second decoding steps with their own texts.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "shop_fixture.hpp"

namespace tavo_conn_webservice {
namespace {

namespace tc = tavo_connector;
using tavo_core::AppError;
using testing::connect;
using testing::start_shop;
using testing::target;

// Each operation once, on a direct-road shop, with the request it must send.
TEST(WebserviceReads, EachOperationAsksForItsResource) {
  auto shop = start_shop("8.1.2");
  auto connector = connect(*shop);
  // The repeated 12 and the unsorted order are deliberate: the expected target ids=12,7,12 shows
  // that ids are sent as given, neither sorted nor made unique.
  const std::vector<std::uint64_t> ids = {12, 7, 12};
  const std::vector<std::uint64_t> none;
  const std::vector<std::string> fields = {"upc", "mpn"};
  // The operations return different result types, so each call is wrapped in a function that
  // reports only its error; that lets them share one table.
  struct Case {
    const char* expected_target;
    std::function<std::optional<AppError>()> call;
  };
  // Reduces a result to nullopt on success or to a copy of its error. It is generic because the
  // value type differs from one operation to the next, and the value itself is dropped: only the
  // request matters here.
  auto outcome = [](const auto& result) -> std::optional<AppError> {
    if (result) return std::nullopt;
    return result.error();
  };
  // The lambdas capture by reference, so connector, ids, none and fields must stay alive until the
  // loop below has run them. An empty id list still sends a request, with nothing after "ids=".
  const Case cases[] = {
      {"/api/tavo_meta?output_format=JSON", [&] { return outcome(connector->meta()); }},
      {"/api/tavo_products?after_id=0&limit=500", [&] { return outcome(connector->products_page(0, 500)); }},
      {"/api/tavo_products?ids=12,7,12", [&] { return outcome(connector->products_by_ids(ids)); }},
      {"/api/tavo_products?ids=", [&] { return outcome(connector->products_by_ids(none)); }},
      {"/api/tavo_categories", [&] { return outcome(connector->categories()); }},
      {"/api/tavo_promos", [&] { return outcome(connector->promos(tc::PromoQuery::all())); }},
      {"/api/tavo_promos?ids=3,4", [&] { return outcome(connector->promos(tc::PromoQuery::ids({3, 4}))); }},
      {"/api/tavo_promos?campaign=Soldes%20%C3%A9t%C3%A9",
       [&] { return outcome(connector->promos(tc::PromoQuery::by_campaign("Soldes été"))); }},
      {"/api/tavo_combinations?products=3,4",
       [&] { return outcome(connector->combinations(std::vector<std::uint64_t>{3, 4})); }},
      {"/api/tavo_orders?after_id=5&limit=200&days=30", [&] { return outcome(connector->orders_page(5, 200, 30)); }},
      {"/api/tavo_orders?ids=5,9", [&] { return outcome(connector->orders_by_ids(std::vector<std::uint64_t>{5, 9})); }},
      {"/api/tavo_order_lines?ids=1,2",
       [&] { return outcome(connector->order_lines(std::vector<std::uint64_t>{1, 2})); }},
      {"/api/tavo_order_pdf?ids=1,2&type=invoice&split=1&from=2025-01-01&to=2025-01-31",
       [&] {
         // The fields are given by position: the ids, the type, the period, then the flag that
         // becomes split=1. The query puts split before the dates, so its order is not that of the
         // struct.
         return outcome(connector->order_pdf(
             tc::PdfQuery{{1, 2}, "invoice", tc::PdfQuery::Period{"2025-01-01", "2025-01-31"}, true}));
       }},
      {"/api/tavo_order?id=1", [&] { return outcome(connector->order_detail(1)); }},
      {"/api/tavo_accounting?from=2025-01-01&to=2025-01-31",
       [&] { return outcome(connector->accounting("2025-01-01", "2025-01-31")); }},
      {"/api/tavo_customer?id=1", [&] { return outcome(connector->customer_detail(1)); }},
      {"/api/tavo_cart_rules?id=0", [&] { return outcome(connector->cart_rules(std::nullopt)); }},
      {"/api/tavo_cart_rules?id=15", [&] { return outcome(connector->cart_rules(15)); }},
      {"/api/tavo_customers?after_id=0&limit=100", [&] { return outcome(connector->customers_page(0, 100)); }},
      {"/api/tavo_customers?ids=1,2",
       [&] { return outcome(connector->customers_by_ids(std::vector<std::uint64_t>{1, 2})); }},
      {"/api/tavo_customers?product=1&attribute=0&from=2024-01-01&to=2026-12-31&valid=1",
       [&] {
         // The caller supplies this query ready made, and it appears unchanged after the "?".
         return outcome(connector->customers_by_product("product=1&attribute=0&from=2024-01-01&to=2026-12-31&valid=1"));
       }},
      {"/api/tavo_texts?ids=1,2", [&] { return outcome(connector->texts(std::vector<std::uint64_t>{1, 2})); }},
      {"/api/tavo_customers?groups=1", [&] { return outcome(connector->customer_groups()); }},
      {"/api/tavo_products?ids=1,2&fields=upc,mpn",
       [&] { return outcome(connector->product_fields(std::vector<std::uint64_t>{1, 2}, fields)); }},
      {"/api/tavo_manufacturers", [&] { return outcome(connector->manufacturers()); }},
      {"/api/tavo_texts?category=4", [&] { return outcome(connector->category_texts(4)); }},
      {"/api/tavo_changes?cursor=0&limit=1000", [&] { return outcome(connector->changes(0, 1000)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_target);
    // The call has to come before the log is read. The last entry is compared rather than the
    // whole log because the first operation also makes the connector read the index, which leaves
    // an entry of its own.
    auto error = c.call();
    EXPECT_FALSE(error.has_value()) << error->display();
    EXPECT_EQ(target(shop->request_log().back()), c.expected_target);
  }
}

TEST(WebserviceReads, ResultsCarryTheShopsRecords) {
  auto shop = start_shop("1.6.1.24");  // through the front controller
  auto connector = connect(*shop);

  // One known id and one unknown: the page still succeeds with a single item, and 999999 is
  // reported in missing_ids instead of failing the whole read.
  auto page = connector->products_by_ids(std::vector<std::uint64_t>{8, 999999});
  ASSERT_TRUE(page.has_value()) << page.error().display();
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].name, "Tablier de cuisine Dupont & Fils");
  EXPECT_EQ(page->missing_ids, (std::vector<std::uint64_t>{999999}));

  auto manufacturers = connector->manufacturers();
  ASSERT_TRUE(manufacturers.has_value());
  EXPECT_EQ(manufacturers->front(), (tc::NamedRef{1, "Dupont & Fils"}));

  auto categories = connector->categories();
  ASSERT_TRUE(categories.has_value());
  EXPECT_FALSE(categories->empty());

  auto groups = connector->customer_groups();
  ASSERT_TRUE(groups.has_value()) << groups.error().display();
  EXPECT_FALSE(groups->empty());

  auto orders = connector->orders_by_ids(std::vector<std::uint64_t>{1});
  ASSERT_TRUE(orders.has_value()) << orders.error().display();
  ASSERT_EQ(orders->size(), 1u);
  EXPECT_EQ(orders->front().id, 1u);

  auto customers = connector->customers_by_ids(std::vector<std::uint64_t>{1});
  ASSERT_TRUE(customers.has_value()) << customers.error().display();
  ASSERT_EQ(customers->size(), 1u);
  EXPECT_EQ(customers->front().company, "Dupont & Fils");

  // On this road the resource is itself a query parameter, so the ids follow it with "&" where the
  // direct road has "?".
  EXPECT_EQ(target(shop->request_log().back()),
            "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_customers&ids=1");
}

// Answers the fake's module would never give, put in its mouth by a fault.
struct Scripted {
  // The shop must stay declared before the connector: the connector's initializer dereferences it,
  // and destruction in reverse order ends the connector first.
  std::unique_ptr<tavo_fakeshop::FakeShop> shop = start_shop("8.1.2");
  std::unique_ptr<WebserviceConnector> connector = connect(*shop);

  // Drops the earlier faults first, so a new answer replaces the previous one instead of standing
  // beside it. One answer can serve several calls, which the customer pages test relies on.
  void answer(const std::string& resource, std::string body, int status = 200) {
    shop->clear_faults();
    shop->add_fault({.route = resource, .status = status, .body = std::move(body)});
  }
};

// Takes a pointer so that an unexpected success, passed as null, is reported as a failure.
// ASSERT_NE returns from this helper only: it keeps the lines below from dereferencing null, but
// the calling test goes on.
void expect_server_prefix(const AppError* error, const std::string& prefix) {
  ASSERT_NE(error, nullptr) << "expected a failure";
  EXPECT_EQ(error->kind(), AppError::Kind::Server) << error->display();
  EXPECT_TRUE(error->text().starts_with(prefix)) << error->text();
  EXPECT_GT(error->text().size(), prefix.size()) << "the reader's text is missing";
}

// Points into the result it is given. With a temporary, as in the calls below, the pointer holds
// only until the end of the full expression, so pass it straight on and do not store it.
template <class T>
const AppError* failure(const ShopResult<T>& result) {
  return result ? nullptr : &result.error();
}

TEST(WebserviceReads, ListOperationsReturnTheirItems) {
  Scripted s;
  // An empty list is a valid answer and gives an empty result; an object without "items", as in
  // the next answer, is a decoding error.
  s.answer("tavo_categories", R"({"items":[]})");
  auto empty_categories = s.connector->categories();
  ASSERT_TRUE(empty_categories.has_value());
  EXPECT_TRUE(empty_categories->empty());
  s.answer("tavo_categories", R"({})");
  expect_server_prefix(failure(s.connector->categories()), "tavo_categories illisible : ");

  // The outer array stands for the object and its first element for the items, so this gives one
  // entry with id 4. The bare [] that follows has no first element and is refused.
  s.answer("tavo_manufacturers", R"([[{"id":4,"name":"Acme"}]])");  // the array form
  auto listed = s.connector->manufacturers();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  EXPECT_EQ(*listed, (std::vector<tc::NamedRef>{{4, "Acme"}}));
  s.answer("tavo_manufacturers", R"([])");
  expect_server_prefix(failure(s.connector->manufacturers()), "tavo_manufacturers illisible : ");
  s.answer("tavo_manufacturers", R"({"items":[]})");
  ASSERT_TRUE(s.connector->manufacturers().has_value());
  // A repeated key is an error on this path. The customer pages test shows the opposite for a
  // value that is first read untyped: there the last one wins.
  s.answer("tavo_manufacturers", R"({"items":[],"items":[]})");  // read straight from text
  expect_server_prefix(failure(s.connector->manufacturers()), "tavo_manufacturers illisible : ");
}

TEST(WebserviceReads, UntypedAnswersComeBackAsTheyCame) {
  Scripted s;
  // An array, a number, null and a nested object all pass, so these two operations check only that
  // the body is JSON and nothing about its shape.
  for (const char* body : {"[1,2]", "42", "null", R"({"a":{"b":[true]}})"}) {
    s.answer("tavo_order", body);
    auto detail = s.connector->order_detail(3);
    ASSERT_TRUE(detail.has_value()) << body;
    // The first star takes the value out of the result, the second reaches the JSON that value
    // holds.
    EXPECT_EQ(**detail, nlohmann::json::parse(body));
    s.answer("tavo_texts", body);
    auto texts = s.connector->category_texts(3);
    ASSERT_TRUE(texts.has_value()) << body;
    EXPECT_EQ(**texts, nlohmann::json::parse(body));
  }
  // An empty body with status 200 is not JSON, so it is a decoding error and is not taken for
  // null.
  s.answer("tavo_order", "");
  expect_server_prefix(failure(s.connector->order_detail(3)), "tavo_order illisible : ");
  // The status is judged before the body: the same empty body now gives the permission error
  // instead of a decoding one.
  s.answer("tavo_texts", "", 401);
  auto refused = s.connector->category_texts(3);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), AppError::auth("permission GET sur tavo_texts manquante pour cette clé"));
  // The message keeps the resource's path but leaves out the cursor and limit that were sent.
  s.answer("tavo_changes", "", 404);
  auto missing = s.connector->changes(10, 100);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), AppError::server("HTTP 404 sur /api/tavo_changes"));
}

TEST(WebserviceReads, ExtraFieldsComeFromTheMemberExtra) {
  Scripted s;
  const std::vector<std::uint64_t> ids = {1};
  const std::vector<std::string> fields = {"upc"};
  // Each body is valid JSON, so the first step passes. The second fails because "extra" is absent,
  // because the top value is not an object, or because "extra" holds null or a number.
  for (const char* body : {R"({"items":[]})", "null", "[]", R"({"extra":null})", R"({"extra":5})"}) {
    SCOPED_TRACE(body);
    s.answer("tavo_products", body);
    expect_server_prefix(failure(s.connector->product_fields(ids, fields)), "champs produit : ");
  }
  // This text already fails as JSON, so the prefix names the resource. The two prefixes tell which
  // of the two steps refused the answer.
  s.answer("tavo_products", "pas du JSON");
  expect_server_prefix(failure(s.connector->product_fields(ids, fields)), "tavo_products illisible : ");
}

TEST(WebserviceReads, CustomerPagesAreDecodedFromAnUntypedValue) {
  Scripted s;
  // The object has no "items", so it parses but is not a page. Both the page read and the read by
  // ids must report it under the same prefix.
  s.answer("tavo_customers", R"({"nextAfterId":3})");
  expect_server_prefix(failure(s.connector->customers_page(0, 10)), "clients : ");
  expect_server_prefix(failure(s.connector->customers_by_ids(std::vector<std::uint64_t>{1})), "clients : ");
  s.answer("tavo_customers", "<html>");
  expect_server_prefix(failure(s.connector->customers_page(0, 10)), "tavo_customers illisible : ");

  // Through the untyped value, a repeated key keeps its last value.
  s.answer("tavo_customers", R"({"items":[],"hasMore":true,"hasMore":false})");
  // Taking the first hasMore would give true here, so the false below proves that the last one
  // counts.
  auto page = s.connector->customers_page(0, 10);
  ASSERT_TRUE(page.has_value()) << page.error().display();
  EXPECT_FALSE(page->has_more);
}

TEST(WebserviceReads, CustomerGroupsComeFromTheMemberGroups) {
  Scripted s;
  // The last two bodies do have "groups", but one holds an object instead of a list and the other
  // a group with nothing but an id. Errors inside the list thus get the same prefix as an absent
  // member.
  for (const char* body : {R"({"items":[]})", "null", "[]", R"({"groups":{}})", R"({"groups":[{"id":1}]})"}) {
    SCOPED_TRACE(body);
    s.answer("tavo_customers", body);
    expect_server_prefix(failure(s.connector->customer_groups()), "groupes : ");
  }
  // An unknown member beside "groups" is ignored, and an empty list is a valid answer.
  s.answer("tavo_customers", R"({"groups":[],"other":1})");
  auto groups = s.connector->customer_groups();
  ASSERT_TRUE(groups.has_value());
  EXPECT_TRUE(groups->empty());
  // Groups are read through tavo_customers, so the refusal names that resource and not the groups.
  s.answer("tavo_customers", "", 401);
  auto refused = s.connector->customer_groups();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), AppError::auth("permission GET sur tavo_customers manquante pour cette clé"));
}

}  // namespace
}  // namespace tavo_conn_webservice
