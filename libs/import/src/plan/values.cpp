// Import cells as typed values, with the French message of a refused cell.

#include <algorithm>
#include <nlohmann/json.hpp>
#include "../fill.hpp"

#include "planner.hpp"
#include "tavo_base/parse_unsigned.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_import/values.hpp"

namespace tavo_import::plan::detail {

namespace unicode = tavo_base::unicode;
using tavo_import::detail::fill_in;

namespace {

// This limit and the next count code points, so an accented letter weighs one; the URL limits
// below count bytes.
constexpr std::size_t kMaxReference = 64;
constexpr std::size_t kMaxName = 128;
constexpr std::size_t kEanLength = 13;
constexpr std::size_t kMaxImages = 20;
constexpr std::size_t kMinUrlBytes = 12;
constexpr std::size_t kMaxUrlBytes = 2000;

// Pieces cut at any of `separators`, trimmed, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view cell, std::string_view separators) {
  // The pieces are views into the cell and are valid only as long as its text is.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // A start equal to the size is still allowed: it yields an empty last piece, which is dropped.
  // The next start is then past the size and ends the loop.
  while (start <= cell.size()) {
    std::size_t end = cell.find_first_of(separators, start);
    if (end == std::string_view::npos) end = cell.size();
    std::string_view piece = unicode::trim(cell.substr(start, end - start));
    if (!piece.empty()) out.push_back(piece);
    start = end + 1;
  }
  return out;
}

// Results have three outcomes: an error refuses the cell, an empty optional means it holds
// nothing, and a value is what was read.
std::expected<std::optional<Value>, std::string> reject(std::string message) {
  return std::unexpected(std::move(message));
}

std::expected<std::optional<Value>, std::string> decimal_cell(Field field, std::string_view cell) {
  auto value = parse_decimal(cell);
  if (!value) return reject(not_numeric(field, cell));
  if (value->is_negative()) return reject(fill_in("{} négatif", field_label(field)));
  return Value{*value};
}

std::expected<std::optional<Value>, std::string> stock_cell(std::string_view cell) {
  auto value = parse_decimal(cell);
  // Trailing zeros don't count as decimals: 12.0 normalizes to scale 0 and passes, 2.5 keeps scale
  // 1 and is refused. Unlike decimal_cell, this accepts a negative number.
  if (!value || value->normalize().scale() != 0) return reject(fill_in("Stock « {} » non numérique", cell));
  auto whole = value->to_int64();
  if (!whole) return reject("stock hors limites");
  return Value{*whole};
}

std::expected<std::optional<Value>, std::string> ean_cell(std::string_view cell) {
  std::size_t digits = 0;
  for (char c : cell)
    if (c >= '0' && c <= '9') ++digits;
  // Both counts can equal 13 only when every byte is a digit. The code stays text, which preserves
  // leading zeros.
  if (digits != kEanLength || cell.size() != kEanLength)
    return reject(fill_in("EAN13 « {} » : {} chiffres au lieu de 13", cell, digits));
  return Value{std::string(cell)};
}

std::expected<std::optional<Value>, std::string> category_list(std::string_view cell, CategoryMemo& memo) {
  Ids ids;
  for (std::string_view piece : pieces(cell, "|,\n")) {
    const auto& id = memo.resolve(piece);
    if (!id) return reject(id.error());
    // Repeats are dropped but the order of first mention is kept, because categories_of may take
    // the first id as the default.
    if (std::ranges::find(ids, *id) == ids.end()) ids.push_back(*id);
  }
  // A cell made only of separators counts as empty, so a stored list has at least one id.
  if (ids.empty()) return std::optional<Value>{};
  return Value{std::move(ids)};
}

std::expected<std::optional<Value>, std::string> image_list(std::string_view cell) {
  Urls urls;
  // A space separates URLs too, whereas category_list leaves it out so that names may contain
  // spaces.
  for (std::string_view piece : pieces(cell, "|,\n ")) {
    const bool scheme = piece.starts_with("https://") || piece.starts_with("http://");
    if (!scheme || piece.size() < kMinUrlBytes || piece.size() > kMaxUrlBytes)
      return reject(fill_in("image « {} » : URL http:// ou https:// attendue", piece));
    urls.list.emplace_back(piece);
  }
  // Checked after the loop so that the message can give the full number of images.
  if (urls.list.size() > kMaxImages)
    return reject(fill_in("{} images : {} au plus par ligne", urls.list.size(), kMaxImages));
  if (urls.list.empty()) return std::optional<Value>{};
  return Value{std::move(urls)};
}

}  // namespace

