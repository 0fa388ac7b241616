// The bulk write against the fake module: the exact body posted, the
// module's answers, and every status mapped to its error.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shop_fixture.hpp"

namespace tavo_conn_webservice {
namespace {

namespace tc = tavo_connector;
using tavo_core::AppError;
using testing::connect;
using testing::start_shop;
using testing::target;

// Two price changes with different fates: the second expects 8.00 while the fake shop holds
// 9.900000, so it conflicts and the first goes through. Prices are JSON strings, not numbers.
tc::BulkRequest price_request() {
  tc::BulkRequest request;
  request.entity = "product";
  request.station = "Poste 1";
  tc::BulkRow accepted;
  accepted.id = 1;
  accepted.set["price"] = nlohmann::json("21.00");
  accepted.expect["price"] = nlohmann::json("19.9");
  tc::BulkRow moved;
  moved.id = 2;
  moved.set["price"] = nlohmann::json("12.00");
  moved.expect["price"] = nlohmann::json("8.00");
  request.rows = {accepted, moved};
  return request;
}

TEST(WebserviceBulk, PostsTheExactBodyAndReadsTheOutcomes) {
  auto shop = start_shop("8.1.2");
  auto connector = connect(*shop);
  tc::BulkRequest request;
  request.entity = "product";
  request.station = "";
  tc::BulkRow row;
  row.id = 3;
  row.set["reference"] = nlohmann::json("NOUV-3");  // filled out of order on purpose
  row.set["active"] = nlohmann::json(false);
  tc::BulkRow forced;
  forced.id = 1;
  forced.set["price"] = nlohmann::json("1.50");
  // This row has no expected values and sets force, so it covers the forced form of a row beside
  // the plain one.
  forced.force = true;
  request.rows = {row, forced};

  auto response = connector->bulk(request);
  ASSERT_TRUE(response.has_value()) << response.error().display();
  // The last entry is the one to look at, since a new connector reads the index before its first
  // module request.
  const auto posted = shop->request_log().back();
  EXPECT_EQ(posted.method, "POST");
  EXPECT_EQ(target(posted), "/api/tavo_bulk");
  EXPECT_EQ(testing::header(posted, "Content-Type"), "application/json");
  // Keys come out sorted at each level that the test fills freely: "active" precedes "reference"
  // although it was set second. Neither row writes an "expect" key, and "force" appears just for
  // the row that sets it.
  EXPECT_EQ(posted.body, R"({"entity":"product","rows":[{"id":3,"set":{"active":false,"reference":"NOUV-3"}},)"
                         R"({"id":1,"set":{"price":"1.50"},"force":true}],"station":""})");
  ASSERT_EQ(response->results.size(), 2u);
  EXPECT_EQ(response->results[0].status, tc::RowStatus::Ok);
  EXPECT_EQ(response->results[1].status, tc::RowStatus::Ok);
  EXPECT_EQ(response->rows.size(), 2u);
}

TEST(WebserviceBulk, ConflictsAreResultsNotFailures) {
  auto shop = start_shop("1.6.1.24");  // through the front controller
  auto connector = connect(*shop);
  auto response = connector->bulk(price_request());
  // A conflict on one row leaves the call itself successful; callers have to look at each row's
  // status to learn what was applied.
  ASSERT_TRUE(response.has_value()) << response.error().display();
  // The bulk resource has no query of its own, so the front-controller URL ends right after its
  // name.
  EXPECT_EQ(target(shop->request_log().back()), "/index.php?fc=module&module=tavoro&controller=api&resource=tavo_bulk");
  ASSERT_EQ(response->results.size(), 2u);
  EXPECT_EQ(response->results[0].status, tc::RowStatus::Ok);
  EXPECT_EQ(response->results[1].status, tc::RowStatus::Conflict);
  const auto& current = response->results[1].current;
  // FAIL leaves the test at once, so the dereference below is reached only when the values are
  // there.
  if (!current) FAIL() << "a conflict carries the shop's values";
  // The value comes back in the shop's own six-decimal form, so it is compared as that exact
  // string and not as 9.90.
  EXPECT_EQ(*current->at("price"), nlohmann::json("9.900000"));
  // There is one result per row sent, but only the applied row comes back in rows: two results,
  // one row, with id 1.
  ASSERT_EQ(response->rows.size(), 1u);
  EXPECT_EQ(response->rows[0].id, 1u);
}

TEST(WebserviceBulk, StatusesBecomeTheirErrors) {
  struct Case {
    int status;
    const char* body;
    AppError expected;
  };
  // The module's message is passed on for 400 and 413 alone. A body that is not an object with a
  // text message gives a validation error without detail. 401 has its own fixed text, and every
  // other status listed, 201 and 204 included, is a Server error even when the body looks usable.
  const Case cases[] = {
      {400, R"({"message":"trop gros"})", AppError::validation("trop gros")},
      {413, R"({"message":"lot trop volumineux"})", AppError::validation("lot trop volumineux")},
      {400, "<html>Bad Request</html>", AppError::validation("")},
      {400, R"(["message"])", AppError::validation("")},
      {400, R"({"message":12})", AppError::validation("")},
      {400, "", AppError::validation("")},
      {401, R"({"message":"clé inconnue"})", AppError::auth("permission POST sur tavo_bulk manquante pour cette clé")},
      {403, R"({"message":"interdit"})", AppError::server("HTTP 403 sur /api/tavo_bulk")},
      {404, "", AppError::server("HTTP 404 sur /api/tavo_bulk")},
      {500, R"({"message":"panne"})", AppError::server("HTTP 500 sur /api/tavo_bulk")},
      {201, R"({"results":[]})", AppError::server("HTTP 201 sur /api/tavo_bulk")},
      {204, "", AppError::server("HTTP 204 sur /api/tavo_bulk")},
  };
  for (const char* version : {"8.1.2", "1.6.1.24"}) {  // the text names /api/ on either road
    auto shop = start_shop(version);
    auto connector = connect(*shop);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(version) + " " + std::to_string(c.status) + " " + c.body);
      // The shop is shared by all cases of a version, so the previous fault has to go before the
      // next is added.
      shop->clear_faults();
      shop->add_fault({.route = "tavo_bulk", .status = c.status, .body = c.body});
      auto response = connector->bulk(price_request());
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error(), c.expected);
    }
  }
  // The cases above compare the bare text; display() is what puts the kind in front of it.
  EXPECT_EQ(AppError::validation("trop gros").display(), "Données invalides : trop gros");
}

