// Module reads and the bulk write against the fake shop: the paths sent,
// the answers decoded and unwrapped, and every status mapped.

#include <nlohmann/json.hpp>

#include <functional>

#include "ps9_test_support.hpp"
#include "tavo_connector/meta.hpp"

namespace tavo_conn_ps9::testing {
namespace {

using tavo_core::AppError;
namespace tc = tavo_connector;

// What an operation reports about its answer: nothing when the result
// passed its checks, else why not.
using Probe = std::function<std::string(Ps9Connector&)>;

// Callers spell out T because a lambda does not match std::function during template deduction. A
// failure returns its debug text, so the assertion prints the cause. With no check given, any
// successful result passes.
template <class T>
std::string outcome(const ShopResult<T>& result, const std::function<bool(const T&)>& check = nullptr) {
  if (!result) return result.error().debug();
  if (check && !check(*result)) return "unexpected content";
  return {};
}

// Path and query are held apart because the request log records them apart. PrintTo makes
// GoogleTest print the name instead of the raw bytes of the struct.
struct ReadCase {
  const char* name;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
  Probe probe;
  std::string path;
  std::string query;
};

class ReadTest : public Ps9ShopTest, public ::testing::WithParamInterface<ReadCase> {};

// The last request in the log is the read itself, since the token has to be obtained before it.
// The query is compared as raw text, so the order of its parameters and the unescaped commas are
// part of what is tested. Only the start of the Authorization header is fixed, as the token
// differs from run to run.
TEST_P(ReadTest, SendsItsPathAndDecodesTheAnswer) {
  const auto& c = GetParam();
  auto connector = connect();
  EXPECT_EQ(c.probe(*connector), "");
  auto log = shop().request_log();
  ASSERT_FALSE(log.empty());
  const auto& sent = log.back();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, c.path);
  EXPECT_EQ(sent.query, c.query);
  EXPECT_EQ(header(sent, "Authorization").rfind("Bearer ", 0), 0u);
}

// Two ids show how a list is joined. The empty list shows that the parameter is still sent, as
// "ids=", and that the request is not skipped.
const std::vector<std::uint64_t> kTwoIds = {1, 2};
const std::vector<std::uint64_t> kNoIds = {};

// Each case name becomes part of a test name through the last lambda, so it must be unique and
// made of letters and digits. Cases without a check only prove that the answer decodes into its
// type.
INSTANTIATE_TEST_SUITE_P(
    Operations, ReadTest,
    ::testing::Values(
        ReadCase{"Meta",
                 [](Ps9Connector& c) {
                   return outcome<tc::ShopMeta>(c.meta(), [](const auto& m) { return m.api_version == 1; });
                 },
                 "/admin-api/tavo/meta", ""},
        ReadCase{"ProductsPage",
                 [](Ps9Connector& c) {
                   // Requires exactly as many items as the limit asks for, so the fake shop must
                   // hold at least three products.
                   return outcome<tc::ProductPage>(c.products_page(0, 3),
                                                   [](const auto& p) { return p.items.size() == 3; });
                 },
                 "/admin-api/tavo/products", "afterId=0&limit=3"},
        ReadCase{"ProductsByNoIds", [](Ps9Connector& c) { return outcome<tc::ProductPage>(c.products_by_ids(kNoIds)); },
                 "/admin-api/tavo/products", "ids="},
        ReadCase{"ProductsByIds", [](Ps9Connector& c) { return outcome<tc::ProductPage>(c.products_by_ids(kTwoIds)); },
                 "/admin-api/tavo/products", "ids=1,2"},
        ReadCase{"Categories",
                 [](Ps9Connector& c) {
                   return outcome<std::vector<tc::CategoryRow>>(c.categories(),
                                                                [](const auto& v) { return !v.empty(); });
                 },
                 "/admin-api/tavo/categories", ""},
        ReadCase{"AllPromos", [](Ps9Connector& c) { return outcome<tc::Promos>(c.promos(tc::PromoQuery::all())); },
                 "/admin-api/tavo/promos", ""},
        ReadCase{"PromosOfProducts",
                 [](Ps9Connector& c) { return outcome<tc::Promos>(c.promos(tc::PromoQuery::ids({3, 4}))); },
                 "/admin-api/tavo/promos", "ids=3,4"},
        ReadCase{"Combinations", [](Ps9Connector& c) { return outcome<tc::Combinations>(c.combinations(kTwoIds)); },
                 "/admin-api/tavo/combinations", "products=1,2"},
        ReadCase{"OrdersPage",
                 [](Ps9Connector& c) {
                   // The three arguments differ, so a swap between them would show in the query.
                   // The check looks at the order states and leaves open whether any order comes
                   // after id 7.
                   return outcome<tc::OrdersPage>(c.orders_page(7, 20, 365),
                                                  [](const auto& p) { return !p.states.empty(); });
                 },
                 "/admin-api/tavo/orders", "afterId=7&limit=20&days=365"},
        ReadCase{"OrdersByIds",
                 [](Ps9Connector& c) { return outcome<std::vector<tc::OrderRow>>(c.orders_by_ids(kTwoIds)); },
                 "/admin-api/tavo/orders", "ids=1,2"},
        ReadCase{"OrderLinesOfNoOrder",
                 [](Ps9Connector& c) { return outcome<std::vector<tc::OrderLine>>(c.order_lines(kNoIds)); },
                 "/admin-api/tavo/order-lines", "ids="},
        ReadCase{"OrderPdf",
                 [](Ps9Connector& c) {
                   // The flag stands last in the struct but is written as split=1 ahead of the
                   // period, whose two dates become from and to.
                   tc::PdfQuery q{{1}, "invoice", tc::PdfQuery::Period{"2025-01-01", "2025-01-31"}, true};
                   return outcome<tc::OrderPdf>(c.order_pdf(q));
                 },
                 "/admin-api/tavo/order-pdf", "ids=1&type=invoice&split=1&from=2025-01-01&to=2025-01-31"},
        ReadCase{"OrderDetail",
                 [](Ps9Connector& c) {
                   // The arrow reaches the JSON value held inside the JsonValue. An empty answer
                   // would come back as null and fail this check.
                   return outcome<tc::JsonValue>(c.order_detail(1), [](const auto& v) { return v->is_object(); });
                 },
                 "/admin-api/tavo/order", "id=1"},
        ReadCase{"Accounting",
                 [](Ps9Connector& c) {
                   // The check needs at least one invoice, so the fake shop's data has to contain
                   // one in January 2025.
                   return outcome<tc::PeriodData>(c.accounting("2025-01-01", "2025-01-31"),
                                                  [](const auto& p) { return !p.invoices.empty(); });
                 },
                 "/admin-api/tavo/accounting", "from=2025-01-01&to=2025-01-31"},
        ReadCase{"CustomerDetail", [](Ps9Connector& c) { return outcome<tc::JsonValue>(c.customer_detail(1)); },
                 "/admin-api/tavo/customer", "id=1"},
        ReadCase{"CartRulesWithoutId",
                 [](Ps9Connector& c) { return outcome<tc::JsonValue>(c.cart_rules(std::nullopt)); },
                 "/admin-api/tavo/cart-rules", "id=0"},
        ReadCase{"CustomersPage",
                 [](Ps9Connector& c) {
                   // Four operations share the customers path and differ only in their query: this
                   // page, the read by ids, the read by product and the groups. A wrong query
                   // would reach the right path and still ask for something else.
                   return outcome<tc::CustomersPage>(c.customers_page(0, 2),
                                                     [](const auto& p) { return p.items.size() == 2; });
                 },
                 "/admin-api/tavo/customers", "afterId=0&limit=2"},
        ReadCase{"CustomersByIds",
                 [](Ps9Connector& c) {
                   return outcome<std::vector<tc::CustomerRow>>(c.customers_by_ids(kTwoIds),
                                                                [](const auto& v) { return !v.empty(); });
                 },
                 "/admin-api/tavo/customers", "ids=1,2"},
        ReadCase{"CustomersByProduct",
                 [](Ps9Connector& c) { return outcome<tc::JsonValue>(c.customers_by_product("product=1&days=30")); },
                 "/admin-api/tavo/customers", "product=1&days=30"},
        ReadCase{"Texts",
                 [](Ps9Connector& c) {
                   return outcome<tc::TextsData>(c.texts(kTwoIds), [](const auto& t) { return !t.languages.empty(); });
                 },
                 "/admin-api/tavo/texts", "ids=1,2"},
        ReadCase{"CustomerGroups",
                 [](Ps9Connector& c) {
                   // The groups come from the customers path, chosen by groups=1. The answer wraps
                   // them one level deeper than the customers, as the unwrapping cases further
                   // down show.
                   return outcome<std::vector<tc::GroupRow>>(c.customer_groups(),
                                                             [](const auto& v) { return !v.empty(); });
                 },
                 "/admin-api/tavo/customers", "groups=1"},
        ReadCase{"ProductFields",
                 [](Ps9Connector& c) {
                   // The fields are sent in the order given: sorting would put isbn before upc.
                   // The vector is a named local so that it lives until the call has returned.
                   const std::vector<std::string> fields = {"upc", "isbn"};
                   return outcome<tc::ProductFields>(c.product_fields(kTwoIds, fields),
                                                     [](const auto& f) { return !f.fields.empty(); });
                 },
                 "/admin-api/tavo/products", "ids=1,2&fields=upc,isbn"},
        ReadCase{"Manufacturers",
                 [](Ps9Connector& c) {
                   return outcome<std::vector<tc::NamedRef>>(c.manufacturers(),
                                                             [](const auto& v) { return !v.empty(); });
                 },
                 "/admin-api/tavo/manufacturers", ""},
        ReadCase{"CategoryTexts", [](Ps9Connector& c) { return outcome<tc::JsonValue>(c.category_texts(2)); },
                 "/admin-api/tavo/texts", "category=2"},
        ReadCase{"Changes", [](Ps9Connector& c) { return outcome<tc::ChangesPage>(c.changes(0, 50)); },
                 "/admin-api/tavo/changes", "cursor=0&limit=50"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Statuses of module reads

struct StatusCase {
  // Carries no body, because a failed read is mapped from its status alone. The bulk write has a
  // case type of its own for that reason.
  const char* name;
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
  int status;
  AppError expected;
};

class ModuleStatusTest : public Ps9ShopTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ModuleStatusTest, StatusOtherThan200IsMappedWithoutReadingTheBody) {
  const auto& c = GetParam();
  // The body is valid JSON with a detail, the very form a bulk write would quote in its error.
  // Here none of it may reach the message.
  fault({.route = "tavo_products", .status = c.status, .body = R"({"detail":"ignored"})"});
  auto page = connect()->products_page(0, 10);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), c.expected);
}

// Only 200 counts as success: 201 and 204 are errors like 500. The general message includes the
// query, so it shows which read failed, while 403 and 404 have texts of their own without the
// status.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ModuleStatusTest,
    ::testing::Values(
        StatusCase{"Forbidden", 403, AppError::auth("scope tavo_read manquant")},
        StatusCase{"NotFound", 404, tc::module_missing()},
        StatusCase{"NoContent", 204, AppError::server("HTTP 204 sur /admin-api/tavo/products?afterId=0&limit=10")},
        StatusCase{"Created", 201, AppError::server("HTTP 201 sur /admin-api/tavo/products?afterId=0&limit=10")},
        StatusCase{"ServerError", 500, AppError::server("HTTP 500 sur /admin-api/tavo/products?afterId=0&limit=10")}),
    [](const auto& info) { return std::string(info.param.name); });