// Failures are cached like successes, so a category repeated down the file is looked up once. The
// key is the exact text: two spellings that differ in case get separate entries.
const std::expected<std::uint64_t, std::string>& CategoryMemo::resolve(std::string_view text) {
  auto found = cache_.find(std::string(text));
  if (found == cache_.end()) found = cache_.emplace(std::string(text), categories_.resolve(text)).first;
  return found->second;
}

std::string not_numeric(Field field, std::string_view cell) {
  return fill_in("{} « {} » non numérique", field_label(field), cell);
}

std::expected<std::optional<Value>, std::string> parse_cell(Field field, std::string_view raw,
                                                            const PlanContext& context, CategoryMemo& memo) {
  // Trimming comes first, so the length limits and the messages concern the visible text, and a
  // blank cell is accepted without a value whatever the field.
  const std::string_view cell = unicode::trim(raw);
  if (cell.empty()) return std::optional<Value>{};
  switch (field) {
    case Field::Reference:
      if (unicode::count_code_points(cell) > kMaxReference) return reject(fill_in("{} trop long", field_label(field)));
      return Value{std::string(cell)};
    case Field::Ean13: return ean_cell(cell);
    case Field::Name:
      if (unicode::count_code_points(cell) > kMaxName) return reject(fill_in("{} trop long", field_label(field)));
      return Value{std::string(cell)};
    case Field::WholesalePrice:
    case Field::Price:
    case Field::PriceTtc:
    case Field::Weight: return decimal_cell(field, cell);
    case Field::Quantity:
    case Field::QuantityAdd: return stock_cell(cell);
    case Field::Active: {
      auto flag = parse_bool(cell);
      if (!flag) return reject(fill_in("Actif « {} » : oui ou non attendu", cell));
      return Value{*flag};
    }
    case Field::Manufacturer: {
      // The lookup uses the lowercased name, so the keys of the map must be lowercase. The cell's
      // own spelling is stored beside the id for display to show.
      auto found = context.manufacturers.find(unicode::to_lower(cell));
      if (found == context.manufacturers.end()) return reject(fill_in("Marque « {} » inconnue", cell));
      return Value{NamedId{std::string(cell), found->second}};
    }
    case Field::Categories: return category_list(cell, memo);
    case Field::DefaultCategory: {
      const auto& id = memo.resolve(cell);
      if (!id) return reject(id.error());
      return Value{NamedId{std::string(cell), *id}};
    }
    case Field::Images: return image_list(cell);
    case Field::ParentReference:
    case Field::Attributes: return Value{std::string(cell)};
  }
  return std::optional<Value>{};
}

// Gives nothing when the row sets neither categories nor a default. With only a default of 5 and
// current ids 2 and 8, the result is 2, 5, 8 with 5 as default.
std::optional<CategoryChoice> categories_of(const Values& values, const Ids& current, std::uint64_t current_default) {
  const Ids* listed = get<Ids>(values, Field::Categories);
  const NamedId* chosen = get<NamedId>(values, Field::DefaultCategory);
  if (!listed && !chosen) return std::nullopt;
  CategoryChoice out{listed ? *listed : current, 0};
  if (chosen) {
    out.default_id = chosen->id;
  } else if (std::ranges::find(*listed, current_default) != listed->end()) {
    // The present default survives if it is in the new list: 7, 3 with a current default of 3
    // keeps 3, while a current default of 9 gives way to 7.
    out.default_id = current_default;
  } else {
    out.default_id = listed->front();
  }
  // The default must belong to the ids, so it is added without a check; sorting then puts a repeat
  // next to its twin, which std::unique needs to remove it.
  out.ids.push_back(out.default_id);
  std::ranges::sort(out.ids);
  out.ids.erase(std::unique(out.ids.begin(), out.ids.end()), out.ids.end());
  return out;
}

