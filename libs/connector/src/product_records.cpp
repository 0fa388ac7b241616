/*
 * Describes how product data maps to and from JSON: texts by language, attribute groups,
 * combinations and editable field values. Each overload returns a static table of key and member
 * pairs, chosen by the type of its unused pointer argument. The tables hold no product data, only
 * the mapping, so one instance serves all values of its type. Changing a key string changes the
 * JSON contract with the other side, while changing a member name matters only inside the C++
 * code.
 */
#include "tavo_connector/product_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

const json::Kind& tavo_json_kind(const Language*) {
  static const json::Record<Language> kind{"Language", json::field("id", &Language::id),
                                           json::field("iso", &Language::iso), json::field("name", &Language::name)};
  return kind;
}

// The row carries both id and langId, so texts that share an id can still be told apart by
// language. Code that indexes these rows by id alone would let one language overwrite another.
const json::Kind& tavo_json_kind(const ProductTexts*) {
  static const json::Record<ProductTexts> kind{"ProductTexts",
                                               json::field("id", &ProductTexts::id),
                                               json::field("langId", &ProductTexts::lang_id),
                                               json::field("reference", &ProductTexts::reference),
                                               json::field("manufacturer", &ProductTexts::manufacturer),
                                               json::field("category", &ProductTexts::category),
                                               json::field("name", &ProductTexts::name),
                                               json::field("descriptionShort", &ProductTexts::description_short),
                                               json::field("metaTitle", &ProductTexts::meta_title),
                                               json::field("metaDescription", &ProductTexts::meta_description),
                                               json::field("linkRewrite", &ProductTexts::link_rewrite)};
  return kind;
}

// Languages travel beside the text items in the same object, which lets a langId be resolved
// without a second document.
const json::Kind& tavo_json_kind(const TextsData*) {
  static const json::Record<TextsData> kind{"TextsData", json::field("languages", &TextsData::languages),
                                            json::field("items", &TextsData::items)};
  return kind;
}

const json::Kind& tavo_json_kind(const AttributeValue*) {
  static const json::Record<AttributeValue> kind{"AttributeValue", json::field("id", &AttributeValue::id),
                                                 json::field("name", &AttributeValue::name),
                                                 json::field("color", &AttributeValue::color)};
  return kind;
}

// isColor belongs to the group while color belongs to the single AttributeValue, so the two can
// disagree as far as this mapping is concerned.
const json::Kind& tavo_json_kind(const AttributeGroup*) {
  static const json::Record<AttributeGroup> kind{
      "AttributeGroup", json::field("id", &AttributeGroup::id), json::field("name", &AttributeGroup::name),
      json::field("isColor", &AttributeGroup::is_color), json::field("values", &AttributeGroup::values)};
  return kind;
}

// productId and imageIds use json::defaulted, so do not rely on either being set by the JSON. The
// remaining entries use json::field.
const json::Kind& tavo_json_kind(const CombinationRow*) {
  static const json::Record<CombinationRow> kind{"CombinationRow",
                                                 json::field("id", &CombinationRow::id),
                                                 json::defaulted("productId", &CombinationRow::product_id),
                                                 json::field("reference", &CombinationRow::reference),
                                                 json::field("ean13", &CombinationRow::ean13),
                                                 json::field("priceImpact", &CombinationRow::price_impact),
                                                 json::field("quantity", &CombinationRow::quantity),
                                                 json::field("default", &CombinationRow::is_default),
                                                 json::field("attributeIds", &CombinationRow::attribute_ids),
                                                 json::defaulted("imageIds", &CombinationRow::image_ids)};
  return kind;
}

// Rows refer to attributes through attributeIds, while names and colours are described by the
// groups, so both lists are needed to show a combination in readable form. Only images uses
// json::defaulted.
const json::Kind& tavo_json_kind(const Combinations*) {
  static const json::Record<Combinations> kind{"Combinations", json::field("groups", &Combinations::groups),
                                               json::field("combinations", &Combinations::combinations),
                                               json::defaulted("images", &Combinations::images)};
  return kind;
}

// Pairs an id with its values, leaving the description of fields to the separate fields entry of
// ProductFields.
const json::Kind& tavo_json_kind(const ProductFieldValues*) {
  static const json::Record<ProductFieldValues> kind{"ProductFieldValues", json::field("id", &ProductFieldValues::id),
                                                     json::field("values", &ProductFieldValues::values)};
  return kind;
}

// Only fields uses json::field; taxRulesGroups and items use json::defaulted. Moving an entry from
// one helper to the other changes how it is handled, even though the key and member stay the same.
const json::Kind& tavo_json_kind(const ProductFields*) {
  static const json::Record<ProductFields> kind{"ProductFields", json::field("fields", &ProductFields::fields),
                                                json::defaulted("taxRulesGroups", &ProductFields::tax_rules_groups),
                                                json::defaulted("items", &ProductFields::items)};
  return kind;
}

}  // namespace tavo_connector