using ModuleTest = Ps9ShopTest;

// The target of the redirect is the fake shop itself, under a different path. A client that
// followed it would therefore leave a trace in this log, which a foreign address would not.
TEST_F(ModuleTest, RedirectIsReportedAndNeverFollowed) {
  fault({.route = "tavo_products",
         .status = 301,
         .body = "",
         .headers = {{"Location", shop().url() + "/ailleurs/admin-api/tavo/products"}}});
  auto page = connect()->products_page(0, 10);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), AppError::server("HTTP 301 sur /admin-api/tavo/products?afterId=0&limit=10"));
  for (const auto& r : shop().request_log()) EXPECT_EQ(r.path.find("/ailleurs"), std::string::npos) << r.path;
}

TEST_F(ModuleTest, RejectedTokenIsForgottenAndTheRequestNotSentAgain) {
  // Each fault is used up by one request on its own route, so the one for the bulk write waits
  // until the reads are done.
  fault({.route = "tavo_categories", .times = 1, .status = 401, .body = R"({"error":"invalid_token"})"});
  fault({.route = "tavo_bulk", .times = 1, .status = 401, .body = R"({"error":"invalid_token"})"});
  auto connector = connect();
  auto first = connector->categories();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), AppError::server("HTTP 401 sur /admin-api/tavo/categories"));
  EXPECT_EQ(token_requests().size(), 1u);  // nothing is sent again by itself
  // The next operation asks for a new token rather than the refused one.
  ASSERT_TRUE(connector->categories());
  // The refused token left the cache, which costs a second token request. The read after this one
  // finds the new token cached, and the count stays at two.
  EXPECT_EQ(token_requests().size(), 2u);
  ASSERT_TRUE(connector->categories());
  EXPECT_EQ(token_requests().size(), 2u);

  // The same for a write, which is never repeated either.
  auto refused = connector->bulk(tc::BulkRequest{"product", {}, std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::server("HTTP 401 sur /admin-api/tavo/bulk"));
  ASSERT_TRUE(connector->bulk(tc::BulkRequest{"product", {}, std::nullopt}));
  EXPECT_EQ(token_requests().size(), 3u);
  // Two calls to bulk must give exactly two requests, one refused and one accepted. A silent retry
  // would make it three and could apply a write twice.
  std::size_t posts = 0;
  for (const auto& r : shop().request_log()) {
    if (r.path.find("tavo/bulk") != std::string::npos) ++posts;
  }
  EXPECT_EQ(posts, 2u);
}

