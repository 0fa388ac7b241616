#pragma once
// Every field a bulk write can change, declared once: the kind of shop
// object it belongs to, how a planned change's texts become the JSON value
// the companion module reads, whether the value the plan saw goes along as
// the one the shop must still hold, and how heavy it makes a request. The
// engine builds its bulk rows from this table; the fake shop reads the same
// names from it.
//
// Standard library only, and no source file: the fake shop, which must stay
// independent of the application's code, includes it without linking the
// engine.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tavo_engine {

// The kinds of shop object a bulk request writes. Combinations, images and
// specific prices travel inside product rows.
enum class Entity { Product, Category, Order, Customer, Group, CartRule };

// How a change's texts become JSON values (the encoders of encoders.hpp).
enum class Encoding {
  Text,           // the text itself as a JSON string, decimals included
  Flag,           // true exactly when the text is "true"
  Id,             // an unsigned integer, null when the text is not one
  IdList,         // the unsigned integers of a comma-separated list
  Json,           // the text parsed as JSON, null when it does not parse
  Creation,       // create_value: a new object's payload, or the deletion of what it made
  SpecificPrice,  // specific_price_value
  Images,         // images_value
  Combinations,   // combinations_value
};

// Whether the plan's old value goes to the shop under `expect`, for its
// conflict check (never for a forced retry).
enum class Expect {
  Always,
  UnlessOldEmpty,  // an unset reference gives the shop nothing to compare
  Never,           // whole objects created or replaced, and values the shop cannot compare
};

// How many rows one request carries: the heaviest field of a plan decides.
enum class Weight {
  Light,          // plain values
  Heavy,          // names, texts, stock, links, combinations, customer and order changes
  Images,         // the shop fetches and resizes every image
  HeavyOrImages,  // a product creation: heavy, and images when its payload lists some
};

struct BulkField {
  std::string_view name;
  Entity entity;
  Encoding encoding;
  Expect expect;
  Weight weight;
  // The key the expected value goes under when it is not the field's own: a
  // state changed without e-mail is still checked against the state.
  std::string_view expect_as;
};

