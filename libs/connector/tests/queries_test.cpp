/*
 * Checks the exact query strings built from id lists, promo selections and PDF requests, including
 * the order of their parts.
 */
#include "tavo_connector/queries.hpp"

#include <gtest/gtest.h>

namespace tavo_connector {
namespace {

TEST(JoinIds, DecimalInOrderWithDuplicates) {
  EXPECT_EQ(join_ids(std::vector<std::uint64_t>{}), "");
  EXPECT_EQ(join_ids(std::vector<std::uint64_t>{3, 1, 3, 18446744073709551615u}), "3,1,3,18446744073709551615");
}

TEST(PromoQuery, Query) {
  // An empty id list still gives "ids=", which keeps it distinct from all(). Campaign names are
  // percent-encoded by UTF-8 byte, so é becomes %C3%A9; the commas between ids stay plain.
  const struct {
    PromoQuery query;
    const char* text;
  } cases[] = {
      {PromoQuery::all(), ""},
      {PromoQuery::ids({}), "ids="},
      {PromoQuery::ids({12, 7, 12}), "ids=12,7,12"},
      {PromoQuery::by_campaign("Soldes été"), "campaign=Soldes%20%C3%A9t%C3%A9"},
      {PromoQuery::by_campaign("a-b.c_d"), "campaign=a-b.c_d"},
      {PromoQuery::by_campaign("~&=+/%"), "campaign=%7E%26%3D%2B%2F%25"},
      {PromoQuery::by_campaign(""), "campaign="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.query.query(), c.text);
}

TEST(PdfQuery, Query) {
  PdfQuery query{{12, 15}, "invoice", PdfQuery::Period{"2025-01-01", "2025-01-31"}, true};
  EXPECT_EQ(query.query(), "ids=12,15&type=invoice&split=1&from=2025-01-01&to=2025-01-31");
  // Without a period, from and to disappear together instead of being sent empty.
  query.period.reset();
  EXPECT_EQ(query.query(), "ids=12,15&type=invoice&split=1");
  // Nothing is encoded: the caller's texts go through as they are.
  EXPECT_EQ((PdfQuery{{}, "slip", std::nullopt, false}).query(), "ids=&type=slip&split=0");
}

}  // namespace
}  // namespace tavo_connector