TEST(WebserviceBulk, UnreadableSuccessfulAnswersAreServerErrors) {
  auto shop = start_shop("8.1.2");
  auto connector = connect(*shop);
  // Five ways for a 200 to be unusable: no body, a maintenance page, no "results", a null "rows",
  // and a row status the reader does not know.
  for (const char* body : {"", "<!doctype html><html><body>Maintenance</body></html>", R"({"rows":[]})",
                           R"({"results":[],"rows":null})", R"({"results":[{"id":1,"status":"skipped"}]})"}) {
    SCOPED_TRACE(body);
    shop->clear_faults();
    shop->add_fault({.route = "tavo_bulk", .status = 200, .body = body, .content_type = "text/html"});
    auto response = connector->bulk(price_request());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), AppError::Kind::Server);
    EXPECT_TRUE(response.error().text().starts_with("réponse de tavo_bulk illisible : ")) << response.error().text();
    // Something must follow the prefix: the error has to say why the answer could not be read.
    EXPECT_GT(response.error().text().size(), std::string("réponse de tavo_bulk illisible : ").size());
  }
  shop->clear_faults();
  // The answer starts, stalls and is then cut off. Since a success status had arrived, this counts
  // as an unreadable answer and not as an unreachable shop.
  shop->add_fault({.route = "tavo_bulk", .stall_after = 5, .close_after_stall = true});
  auto cut = connector->bulk(price_request());
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().text().starts_with("réponse de tavo_bulk illisible : ")) << cut.error().display();

  shop->clear_faults();
  // Here no answer comes at all, which is the Network case.
  shop->add_fault({.route = "tavo_bulk", .drop = true});
  auto dropped = connector->bulk(price_request());
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().kind(), AppError::Kind::Network);
  // Nothing was applied and nothing is repeated.
  const auto log = shop->request_log();
  // Five unreadable bodies, one cut answer and one drop make seven calls and exactly seven posts;
  // an eighth would mean that a batch was sent twice.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.method == "POST"; }), 7);
}

TEST(WebserviceBulk, ADroppedKeptAliveConnectionIsNotAReasonToSendTheBatchAgain) {
  auto shop = start_shop("8.1.2");
  auto connector = connect(*shop);
  // A read first leaves a kept-alive connection for the batch to reuse.
  ASSERT_TRUE(connector->meta().has_value());
  shop->clear_request_log();
  // The fault strikes once, so a hidden second attempt would succeed and the call would return a
  // value. That is what makes the failure below proof that there was no retry.
  shop->add_fault({.route = "tavo_bulk", .times = 1, .drop = true});
  auto dropped = connector->bulk(price_request());
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().kind(), AppError::Kind::Network);
  const auto log = shop->request_log();
  // Repeating a write whose fate is unknown could apply it twice, so one call may post once even
  // if the reused connection turns out to be dead.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.method == "POST"; }), 1);
  // The batch went out: the shop may hold it although no answer came.
  EXPECT_TRUE(dropped.error().answer_lost);

  // A shop nobody listens on never got the batch.
  shop->stop();
  // Both failures are of the Network kind; answer_lost alone tells a batch that may have been
  // applied from one that never left, and so whether sending it again is harmless.
  auto refused = connector->bulk(price_request());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), AppError::Kind::Network);
  EXPECT_FALSE(refused.error().answer_lost);
}

}  // namespace
}  // namespace tavo_conn_webservice