// After the revocation the cached token still looks valid, because its expiry has not been
// reached. Only the 401 tells the connector to drop it. The count stays at one after the refusal
// and goes to two on the next call, so the renewal belongs to that call.
TEST_F(ModuleTest, MetadataForgetsARevokedTokenLikeEveryRead) {
  auto connector = connect();
  ASSERT_TRUE(connector->meta());
  shop().revoke_tokens();
  auto refused = connector->meta();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::server("HTTP 401 sur /admin-api/tavo/meta"));
  EXPECT_EQ(token_requests().size(), 1u);
  ASSERT_TRUE(connector->meta());
  EXPECT_EQ(token_requests().size(), 2u);
}

// The status is 200, so the failure comes from decoding. The message names the path without the
// /admin-api/ prefix but with its query, and only that start is compared because the rest is the
// parser's own wording.
TEST_F(ModuleTest, AnswerThatIsNotTheRecordIsUnreadable) {
  fault({.route = "tavo_products", .status = 200, .body = "<html>maintenance</html>", .content_type = "text/html"});
  auto page = connect()->products_by_ids(std::vector<std::uint64_t>{4});
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(page.error().text().rfind("tavo/products?ids=4 illisible : ", 0), 0u) << page.error().text();
}

// The status has arrived by the time the connection closes. The shop was therefore reached, and
// the cut body is reported as an unreadable answer of the Server kind and not as a network error.
TEST_F(ModuleTest, BodyCutAfterA200IsUnreadableNotUnreachable) {
  fault({.route = "tavo_categories", .stall_after = 10, .stall_ms = 10, .close_after_stall = true});
  auto list = connect()->categories();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind(), AppError::Kind::Server);
  EXPECT_EQ(list.error().text().rfind("tavo/categories illisible : ", 0), 0u) << list.error().text();
}