inline constexpr BulkField kBulkFields[] = {
    // Products: catalog edits, texts, images, duplication, combinations,
    // promotions, imports.
    {"active", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"price", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"wholesalePrice", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"quantity", Entity::Product, Encoding::Text, Expect::Always, Weight::Heavy},
    {"reference", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"ean13", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"name", Entity::Product, Encoding::Text, Expect::Always, Weight::Heavy},
    {"weight", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"manufacturer", Entity::Product, Encoding::Id, Expect::UnlessOldEmpty, Weight::Light},
    {"categories", Entity::Product, Encoding::IdList, Expect::Always, Weight::Heavy},
    {"defaultCategory", Entity::Product, Encoding::Text, Expect::Always, Weight::Heavy},
    {"texts", Entity::Product, Encoding::Json, Expect::Always, Weight::Heavy},
    {"images", Entity::Product, Encoding::Images, Expect::Never, Weight::Images},
    {"create", Entity::Product, Encoding::Creation, Expect::Never, Weight::HeavyOrImages},
    {"combinations", Entity::Product, Encoding::Combinations, Expect::Never, Weight::Heavy},
    {"specificPrice", Entity::Product, Encoding::SpecificPrice, Expect::Never, Weight::Light},
    // Products: the extra fields the catalog cache does not hold.
    {"upc", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"isbn", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"mpn", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"supplierReference", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"location", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"width", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"height", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"depth", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"minimalQuantity", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"lowStockThreshold", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"lowStockAlert", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"outOfStock", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"visibility", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"availableForOrder", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"showPrice", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"onlineOnly", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"condition", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"onSale", Entity::Product, Encoding::Flag, Expect::Always, Weight::Light},
    {"availableDate", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"taxRulesGroup", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    {"ecotax", Entity::Product, Encoding::Text, Expect::Always, Weight::Light},
    // Categories.
    {"categoryName", Entity::Category, Encoding::Text, Expect::Always, Weight::Light},
    {"categoryTexts", Entity::Category, Encoding::Json, Expect::Always, Weight::Light},
    {"categoryImage", Entity::Category, Encoding::Json, Expect::Never, Weight::Light},
    {"categoryActive", Entity::Category, Encoding::Flag, Expect::Always, Weight::Light},
    {"categoryParent", Entity::Category, Encoding::Id, Expect::Always, Weight::Light},
    {"categoryPosition", Entity::Category, Encoding::Id, Expect::Always, Weight::Light},
    {"categoryCreate", Entity::Category, Encoding::Creation, Expect::Never, Weight::Light},
    // Orders. "lock" is sent by the order locks, never planned.
    {"state", Entity::Order, Encoding::Id, Expect::Always, Weight::Heavy},
    {"stateQuiet", Entity::Order, Encoding::Id, Expect::Always, Weight::Heavy, "state"},
    {"tracking", Entity::Order, Encoding::Text, Expect::Always, Weight::Heavy},
    {"lock", Entity::Order, Encoding::Text, Expect::Never, Weight::Light},
    // Customers.
    {"newsletter", Entity::Customer, Encoding::Flag, Expect::Always, Weight::Heavy},
    {"groups", Entity::Customer, Encoding::IdList, Expect::Always, Weight::Heavy},
    // Customer groups.
    {"groupName", Entity::Group, Encoding::Text, Expect::Always, Weight::Light},
    {"groupReduction", Entity::Group, Encoding::Text, Expect::Always, Weight::Light},
    {"groupShowPrices", Entity::Group, Encoding::Flag, Expect::Always, Weight::Light},
    {"groupTaxIncluded", Entity::Group, Encoding::Flag, Expect::Always, Weight::Light},
    {"groupDelete", Entity::Group, Encoding::Id, Expect::Always, Weight::Light},
    {"groupCreate", Entity::Group, Encoding::Creation, Expect::Never, Weight::Light},
    // Cart rules.
    {"cartRuleDelete", Entity::CartRule, Encoding::Text, Expect::Always, Weight::Light},
};

// Field names are compared exactly, case included.
constexpr const BulkField* bulk_field(std::string_view name) {
  for (const BulkField& field : kBulkFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The entity's name in a bulk request.
constexpr std::string_view entity_name(Entity entity) {
  switch (entity) {
    case Entity::Product: return "product";
    case Entity::Category: return "category";
    case Entity::Order: return "order";
    case Entity::Customer: return "customer";
    case Entity::Group: return "group";
    case Entity::CartRule: return "cart_rule";
  }
  return "";
}

constexpr std::optional<Entity> entity_named(std::string_view name) {
  for (const Entity entity :
       {Entity::Product, Entity::Category, Entity::Order, Entity::Customer, Entity::Group, Entity::CartRule}) {
    if (entity_name(entity) == name) return entity;
  }
  return std::nullopt;
}

constexpr std::size_t batch_size(Weight weight) {
  switch (weight) {
    case Weight::Light: return 500;
    case Weight::Heavy:
    case Weight::HeavyOrImages: return 50;
    case Weight::Images: return 5;
  }
  return 500;
}

// Whether a row that sets this field creates its object (it goes out with
// the id 0).
constexpr bool creates_object(const BulkField& field) { return field.encoding == Encoding::Creation; }

// Whether the field's value names an object of its own (a specific price, a
// combination, an image, a created record) rather than being the one value
// of a field: two changes of such a field on one object are two objects
// written, never a later value replacing an earlier one.
constexpr bool carries_own_key(const BulkField& field) {
  switch (field.encoding) {
    case Encoding::Creation:
    case Encoding::SpecificPrice:
    case Encoding::Images:
    case Encoding::Combinations: return true;
    case Encoding::Text:
    case Encoding::Flag:
    case Encoding::Id:
    case Encoding::IdList:
    case Encoding::Json: return false;
  }
  return false;
}

}  // namespace tavo_engine
