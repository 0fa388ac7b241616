// The combination records and the rules that turn combinations into texts.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "combos/combos.hpp"
#include "tavo_base/decimal.hpp"

namespace tavo_app_lib::combos {

namespace json = tavo_base::json;
using tavo_base::Decimal;
using tavo_store::journal::Change;

// The pointer parameter only selects the overload by type and is never read. The record is a
// function static, built on the first call, so the returned reference stays valid. The quoted
// names are the JSON keys: a member can be renamed freely, but a changed key changes the data
// exchanged.
const json::Kind& tavo_json_kind(const CombinationsInfo*) {
  static const json::Record<CombinationsInfo> kind{
      "CombinationsInfo",
      json::field("reference", &CombinationsInfo::reference),
      json::field("name", &CombinationsInfo::name),
      json::field("groups", &CombinationsInfo::groups),
      json::field("combinations", &CombinationsInfo::combinations),
      json::field("images", &CombinationsInfo::images),
  };
  return kind;
}

// Key and member differ for "default", since that word is reserved in C++.
const json::Kind& tavo_json_kind(const ComboGridRow*) {
  static const json::Record<ComboGridRow> kind{
      "ComboGridRow",
      json::field("id", &ComboGridRow::id),
      json::field("productId", &ComboGridRow::product_id),
      json::field("productReference", &ComboGridRow::product_reference),
      json::field("productName", &ComboGridRow::product_name),
      json::field("label", &ComboGridRow::label),
      json::field("attributeIds", &ComboGridRow::attribute_ids),
      json::field("reference", &ComboGridRow::reference),
      json::field("ean13", &ComboGridRow::ean13),
      json::field("priceImpact", &ComboGridRow::price_impact),
      json::field("finalTtc", &ComboGridRow::final_ttc),
      json::field("quantity", &ComboGridRow::quantity),
      json::field("default", &ComboGridRow::is_default),
      json::field("imageIds", &ComboGridRow::image_ids),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const ComboGrid*) {
  static const json::Record<ComboGrid> kind{
      "ComboGrid",
      json::field("groups", &ComboGrid::groups),
      json::field("rows", &ComboGrid::rows),
      json::field("simple", &ComboGrid::simple),
      json::field("images", &ComboGrid::images),
  };
  return kind;
}

// "before" and "after" are display texts made by show() or images_text(), not the JSON objects
// that diff() writes into a plan.
const json::Kind& tavo_json_kind(const ComboPreviewLine*) {
  static const json::Record<ComboPreviewLine> kind{
      "ComboPreviewLine",
      json::field("id", &ComboPreviewLine::id),
      json::field("productReference", &ComboPreviewLine::product_reference),
      json::field("label", &ComboPreviewLine::label),
      json::field("before", &ComboPreviewLine::before),
      json::field("after", &ComboPreviewLine::after),
  };
  return kind;
}

// "planId" is filled for a blocked preview too, so "blockedReason" is what tells whether the
// preview was refused.
const json::Kind& tavo_json_kind(const ComboPreview*) {
  static const json::Record<ComboPreview> kind{
      "ComboPreview",
      json::field("planId", &ComboPreview::plan_id),
      json::field("label", &ComboPreview::label),
      json::field("changed", &ComboPreview::changed),
      json::field("unchanged", &ComboPreview::unchanged),
      json::field("products", &ComboPreview::products),
      json::field("negative", &ComboPreview::negative),
      json::field("blockedReason", &ComboPreview::blocked_reason),
      json::field("lines", &ComboPreview::lines),
  };
  return kind;
}

namespace {

// Compared with std::string::size(), so it limits bytes and not characters: in UTF-8 an "é" uses
// two of the 64.
constexpr std::size_t kReferenceMaxBytes = 64;
// An upper limit only. check() accepts shorter codes, such as one of 8 digits, and computes no
// check digit.
constexpr std::size_t kEanMaxDigits = 13;

// True for an empty text, which is how check() lets a draft go without an EAN.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lets a price typed as "2,50" be parsed as "2.50". Both check() and creation_rows() go through
// it, so the text that was checked is the text that is written.
std::string commas_to_dots(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

// Any key not tested here falls through to the default flag, so a key added to the list in diff()
// needs a branch of its own. The price goes out as text, not as a JSON number, which keeps it from
// passing through floating point.
nlohmann::json state_json(const ComboState& state, std::string_view key) {
  if (key == "reference") return state.reference;
  if (key == "ean13") return state.ean13;
  if (key == "priceImpact") return state.price_impact.to_string();
  if (key == "quantity") return state.quantity;
  return state.is_default;
}

}  // namespace

// An unreadable text gives a default Decimal instead of an error, unlike in check(), where the
// same failure refuses the draft.
Decimal impact_of(std::string_view text) {
  auto value = Decimal::parse(text);
  return value ? *value : Decimal();
}

// The values are positional and must follow the order in which ComboState declares its members,
// with the id in third place. Reference and EAN13 are both strings, so swapping them would still
// compile.
ComboState combo_state(const CombinationRow& row) {
  return {row.reference, row.ean13, row.id, impact_of(row.price_impact), row.quantity, row.is_default};
}

// Returns the first problem met, in draft order, or nullopt when there is none. Duplicates are
// looked for among the drafts only, not in the shop. The sets hold views into the drafts' own
// strings, which stay unchanged during the call.
std::optional<std::string> check(std::span<const Draft> drafts) {
  std::set<std::string_view> references;
  std::set<std::string_view> codes;
  for (const Draft& draft : drafts) {
    if (draft.reference.size() > kReferenceMaxBytes) return "référence trop longue : " + draft.reference;
    // insert() reports false for a reference already seen. Empty ones are skipped, so several
    // drafts may go without a reference, and the EAN test below works the same way.
    if (!draft.reference.empty() && !references.insert(draft.reference).second) {
      return "référence en double : " + draft.reference;
    }
    if (!all_digits(draft.ean13) || draft.ean13.size() > kEanMaxDigits) return "EAN13 invalide : " + draft.ean13;
    if (!draft.ean13.empty() && !codes.insert(draft.ean13).second) return "EAN13 en double : " + draft.ean13;
    if (!Decimal::parse(commas_to_dots(draft.price_impact))) return "impact prix invalide : " + draft.price_impact;
  }
  // Needs the whole list, hence its place after the loop. Having no default at all is accepted.
  const auto defaults = std::count_if(drafts.begin(), drafts.end(), [](const Draft& d) { return d.is_default; });
  if (defaults >= 2) return "une seule déclinaison par défaut";
  return std::nullopt;
}

// Writes the id and, of the five compared fields, just those that differ. For combination 42 going
// from 5 to 8 in stock, the pair is the id with quantity 5 and the id with quantity 8. Equal
// states give two objects with the id alone.
std::pair<std::string, std::string> diff(const ComboState& before, const ComboState& after) {
  nlohmann::json old_object{{"id", before.id}};
  nlohmann::json new_object{{"id", after.id}};
  for (std::string_view key : {"reference", "ean13", "priceImpact", "quantity", "default"}) {
    nlohmann::json was = state_json(before, key);
    nlohmann::json now = state_json(after, key);
    if (was == now) continue;
    old_object[std::string(key)] = std::move(was);
    new_object[std::string(key)] = std::move(now);
  }
  return {json::write(old_object), json::write(new_object)};
}

// The kinds are the field names from aspect_of ("stock", "impact"), not the JSON keys of diff()
// ("quantity", "priceImpact"). An unknown kind is shown as the default flag.
std::string show(std::string_view kind, const ComboState& state) {
  if (kind == "impact") return state.price_impact.normalize().to_string() + " €";
  if (kind == "stock") return std::to_string(state.quantity);
  if (kind == "reference") return state.reference;
  if (kind == "ean13") return state.ean13;
  return state.is_default ? "par défaut" : "\u2014";
}

// The order comes from the groups and their values, not from attribute_ids, so the labels of a
// product read alike. With Taille (S = 1, M = 2) before Couleur (Rouge = 7), the ids 7, 2 give
// "Taille M · Couleur Rouge". An id found in no group is left out.
std::string label_of(std::span<const AttributeGroup> groups, std::span<const std::uint64_t> attribute_ids) {
  std::string out;
  for (const AttributeGroup& group : groups) {
    for (const auto& value : group.values) {
      if (std::find(attribute_ids.begin(), attribute_ids.end(), value.id) == attribute_ids.end()) continue;
      if (!out.empty()) out += " \u00b7 ";
      out += group.name + " " + value.name;
    }
  }
  return out;
}

// Shows an image by its position, and by "#" and its id when it is not in the list: ids 4 and 9,
// with 4 at position 2 and 9 unknown, give "image 2, #9".
std::string images_text(std::span<const std::uint64_t> image_ids, std::span<const ProductImage> images) {
  if (image_ids.empty()) return "aucune";
  std::string out;
  for (std::uint64_t id : image_ids) {
    if (!out.empty()) out += ", ";
    const auto image = std::find_if(images.begin(), images.end(), [&](const ProductImage& i) { return i.id == id; });
    out += image != images.end() ? "image " + std::to_string(image->position) : "#" + std::to_string(id);
  }
  return out;
}

// Does no checking itself: drafts that check() would refuse are written out all the same, in their
// given order.
std::vector<std::string> creation_rows(std::span<const Draft> drafts, std::string_view stamp) {
  std::vector<std::string> out;
  out.reserve(drafts.size());
  for (std::size_t at = 0; at < drafts.size(); ++at) {
    const Draft& draft = drafts[at];
    // The index makes clientKey unique within one call, and the stamp sets calls apart: stamp
    // "170" gives "d170-0", then "d170-1".
    const nlohmann::json row{{"attributeIds", draft.attribute_ids},
                             {"clientKey", "d" + std::string(stamp) + "-" + std::to_string(at)},
                             {"default", draft.is_default},
                             {"ean13", draft.ean13},
                             {"priceImpact", commas_to_dots(draft.price_impact)},
                             {"quantity", draft.quantity},
                             {"reference", draft.reference}};
    out.push_back(json::write(row));
  }
  return out;
}

// Adds the impact to the price before tax: price 20, impact 2.50 and rate 20 give 22.50 × 120 /
// 100 = 27. An overflow at any step carries through as nullopt and ends in an empty text rather
// than a wrong price.
std::string final_ttc(const Decimal& price, const Decimal& tax_rate, const Decimal& impact) {
  const Decimal hundred = Decimal::from_int(100);
  auto net = price.checked_add(impact);
  auto factor = hundred.checked_add(tax_rate);
  auto gross = net && factor ? net->checked_mul(*factor) : std::nullopt;
  auto with_tax = gross ? gross->checked_div(hundred) : std::nullopt;
  // Rounded once, at the end, so intermediate steps lose no cents. A half goes to the even digit:
  // 10.125 becomes 10.12.
  return with_tax ? with_tax->round(2, tavo_base::Rounding::HalfEven).to_string() : std::string();
}

// `product` may be null. The row then gets a name made from the product id, such as "Produit #12",
// and no final price, while the combination's own fields are filled as usual. The impact is passed
// on as the shop's own text and parsed only for the final price.
ComboGridRow grid_row(const CombinationRow& row, std::span<const AttributeGroup> groups,
                      const tavo_store::Snapshot* product) {
  ComboGridRow out;
  out.id = row.id;
  out.product_id = row.product_id;
  if (product != nullptr) {
    out.product_reference = product->reference;
    out.product_name = product->name;
    out.final_ttc = final_ttc(product->price, product->tax_rate, impact_of(row.price_impact));
  } else {
    out.product_name = "Produit #" + std::to_string(row.product_id);
  }
  out.label = label_of(groups, row.attribute_ids);
  out.attribute_ids = row.attribute_ids;
  out.reference = row.reference;
  out.ean13 = row.ean13;
  out.price_impact = row.price_impact;
  out.quantity = row.quantity;
  out.is_default = row.is_default;
  out.image_ids = row.image_ids;
  return out;
}

namespace {

// The objects are already JSON text, so they are joined as they are. Writing them as a list of
// strings would quote and escape them. An empty list gives "[]".
std::string array_text(const std::vector<std::string>& objects) {
  std::string out = "[";
  for (std::size_t at = 0; at < objects.size(); ++at) {
    if (at > 0) out += ',';
    out += objects[at];
  }
  return out + "]";
}

}  // namespace

// Makes one change per product, covering all its combinations, in ascending product id as the map
// is ordered. Callers add to before and after in pairs, so the same position in both arrays is the
// same combination.
std::vector<Change> product_changes(const std::map<std::uint64_t, ProductObjects>& products) {
  std::vector<Change> out;
  out.reserve(products.size());
  for (const auto& [id, objects] : products) {
    out.push_back({id, "combinations", array_text(objects.before), array_text(objects.after)});
  }
  return out;
}

}  // namespace tavo_app_lib::combos