// The token negotiation drops tavo_read and still succeeds with the other scopes, so it is the
// read that fails. An ordinary read gives the short text, while meta adds what the scope was
// needed for.
TEST_F(ModuleTest, ScopeRefusedByTheShopGivesTheShortTextOnReads) {
  configure([](tavo_fakeshop::ShopConfig& c) { c.granted_scopes = all_scopes_but({"tavo_read"}); });
  auto connector = connect();
  auto page = connector->changes(0, 10);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().display(), "Accès refusé : scope tavo_read manquant");
  auto meta = connector->meta();
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().display(), "Accès refusé : scope tavo_read manquant pour lire /tavo/meta");
}

// One connector goes through all three situations, since the shop is changed behind it between
// calls. Each fault lasts for one request and is spent before the next is set.
TEST_F(ModuleTest, MetaStatusesHaveTheirOwnTexts) {
  auto connector = connect();
  configure([](tavo_fakeshop::ShopConfig& c) { c.module_installed = false; });
  auto missing = connector->meta();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Module tavoro requis (installé : aucun)");

  // The module has to be back before the faults are set, so that the next two errors come from the
  // injected answers alone.
  configure([](tavo_fakeshop::ShopConfig& c) { c.module_installed = true; });
  fault({.route = "tavo_meta", .times = 1, .status = 502, .body = ""});
  auto failed = connector->meta();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), AppError::server("HTTP 502 sur /admin-api/tavo/meta"));

  // An empty array is valid JSON but not the expected record. The error speaks of its length and
  // not of its type, which the compared text includes.
  fault({.route = "tavo_meta", .times = 1, .status = 200, .body = "[]"});
  auto unreadable = connector->meta();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text().rfind("/tavo/meta illisible : invalid length 0", 0), 0u)
      << unreadable.error().text();
}

