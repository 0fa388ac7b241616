/*
 * Checks how customers, customer pages and customer groups are read from JSON and written back.
 * Two readers are compared: json::read_text for stored text and json::read_value for the answers
 * of a shop module, which differ on repeated keys and on arrays that are too long. Failures go
 * through text_error or value_error, one for each reader, and are matched by the beginning of the
 * message. kCustomer is the shared valid record, and customer_with makes variants of it.
 */
#include "tavo_connector/customer_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_test_support.hpp"
#include "tavo_base/json.hpp"

namespace tavo_connector {
namespace {

namespace json = tavo_base::json;
using test_support::ReadCase;
using test_support::text_error;
using test_support::value_error;
using ::testing::StartsWith;

// The keys stand in the order in which the writer gives them, without spaces, because the written
// record is compared with this text byte for byte. The zero date in since must survive as plain
// text.
constexpr const char* kCustomer =
    R"({"id":7,"firstname":"Zoé","lastname":"Lefèvre","email":"zoe@example.fr","company":"","active":true,)"
    R"("guest":false,"newsletter":true,"defaultGroupId":3,"groupIds":[3,4],"orders":5,"spent":"12.50",)"
    R"("lastOrder":"2025-01-31 08:00:00","since":"0000-00-00 00:00:00"})";

// Replaces the first occurrence of a piece of kCustomer. The piece must be there, or replace()
// throws std::out_of_range.
std::string customer_with(std::string_view from, std::string_view to) {
  std::string text = kCustomer;
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(CustomerRow, StoredFormReadsBackUnchanged) {
  auto customer = json::read_text<CustomerRow>(kCustomer);
  ASSERT_TRUE(customer) << customer.error();
  // The amount is held as text, so its digits stay as written; a JSON number in its place is
  // refused below.
  EXPECT_EQ(customer->spent, "12.50");
  EXPECT_EQ(customer->group_ids, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(json::write(*customer), kCustomer);

  // An empty list must be written as [] and not left out, or the stored form would change on its
  // way through.
  auto no_groups = json::read_text<CustomerRow>(customer_with("[3,4]", "[]"));
  ASSERT_TRUE(no_groups) << no_groups.error();
  EXPECT_EQ(json::write(*no_groups), customer_with("[3,4]", "[]"));
}

TEST(CustomerRow, RepeatedKeyFailsInStoredTextButNotInAModuleAnswer) {
  const std::string repeated = customer_with(R"("email":"zoe@example.fr",)", R"("email":"a@b.fr","email":"c@d.fr",)");
  EXPECT_THAT(text_error<CustomerRow>(repeated), StartsWith("duplicate field `email`"));
  auto answer = json::read_value<CustomerRow>(repeated);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->email, "c@d.fr");
}

// The record that lacks both email and orders is reported for email, the earlier field. All
// fourteen array values are required, so thirteen fail.
TEST(CustomerRow, FieldErrors) {
  const struct {
    std::string name, text, error_prefix;
  } cases[] = {
      {"null company", customer_with(R"("company":"")", R"("company":null)"), "invalid type: null"},
      {"numeric spent", customer_with(R"("spent":"12.50")", R"("spent":12.5)"),
       "invalid type: floating point `12.5`, expected a string"},
      {"negative group", customer_with("[3,4]", "[-1]"), "invalid value: integer `-1`"},
      {"group as text", customer_with("[3,4]", R"(["3"])"), "invalid type: string \"3\""},
      {"no email nor orders",
       R"({"id":7,"firstname":"Z","lastname":"L","company":"","active":true,"guest":false,"newsletter":true,)"
       R"("defaultGroupId":3,"groupIds":[3],"spent":"0","lastOrder":"","since":""})",
       "missing field `email`"},
      {"thirteen values", R"([7,"Z","L","z@e.fr","",true,false,true,3,[3],5,"12.50","2025-01-31"])",
       "invalid length 13, expected struct CustomerRow with 14 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(text_error<CustomerRow>(c.text), StartsWith(c.error_prefix)) << c.name;
}

// Here hasMore is a plain bool that is false when absent, and groups is a list that is empty when
// absent. Only nextAfterId accepts null; the cases below refuse it for the other two.
TEST(CustomersPage, ReadFromAParsedValue) {
  for (const char* text : {R"({"items":[]})", R"([[]])", R"([[],null])", R"({"items":[],"nextAfterId":null})"}) {
    auto page = json::read_value<CustomersPage>(text);
    ASSERT_TRUE(page) << text << ": " << page.error();
    EXPECT_FALSE(page->next_after_id);
    EXPECT_FALSE(page->has_more);
    EXPECT_TRUE(page->groups.empty());
  }
  // Groups in a page are read as NamedRef, which takes the id and the name; the other keys of the
  // group are passed over without an error.
  auto page = json::read_value<CustomersPage>(
      std::string(R"({"items":[)") + kCustomer +
      R"(],"hasMore":true,"groups":[{"id":3,"name":"Client","reduction":"0.00","taxIncluded":true,"showPrices":true,"system":true}]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_TRUE(page->has_more);
  EXPECT_FALSE(page->next_after_id);
  EXPECT_EQ(page->groups.at(0), (NamedRef{3, "Client"}));

  // A fifth array value gives a length error from this reader, where read_text reports trailing
  // characters in the product test of the same kind.
  const ReadCase cases[] = {
      {"no items", R"({"hasMore":true})", "missing field `items`"},
      {"null hasMore", R"({"items":[],"hasMore":null})", "invalid type: null, expected a boolean"},
      {"null groups", R"({"items":[],"groups":null})", "invalid type: null, expected a sequence"},
      {"one bad customer", R"({"items":[{"id":1}]})", "missing field `firstname`"},
      {"long array", R"([[],null,false,[],1])", "invalid length 5, expected fewer elements in array"},
      {"not a record", "null", "invalid type: null, expected struct CustomersPage"},
  };
  for (const auto& c : cases) EXPECT_THAT(value_error<CustomersPage>(c.text), StartsWith(c.error_prefix)) << c.name;
  EXPECT_THAT(value_error<CustomersPage>("[]"),
              StartsWith("invalid length 0, expected struct CustomersPage with 4 elements"));
}

// Both forms are read, and both groups are written as objects. The reduction stays text: "5.50"
// keeps its last zero, and the number 5.5 is refused.
TEST(GroupRow, ReadsAndWrites) {
  auto groups = json::read_value<GroupList>(R"([{"id":3,"name":"Client","reduction":"5.50","taxIncluded":true,)"
                                            R"("showPrices":true,"system":true},[4,"Pros","0",false,true,false]])");
  ASSERT_TRUE(groups) << groups.error();
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ(json::write(*groups),
            R"([{"id":3,"name":"Client","reduction":"5.50","taxIncluded":true,"showPrices":true,"system":true},)"
            R"({"id":4,"name":"Pros","reduction":"0","taxIncluded":false,"showPrices":true,"system":false}])");
  // Groups taken from a module answer must also pass the stricter text reader once written, and
  // compare equal.
  EXPECT_EQ(*json::read_text<GroupList>(json::write(*groups)), *groups);
  EXPECT_TRUE(json::read_value<GroupList>("[]")->empty());

  const ReadCase cases[] = {
      {"no system", R"([{"id":3,"name":"C","reduction":"0","taxIncluded":true,"showPrices":true}])",
       "missing field `system`"},
      {"numeric reduction", R"([[3,"C",5.5,true,true,true]])", "invalid type: floating point `5.5`, expected a string"},
      {"short group", R"([[3,"C","0",true,true]])", "invalid length 5, expected struct GroupRow with 6 elements"},
  };
  for (const auto& c : cases) EXPECT_THAT(value_error<GroupList>(c.text), StartsWith(c.error_prefix)) << c.name;
}

}  // namespace
}  // namespace tavo_connector
