#include "tavo_engine/bulk_fields.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavo_engine {
namespace {

// Plans and the shop name fields by their text alone: a name declared twice
// would leave the second entry unreachable.
TEST(BulkFieldsTest, EachNameIsDeclaredOnce) {
  std::set<std::string_view> names;
  for (const BulkField& field : kBulkFields) EXPECT_TRUE(names.insert(field.name).second) << field.name;
  EXPECT_EQ(bulk_field("Active"), nullptr);
  EXPECT_EQ(bulk_field("stateQuiet")->expect_as, "state");
}

TEST(BulkFieldsTest, EntitiesGoByTheirRequestNames) {
  for (const Entity entity :
       {Entity::Product, Entity::Category, Entity::Order, Entity::Customer, Entity::Group, Entity::CartRule}) {
    EXPECT_EQ(entity_named(entity_name(entity)), entity) << entity_name(entity);
  }
  EXPECT_EQ(entity_name(Entity::CartRule), "cart_rule");
  EXPECT_EQ(entity_named("produit"), std::nullopt);
}

}  // namespace
}  // namespace tavo_engine