// ---------------------------------------------------------------------------
// Unwrapping

struct UnwrapCase {
  // The fault replaces the answer on route, and probe must call the operation that uses that
  // route. Otherwise the case would be testing the fake shop's normal answer.
  const char* name;
  friend void PrintTo(const UnwrapCase& c, std::ostream* os) { *os << c.name; }
  const char* route;
  std::string body;
  Probe probe;
  std::string expected;  // "" for success, else the start of the Server text
};

class UnwrapTest : public Ps9ShopTest, public ::testing::WithParamInterface<UnwrapCase> {};

TEST_P(UnwrapTest, MemberIsTakenOutOfTheAnswer) {
  const auto& c = GetParam();
  fault({.route = c.route, .status = 200, .body = c.body});
  auto connector = connect();
  std::string got = c.probe(*connector);
  // Success needs its own branch. Every string starts with the empty string, so the prefix test
  // below would accept any error text when none is expected.
  if (c.expected.empty()) {
    EXPECT_EQ(got, "");
  } else {
    EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
  }
}

// Gives the empty string only for a successful null. Another value is returned with its text, so
// that a failing case shows what was received.
std::string detail_probe(ShopResult<tc::JsonValue> r) {
  if (!r) return r.error().display();
  return (*r)->is_null() ? "" : "not null: " + r->text();
}
template <class T>
std::string error_probe(const ShopResult<T>& r) {
  // A success gives the empty string, which does not start with the expected message, so a case
  // that wants an error fails as it should.
  return r ? "" : r.error().display();
}