std::expected<std::optional<Decimal>, std::string> final_price(const Values& values, const Decimal& rate,
                                                               std::string_view ttc_cell) {
  // A price before tax wins over a tax-included one when both are filled. The raw cell text serves
  // only for the error message.
  if (const Decimal* price = get<Decimal>(values, Field::Price)) return *price;
  if (const Decimal* ttc = get<Decimal>(values, Field::PriceTtc)) {
    auto ht = ht_from_ttc(*ttc, rate);
    if (!ht) return std::unexpected(not_numeric(Field::PriceTtc, ttc_cell));
    return *ht;
  }
  return std::optional<Decimal>{};
}

// The key is a JSON field name and the text its serialized value; keys without a case of their own
// show the text as it is.
std::string display(const Values& values, const Categories& categories, std::string_view key, std::string_view text) {
  if (key == "images") {
    // The last argument turns off exceptions: malformed text gives a discarded value, which is no
    // array and so counts as 0.
    auto list = nlohmann::json::parse(text, nullptr, false);
    std::size_t count = 0;
    if (list.is_array() && std::ranges::all_of(list, [](const auto& v) { return v.is_string(); })) count = list.size();
    return fill_in("+{} URL", count);
  }
  if (key == "categories") {
    std::string out;
    for (std::uint64_t id : tavo_base::parse_unsigned_list(text)) {
      if (!out.empty()) out += " · ";
      out += categories.name(id);
    }
    return out;
  }
  if (key == "manufacturer") {
    // The name comes from the row's parsed values, not from the text argument.
    const NamedId* maker = get<NamedId>(values, Field::Manufacturer);
    return maker ? maker->text : std::string();
  }
  if (key == "defaultCategory") return categories.name(tavo_base::parse_unsigned(text).value_or(0));
  return std::string(text);
}

std::int64_t initial_quantity(const Values& values) {
  // A fixed stock wins over an added one: 10 fixed and 4 added gives 10. With neither, the
  // quantity is 0.
  if (const auto* set = get<std::int64_t>(values, Field::Quantity)) return *set;
  if (const auto* added = get<std::int64_t>(values, Field::QuantityAdd)) return *added;
  return 0;
}

// The pair is the reference, then the EAN13. The code used as key comes from its cell, the other
// from the parsed values, or is empty if absent.
std::pair<std::string, std::string> new_codes(const Values& values, MatchKey key, const std::string& key_cell) {
  const std::string* reference = get<std::string>(values, Field::Reference);
  const std::string* ean13 = get<std::string>(values, Field::Ean13);
  if (key == MatchKey::Ean13) return {reference != nullptr ? *reference : std::string(), key_cell};
  return {key_cell, ean13 != nullptr ? *ean13 : std::string()};
}

// Names the filled fields that belong to a product as a whole, in the order of the array: a name
// and a weight give "Nom, Poids". The result is empty when there are none.
std::string ignored_for_combo(const Values& values) {
  static constexpr std::array kProductOnly{
      Field::Name,         Field::WholesalePrice, Field::Weight,          Field::Active,
      Field::Manufacturer, Field::Categories,     Field::DefaultCategory, Field::Images};
  std::string out;
  for (Field field : kProductOnly) {
    if (!has(values, field)) continue;
    if (!out.empty()) out += ", ";
    out += field_label(field);
  }
  return out;
}

// The result includes the surrounding quotes and escapes. The text must be valid UTF-8, as dump
// throws otherwise.
std::string json_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace tavo_import::plan::detail
