/*
 * Tests the JSON of bulk changes in both directions. Requests are written and compared with their
 * exact text, so key order and omitted keys matter. Responses are read from text, then checked
 * member by member or, for bad input, by the start of the error message.
 */
#include "tavo_connector/bulk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::ReadCase;
using test_support::text_error;
using ::testing::StartsWith;

// The keys of set are written in sorted order, not in order of insertion: reference goes in first,
// yet active comes out first.
TEST(BulkRow, WritesSortedKeysAndLeavesOutEmptyExpectAndUnsetForce) {
  BulkRow row;
  row.id = 5;
  row.set["reference"] = nlohmann::json("X");
  row.set["active"] = nlohmann::json(true);
  EXPECT_EQ(json::write(row), R"({"id":5,"set":{"active":true,"reference":"X"}})");

  // The empty expect disappears, while force is written because it is true.
  BulkRow forced{9, {{"price", nlohmann::json("12.50")}}, {}, true};
  EXPECT_EQ(json::write(forced), R"({"id":9,"set":{"price":"12.50"},"force":true})");

  // expect is filled before set here but still written after it. A null inside it is kept as null;
  // what removes the key is an empty map.
  BulkRow expecting{3, {}, {}, false};
  expecting.expect["state"] = nlohmann::json(2);
  expecting.expect["manufacturer"] = nlohmann::json(nullptr);
  expecting.set["stateQuiet"] = nlohmann::json(4);
  // json::array makes the list explicit, as nlohmann may read a bare brace list as an object.
  // Sorting reaches nested objects too, so a precedes b. The é stays as UTF-8, while the quote and
  // the line break are escaped.
  expecting.set["images"] = nlohmann::json::array({nlohmann::json{{"b", 1}, {"a", "é\"\n"}}});
  EXPECT_EQ(
      json::write(expecting),
      R"({"id":3,"set":{"images":[{"a":"é\"\n","b":1}],"stateQuiet":4},"expect":{"manufacturer":null,"state":2}})");

  // Unlike expect, set is written even when it is empty.
  EXPECT_EQ(json::write(BulkRow{}), R"({"id":0,"set":{}})");
}

// The writer tells an unset station from an empty one: std::nullopt leaves the key out, while ""
// is written as an empty string.
TEST(BulkRequest, StationAbsentOrEmpty) {
  BulkRequest request{
      "category", {BulkRow{0, {{"categoryCreate", nlohmann::json::object()}}, {}, false}}, std::nullopt};
  EXPECT_EQ(json::write(request), R"({"entity":"category","rows":[{"id":0,"set":{"categoryCreate":{}}}]})");
  request.station = "";
  EXPECT_EQ(json::write(request),
            R"({"entity":"category","rows":[{"id":0,"set":{"categoryCreate":{}}}],"station":""})");
  request.station = "Caisse 2";
  request.rows.push_back(BulkRow{4, {{"lock", nlohmann::json("take")}}, {}, false});
  EXPECT_EQ(json::write(request),
            R"({"entity":"category","rows":[{"id":0,"set":{"categoryCreate":{}}},{"id":4,"set":{"lock":"take"}}],)"
            R"("station":"Caisse 2"})");
  // A request without rows still writes the list, as [].
  EXPECT_EQ(json::write(BulkRequest{"order", {}, std::nullopt}), R"({"entity":"order","rows":[]})");
}

// A complete product row, used as the single entry of rows in the reading test.
constexpr const char* kRow =
    R"({"id":12,"reference":"R","name":"N","categoryId":4,"category":"C","price":"12.50","wholesalePrice":"4",)"
    R"("taxRate":"20","quantity":3,"ean13":"","weight":"0","active":true,"dateUpd":"2025-01-31 08:00:00"})";

// Mixes results written as objects with results written as arrays, whose values are taken by
// position: [9,"error","refusé"] fills id, status and message and leaves current unset.
TEST(BulkResponse, Reads) {
  auto response = json::read_text<BulkResponse>(
      std::string(
          R"({"results":[{"id":7,"status":"ok"},{"id":7,"status":"ok","message":null,"current":null},[7,"ok"],)") +
      R"({"id":8,"status":"conflict","current":{"price":"13.00","price":"14.00","active":false}},)" +
      R"([9,"error","refusé"]],"rows":[)" + kRow + "]}");
  ASSERT_TRUE(response) << response.error();
  ASSERT_EQ(response->results.size(), 5u);
  // The first three results say the same thing with keys left out, with null values and as a short
  // array, so they must read alike.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(response->results[i].id, 7u);
    EXPECT_EQ(response->results[i].status, RowStatus::Ok);
    EXPECT_FALSE(response->results[i].message);
    EXPECT_FALSE(response->results[i].current);
  }
  const RowResult& conflict = response->results[3];
  EXPECT_EQ(conflict.status, RowStatus::Conflict);
  // current must hold a value before the lines below look inside it.
  ASSERT_TRUE(conflict.current);
  EXPECT_EQ(conflict.current->at("price").get(), nlohmann::json("14.00"));  // the last of a repeated key
  EXPECT_EQ(conflict.current->at("active").get(), nlohmann::json(false));
  EXPECT_EQ(response->results[4].status, RowStatus::Error);
  EXPECT_EQ(response->results[4].message, "refusé");
  ASSERT_EQ(response->rows.size(), 1u);
  EXPECT_EQ(response->rows[0].price.to_string(), "12.50");

  // rows may be missing and then reads as an empty list.
  auto empty = json::read_text<BulkResponse>(R"({"results":[]})");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->rows.empty());
}

// A null rows is refused although a missing one is accepted. One unknown status fails the response
// even when the result before it is valid. As an array, a result needs at least id and status, so
// [1] is too short where [7,"ok"] was enough.
TEST(BulkResponse, FailsWhole) {
  const ReadCase cases[] = {
      {"null rows", R"({"results":[],"rows":null})", "invalid type: null, expected a sequence"},
      {"no results", R"({"rows":[]})", "missing field `results`"},
      {"unknown status", R"({"results":[{"id":1,"status":"ok"},{"id":2,"status":"skipped"}]})",
       "unknown variant `skipped`, expected one of `ok`, `conflict`, `error`"},
      {"null status", R"({"results":[{"id":1,"status":null}]})", "invalid type: null"},
      {"numeric status", R"({"results":[[1,0]]})", "invalid type: integer `0`"},
      {"result without status", R"({"results":[[1]]})", "invalid length 1, expected struct RowResult with 4 elements"},
      {"result without id", R"({"results":[{"status":"ok"}]})", "missing field `id`"},
      {"bad product row", R"({"results":[],"rows":[{"id":1}]})", "missing field `reference`"},
      {"current not an object", R"({"results":[{"id":1,"status":"conflict","current":[1]}]})",
       "invalid type: sequence"},
      {"short response", "[]", "invalid length 0, expected struct BulkResponse with 2 elements"},
      {"not a record", "null", "invalid type: null, expected struct BulkResponse"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<BulkResponse>(c.text), StartsWith(c.error_prefix)) << c.name;
}

}  // namespace
}  // namespace tavo_connector