// An empty object and a bare null both unwrap to null, while an array is an error. The start of a
// message tells how far the reading got: the path followed by "illisible" when the answer could
// not be unwrapped, or a French label such as "clients" when the member taken out did not fit its
// type.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnwrapTest,
    ::testing::Values(UnwrapCase{"EmptyObjectIsNull", "tavo_order", "{}",
                                 [](Ps9Connector& c) { return detail_probe(c.order_detail(5)); }, ""},
                      UnwrapCase{"NullIsNull", "tavo_customer", "null",
                                 [](Ps9Connector& c) { return detail_probe(c.customer_detail(5)); }, ""},
                      UnwrapCase{"ArrayCannotBeUnwrapped", "tavo_cart_rules", "[1]",
                                 [](Ps9Connector& c) { return detail_probe(c.cart_rules(3)); },
                                 "Erreur de la boutique : tavo/cart-rules?id=3 illisible"},
                      UnwrapCase{"DataMemberIsGivenAsItIs", "tavo_texts", R"({"data":{"b":2,"a":[1]},"x":0})",
                                 [](Ps9Connector& c) {
                                   // The member x beside data must be gone. The members sent as b
                                   // then a come back as a then b, so the text follows key order
                                   // and not the order of the answer.
                                   auto r = c.category_texts(9);
                                   return r && r->text() == R"({"a":[1],"b":2})" ? std::string() : std::string("wrong");
                                 },
                                 ""},
                      UnwrapCase{"CustomersPageWithoutData", "tavo_customers", "{}",
                                 [](Ps9Connector& c) { return error_probe(c.customers_page(0, 5)); },
                                 "Erreur de la boutique : clients : invalid type: null, expected struct CustomersPage"},
                      UnwrapCase{"CustomersByIdsWithoutData", "tavo_customers", R"({"data":null})",
                                 [](Ps9Connector& c) { return error_probe(c.customers_by_ids(kTwoIds)); },
                                 "Erreur de la boutique : clients : "},
                      UnwrapCase{"GroupsMissing", "tavo_customers", R"({"data":{}})",
                                 [](Ps9Connector& c) { return error_probe(c.customer_groups()); },
                                 "Erreur de la boutique : groupes : "},
                      UnwrapCase{"GroupsEmpty", "tavo_customers", R"({"data":{"groups":[]}})",
                                 [](Ps9Connector& c) {
                                   // An empty list is a valid answer. The case before it, where
                                   // groups is absent, is an error, so a missing member is not
                                   // taken for an empty list.
                                   auto r = c.customer_groups();
                                   return r && r->empty() ? std::string() : std::string("wrong");
                                 },
                                 ""},
                      UnwrapCase{"GroupsDataNotAnObject", "tavo_customers", R"({"data":"x"})",
                                 [](Ps9Connector& c) { return error_probe(c.customer_groups()); },
                                 "Erreur de la boutique : tavo/customers?groups=1 illisible"},
                      UnwrapCase{"FieldsUnderDataAreNotRead", "tavo_products", R"({"data":{"fields":["upc"]}})",
                                 [](Ps9Connector& c) {
                                   // Product fields are read from the top level of the answer, not
                                   // from under data. Wrapping them as the other answers are
                                   // wrapped must fail and not be quietly accepted.
                                   const std::vector<std::string> fields = {"upc"};
                                   return error_probe(c.product_fields(kTwoIds, fields));
                                 },
                                 "Erreur de la boutique : champs produit : "},
                      UnwrapCase{"AccountingBadMember", "tavo_accounting", R"({"data":{"shopCountry":1}})",
                                 [](Ps9Connector& c) { return error_probe(c.accounting("a", "b")); },
                                 "Erreur de la boutique : comptabilité : "},
                      UnwrapCase{"TextsBadMember", "tavo_texts", R"({"data":[]})",
                                 [](Ps9Connector& c) { return error_probe(c.texts(kTwoIds)); },
                                 "Erreur de la boutique : textes : invalid length 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bulk write

tc::BulkRequest reference_change() {
  // Several tests share this request and compare its body byte for byte, so a change here changes
  // their expected text. The three values are a string, a boolean and a number, to cover how each
  // is written.
  tc::BulkRequest request{"product", {}, std::nullopt};
  tc::BulkRow row;
  row.id = 5;
  // The fields are added in an order that is not sorted, so the sorted body expected below cannot
  // come from insertion order.
  row.set.emplace("reference", nlohmann::json("A"));
  row.set.emplace("active", nlohmann::json(true));
  row.set.emplace("Zeta", nlohmann::json(1));
  request.rows.push_back(std::move(row));
  return request;
}

using BulkTest = Ps9ShopTest;

TEST_F(BulkTest, BodyIsCompactWithFieldsInByteOrder) {
  auto p = profile();
  // Trailing slashes on the shop address must not end up in the request path, so the write still
  // has to be found under the plain path.
  p.url += "//";
  auto connector = connect(p);
  ASSERT_TRUE(connector->bulk(reference_change()));
  auto posts = requests_to("/admin-api/tavo/bulk");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  // Upper case sorts before lower case in byte order, so Zeta comes ahead of active and reference.
  // The parts that were not given, expect, force and station, are absent and not written as null
  // or false.
  EXPECT_EQ(posts[0].body, R"({"entity":"product","rows":[{"id":5,"set":{"Zeta":1,"active":true,"reference":"A"}}]})");
  EXPECT_EQ(header(posts[0], "Content-Type"), "application/json");
  EXPECT_EQ(header(posts[0], "Authorization").rfind("Bearer ", 0), 0u);
}

TEST_F(BulkTest, ExpectForceAndStationAreWrittenOnlyWhenGiven) {
  auto request = reference_change();
  request.station = "poste-2";
  // Changes the first row only. The second row keeps an empty expect and a false force, which
  // shows in a single body that both are left out row by row.
  request.rows[0].expect.emplace("reference", nlohmann::json("old"));
  request.rows[0].force = true;
  // An empty set is still written, as "set":{}, unlike an empty expect. The station follows the
  // rows in the body although it was set before this row was added.
  request.rows.push_back(tc::BulkRow{6, {}, {}, false});
  ASSERT_TRUE(connect()->bulk(request));
  auto posts = requests_to("/admin-api/tavo/bulk");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"entity":"product","rows":[{"id":5,"set":{"Zeta":1,"active":true,"reference":"A"},)"
                           R"("expect":{"reference":"old"},"force":true},{"id":6,"set":{}}],"station":"poste-2"})");
}

TEST_F(BulkTest, AcceptedBatchReturnsTheShopsRowResults) {
  std::uint64_t id = 0;
  std::string reference;
  // The id and current reference are copied from the shop's data, because expect has to match what
  // the shop holds for the row to be accepted. Fixed values would break whenever the sample data
  // changed.
  shop().store().with([&](tavo_fakeshop::ShopData& d) {
    id = d.products.begin()->first;
    reference = d.products.begin()->second.reference;
  });
  tc::BulkRequest request{"product", {}, "poste-1"};
  tc::BulkRow row;
  row.id = id;
  row.set.emplace("reference", nlohmann::json("REF-NEUVE"));
  row.expect.emplace("reference", nlohmann::json(reference));
  request.rows.push_back(std::move(row));
  auto response = connect()->bulk(request);
  ASSERT_TRUE(response) << response.error().debug();
  ASSERT_EQ(response->results.size(), 1u);
  EXPECT_EQ(response->results[0].id, id);
  EXPECT_EQ(response->results[0].status, tc::RowStatus::Ok);
}

// Has a body, unlike StatusCase, because a refused write can pass on the shop's own explanation.
struct BulkStatusCase {
  const char* name;
  friend void PrintTo(const BulkStatusCase& c, std::ostream* os) { *os << c.name; }
  int status;
  std::string body;
  AppError expected;
};

class BulkStatusTest : public Ps9ShopTest, public ::testing::WithParamInterface<BulkStatusCase> {};

TEST_P(BulkStatusTest, RefusalIsMappedFromStatusAndDetail) {
  const auto& c = GetParam();
  fault({.route = "tavo_bulk", .status = c.status, .body = c.body});
  auto connector = connect();
  auto response = connector->bulk(reference_change());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), c.expected);
  // Holds for every case in the table: neither a server error nor a refused token leads to a
  // second request, since the connector cannot know whether the first write took effect.
  EXPECT_EQ(requests_to("/admin-api/tavo/bulk").size(), 1u);  // never sent again
}

