/*
 * Checks that a JSON column mapping is read with null for an unmapped column and exact lower-case
 * field names, so "Email" is refused just as the unknown "phone" is, and that anything but a
 * sequence, here a map, fails with its own message.
 */
#include "tavo_import/customer_field.hpp"

#include <gtest/gtest.h>

namespace json = tavo_base::json;
using tavo_import::customers::CustomerField;

namespace {

TEST(CustomerFieldArgs, MappingOfOptionalFields) {
  using Mapping = std::vector<std::optional<CustomerField>>;
  auto mapping = json::read_value<Mapping>(R"([null,"email","groups"])");
  ASSERT_TRUE(mapping) << mapping.error();
  EXPECT_EQ(*mapping, (Mapping{std::nullopt, CustomerField::Email, CustomerField::Groups}));
  EXPECT_EQ(json::read_value<Mapping>(R"([null,"Email"])").error(),
            "unknown variant `Email`, expected one of `email`, `groups`, `newsletter`");
  EXPECT_EQ(json::read_value<Mapping>(R"([null,"phone"])").error(),
            "unknown variant `phone`, expected one of `email`, `groups`, `newsletter`");
  EXPECT_EQ(json::read_value<Mapping>(R"({"a":1})").error(), "invalid type: map, expected a sequence");
}

}  // namespace
