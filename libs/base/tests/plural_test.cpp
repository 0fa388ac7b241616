/*
 * Checks the ending plural() returns for a count: none for 1, "s" for the larger counts tried, and
 * for 0 whatever the Zero argument says.
 */
#include "tavo_base/plural.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

namespace tavo_base {
namespace {

TEST(Plural, OneIsSingularAndNoneFollowsItsRule) {
  const std::tuple<std::uint64_t, Zero, std::string_view> cases[] = {
      {0, Zero::Singular, ""},   // "0 produit"
      {1, Zero::Singular, ""},   // "1 produit"
      {2, Zero::Singular, "s"},  // "2 produits"
      {UINT64_MAX, Zero::Singular, "s"},
      {0, Zero::Plural, "s"},  // "0 champs"
      {1, Zero::Plural, ""},   // "1 champ"
      {2, Zero::Plural, "s"},  // "2 champs"
  };
  for (const auto& [count, zero, ending] : cases) EXPECT_EQ(plural(count, zero), ending) << count;
  // Without a rule, 0 takes the singular form.
  EXPECT_EQ(std::string_view(plural(0)), "");
}

}  // namespace
}  // namespace tavo_base