// 403 and 404 have fixed texts and ignore the detail. For the others a detail that is a string
// becomes the message: a validation error for 400 and 413, a server error for 500. An empty body,
// HTML, or a detail that is a number or an object falls back to the status and path. So does the
// 401, whose body has an error member but no detail.
INSTANTIATE_TEST_SUITE_P(
    Statuses, BulkStatusTest,
    ::testing::Values(
        BulkStatusCase{"Forbidden", 403, R"({"detail":"nope"})", AppError::auth("scope tavo_write manquant")},
        BulkStatusCase{"NotFound", 404, R"({"detail":"x"})", tc::module_missing()},
        BulkStatusCase{"BadRequestWithDetail", 400, R"({"detail":"ligne 3 invalide"})",
                       AppError::validation("ligne 3 invalide")},
        BulkStatusCase{"BadRequestEmpty", 400, "", AppError::server("HTTP 400 sur /admin-api/tavo/bulk")},
        BulkStatusCase{"TooLargeWithDetail", 413, R"({"detail":"trop de lignes"})",
                       AppError::validation("trop de lignes")},
        BulkStatusCase{"ServerErrorWithDetail", 500, R"({"detail":"base indisponible"})",
                       AppError::server("base indisponible")},
        BulkStatusCase{"ServerErrorWithoutDetail", 500, "<html>",
                       AppError::server("HTTP 500 sur /admin-api/tavo/bulk")},
        BulkStatusCase{"NumericDetail", 400, R"({"detail":7})", AppError::server("HTTP 400 sur /admin-api/tavo/bulk")},
        BulkStatusCase{"ObjectDetail", 502, R"({"detail":{"a":1}})",
                       AppError::server("HTTP 502 sur /admin-api/tavo/bulk")},
        BulkStatusCase{"Unauthorized", 401, R"({"error":"invalid_token"})",
                       AppError::server("HTTP 401 sur /admin-api/tavo/bulk")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulkTest, AcceptedAnswerThatIsNoResponseIsUnreadable) {
  // The body has the right shape, but "done" is no known row status. The whole response is then an
  // error, and the row is not given some default status that a caller might take for success.
  fault({.route = "tavo_bulk", .status = 200, .body = R"({"results":[{"id":5,"status":"done"}]})"});
  auto response = connect()->bulk(reference_change());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text().rfind("réponse de /tavo/bulk illisible : unknown variant `done`", 0), 0u)
      << response.error().text();
}

// The token is still granted, without tavo_write, so the failure belongs to the write. The text is
// the one the 403 case expects, with the prefix that display adds for an auth error.
TEST_F(BulkTest, WriteScopeRefusedAtTokenTimeGivesTheBulkText) {
  configure([](tavo_fakeshop::ShopConfig& c) { c.granted_scopes = all_scopes_but({"tavo_write"}); });
  auto response = connect()->bulk(reference_change());
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "Accès refusé : scope tavo_write manquant");
}

}  // namespace
}  // namespace tavo_conn_ps9::testing
