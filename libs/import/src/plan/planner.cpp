// The row loop of the product import: each row is checked, matched to a
// product or a combination, and turned into writes, a creation or a message.

#include "planner.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include "../fill.hpp"

#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_core/categories.hpp"

namespace tavo_import::plan::detail {

namespace unicode = tavo_base::unicode;
using tavo_import::detail::fill_in;

namespace {

// A header with fewer columns than this turns the width check in plan_row off, so a two-column
// file is still planned row by row.
constexpr std::size_t kMinColumns = 3;

// Both the row keys and the reference indexes go through here, so " AB-1 " in the file finds a
// product stored as "ab-1".
std::string lowered_trim(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

std::string bool_text(bool value) { return value ? "true" : "false"; }

// price × (rate + 100) / 100 at the cent; nothing on overflow.
std::optional<Decimal> ttc_cents(const Decimal& price, const Decimal& rate) {
  // A price of 10 at a rate of 20 gives a factor of 120, a product of 1200 and a result of 12.00.
  // Dividing last keeps a rounded ratio from being multiplied by the price.
  static const Decimal kHundred = Decimal::from_int(100);
  auto factor = rate.checked_add(kHundred);
  if (!factor) return std::nullopt;
  auto gross = price.checked_mul(*factor);
  if (!gross) return std::nullopt;
  auto ttc = gross->checked_div(kHundred);
  if (!ttc) return std::nullopt;
  return ttc->round(2);
}

// The change a row value makes to the product, appended when its texts
// differ; the row's rejection when the value cannot be applied.
std::optional<std::string> propose_change(Field field, const Value& value, const Product& product,
                                          std::string_view cell, std::vector<ProductChange>& changes) {
  // Values are compared in the text form that will be written, so two numbers that format alike
  // make no change.
  auto propose = [&](const char* key, std::string before, std::string after) {
    if (before != after) changes.push_back(ProductChange{field, key, std::move(before), std::move(after)});
  };
  switch (field) {
    case Field::Reference: propose("reference", product.reference, std::get<std::string>(value)); break;
    case Field::Ean13: propose("ean13", product.ean13, std::get<std::string>(value)); break;
    case Field::Name: propose("name", product.name, std::get<std::string>(value)); break;
    case Field::WholesalePrice:
      propose("wholesalePrice", money(product.wholesale_price), money(std::get<Decimal>(value)));
      break;
    case Field::Price: propose("price", money(product.price), money(std::get<Decimal>(value))); break;
    case Field::PriceTtc: {
      const Decimal& ttc = std::get<Decimal>(value);
      // The comparison is made on the tax-included side, at the cent. A stored price of 8.33 at 20
      // % comes to 9.996, so 10.00: a cell of 10.00 then changes nothing, although converting it
      // back gives 8.3333…. When the cents do differ, the write goes to the tax-excluded "price"
      // key.
      auto current = ttc_cents(product.price, product.tax_rate);
      auto ht = ht_from_ttc(ttc, product.tax_rate);
      if (!current.has_value() || !ht.has_value()) return not_numeric(field, cell);
      if (current.value() != ttc.round(2)) propose("price", money(product.price), money(ht.value()));
      break;
    }
    case Field::Quantity:
      propose("quantity", std::to_string(product.quantity), std::to_string(std::get<std::int64_t>(value)));
      break;
    case Field::QuantityAdd: {
      const std::int64_t added = std::get<std::int64_t>(value);
      if (added == 0) break;
      std::int64_t total = 0;
      // The builtin returns true when the sum does not fit in 64 signed bits, and the row is then
      // refused instead of storing a wrapped stock. Otherwise the write holds the total, not the
      // increment: a stock of 5 with -2 added is proposed as 5 to 3.
      if (__builtin_add_overflow(product.quantity, added, &total)) return "stock hors limites";
      propose("quantity", std::to_string(product.quantity), std::to_string(total));
      break;
    }
    case Field::Weight: propose("weight", money(product.weight), money(std::get<Decimal>(value))); break;
    case Field::Active: propose("active", bool_text(product.active), bool_text(std::get<bool>(value))); break;
    case Field::Manufacturer: {
      // Without a brand the old text stays empty: undoing then removes the
      // new one.
      const std::uint64_t current = product.manufacturer.value_or(0);
      // A missing brand and a brand id of 0 both give an empty old text here; record_update tells
      // them apart.
      propose("manufacturer", current == 0 ? "" : std::to_string(current), std::to_string(std::get<NamedId>(value).id));
      break;
    }
    // The old text is empty whatever images the product has, so a filled images cell counts as a
    // change each time.
    case Field::Images: propose("images", "", nlohmann::json(std::get<Urls>(value).list).dump()); break;
    // The two category fields depend on each other and are settled together by update_product
    // after its field loop. The parent reference and the attributes change nothing on a product.
    case Field::Categories:
    case Field::DefaultCategory:
    case Field::ParentReference:
    case Field::Attributes: break;
  }
  return std::nullopt;
}

}  // namespace

// The planner keeps references to its arguments and its indexes hold pointers into the context's
// products and combinations, so all of them must outlive it and stay unmodified.
Planner::Planner(const Table& table, const Options& options, const PlanContext& context, std::size_t shown)
    : table_(table),
      rows_(table.rows()),
      options_(options),
      context_(context),
      shown_(shown),
      memo_(context.categories) {
  // When two columns are mapped to the same field, the leftmost one is read and the other is
  // ignored.
  for (std::size_t column = 0; column < options.mapping.size(); ++column)
    if (const auto& field = options.mapping[column]; field && !columns_[static_cast<std::size_t>(*field)])
      columns_[static_cast<std::size_t>(*field)] = column;

  for (const Product& product : context.products) {
    products_by_id_.try_emplace(product.id, &product);
    // Products with a blank key stay out of the index. Those sharing a key are all kept under it,
    // because match needs their number to refuse an ambiguous row.
    if (std::string key = lookup_key(options.key == MatchKey::Ean13 ? product.ean13 : product.reference); !key.empty())
      products_by_key_[key].push_back(&product);
    if (options.key == MatchKey::Reference) continue;  // the key index is the reference index
    if (std::string reference = lowered_trim(product.reference); !reference.empty())
      products_by_reference_[reference].push_back(&product);
  }
  for (const Combination& combination : context.combinations) {
    combos_by_product_[combination.product_id].push_back(&combination);
    if (std::string key = lookup_key(options.key == MatchKey::Ean13 ? combination.ean13 : combination.reference);
        !key.empty())
      combos_by_key_[key].push_back(&combination);
  }
  // This needs columns_ to be filled, since it reads the key column of each row.
  find_repeated_keys();
}

// Each row's key once; the lines of a key found on several rows, kept only
// for such keys (a price list rarely repeats one).
void Planner::find_repeated_keys() {
  // The cast requires the MatchKey values to equal the positions of the same fields in Field; run
  // relies on this too.
  const auto key_column = columns_[static_cast<std::size_t>(options_.key)];
  // first_row and repeats_ hold views into these strings. The vector must be complete before the
  // first view is taken and unchanged afterwards, because moving a short string also moves its
  // characters.
  row_keys_.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row)
    row_keys_.push_back(lowered_trim(cell(row, key_column).value_or("")));
  repeated_.assign(rows_.size(), false);
  std::unordered_map<std::string_view, std::size_t> first_row;
  first_row.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const std::string_view key = row_keys_[row];
    // Blank keys are not duplicates of each other; plan_row refuses each with its own message.
    if (key.empty()) continue;
    const auto [first, fresh] = first_row.try_emplace(key, row);
    if (fresh) continue;
    std::vector<std::uint64_t>& lines = repeats_[key];
    if (lines.empty()) {
      lines.push_back(first->second + 2);
      repeated_[first->second] = true;
    }
    lines.push_back(row + 2);
    repeated_[row] = true;
  }
}

std::string_view Planner::key_label() const {
  return field_label(options_.key == MatchKey::Ean13 ? Field::Ean13 : Field::Reference);
}

std::optional<std::string_view> Planner::cell(std::size_t row, std::optional<std::size_t> column) const {
  const RowView cells = rows_[row];
  // An unmapped field and a row too short to reach the column both read as absent, so callers need
  // no width check of their own.
  if (!column || *column >= cells.size()) return std::nullopt;
  return cells[*column];
}

std::string Planner::lookup_key(std::string_view text) const {
  // This must normalize exactly as match prepares its search key, or existing products would be
  // reported as absent. EAN13 keys keep their case here, while row_keys_ is lowercased in both
  // modes.
  return options_.key == MatchKey::Ean13 ? std::string(unicode::trim(text)) : lowered_trim(text);
}

// The result is moved out of the planner at the end, so this can be called only once per instance.
Planned Planner::run() {
  out_.lines.reserve(rows_.size());
  // At most one write per mapped field and row (the category fields two):
  // reserved once, the writes of a large price list are never moved while
  // the list grows, and the pages a smaller plan leaves untouched cost no
  // memory.
  std::size_t per_row = 0;
  // Either category column alone can change both the category set and the default, hence two.
  // Name, price and categories mapped over 1000 rows reserve 4000 writes.
  for (const auto& field : options_.mapping)
    if (field) per_row += *field == Field::Categories || *field == Field::DefaultCategory ? 2 : 1;
  out_.writes.reserve(rows_.size() * per_row);
  // Compared with shown_ to decide whether a row gets its diffs. With shown_ at 100, others at 102
  // and 3 combination creations planned, 2 is below 3 and the row is still detailed. Testing
  // others < shown_ first keeps the unsigned subtraction from wrapping.
  std::size_t others = 0;  // lines so far neither in error nor missing
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    Row row{index, Line{}, Values{}, {}};
    row.line.line = index + 2;
    row.line.key =
        std::string(unicode::trim(cell(index, columns_[static_cast<std::size_t>(options_.key)]).value_or("")));
    row.line.name =
        std::string(unicode::trim(cell(index, columns_[static_cast<std::size_t>(Field::Name)]).value_or("")));
    // Error is the starting state: a step that returns early only has to set the detail, and a
    // step that succeeds must replace the action.
    row.line.action = Action::Error;
    // A combination creation can still turn into an error when the file is
    // read through (`withdraw_waiting_creations`), so each one planned so
    // far may let a later line in among those shown.
    row.detailed = others < shown_ || others - shown_ < out_.combo_creations.size();
    plan_row(row);
    if (row.line.action != Action::Error && row.line.action != Action::Missing) ++others;
    out_.counts.add(row.line.action);
    out_.lines.push_back(std::move(row.line));
  }
  // A planned combination creation can be judged only once all rows are known, so this waits for
  // the end of the loop.
  withdraw_waiting_creations();
  return std::move(out_);
}

void Planner::plan_row(Row& row) {
  Line& line = row.line;
  const std::size_t width = rows_[row.index].size();
  // The width comes before the key, so that a row cut short by a wrong separator gets this message
  // and not one about an empty key. A one-cell row under a five-column header stops here.
  if (table_.headers().size() >= kMinColumns && width < kMinColumns) {
    line.detail = fill_in("Ligne incomplète : {} colonne{} seulement (séparateur ?)", width, tavo_base::plural(width));
    return;
  }
  if (line.key.empty()) {
    line.detail = fill_in("{} vide : ligne non rapprochable", key_label());
    return;
  }
  if (repeated_[row.index]) {
    std::string others;
    for (std::uint64_t other : repeats_.at(row_keys_[row.index])) {
      if (other == line.line) continue;
      if (!others.empty()) others += ", ";
      others += std::to_string(other);
    }
    line.detail = fill_in("{} en double (aussi ligne {})", key_label(), others);
    return;
  }
  // When read_values returns false it has already written the line's detail.
  if (read_values(row)) match(row);
}

bool Planner::read_values(Row& row) {
  Line& line = row.line;
  // Cells are read in Field order, not column order, and the first one that fails to parse rejects
  // the whole row.
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    auto text = cell(row.index, columns_[f]);
    if (!text) continue;
    // Stored before parsing as a view into the table; later messages about a price that cannot be
    // converted quote this text.
    row.cells[f] = unicode::trim(*text);
    auto value = parse_cell(static_cast<Field>(f), *text, context_, memo_);
    if (!value) {
      line.detail = std::move(value.error());
      return false;
    }
    row.values[f] = std::move(*value);
  }
  // Both columns end up in the same "price" write, so neither could take precedence. A blank cell
  // leaves its slot empty and does not count as filled.
  if (has(row.values, Field::Price) && has(row.values, Field::PriceTtc)) {
    line.detail = "prix HT et TTC tous deux renseignés : gardez-en un";
    return false;
  }
  // Both would write "quantity", one as a fixed stock and one relative to the current stock.
  if (has(row.values, Field::Quantity) && has(row.values, Field::QuantityAdd)) {
    line.detail = "stock à fixer et à ajouter tous deux renseignés";
    return false;
  }
  return true;
}

void Planner::match(Row& row) {
  Line& line = row.line;
  // The key as the indexes hold it: the line's key is already trimmed.
  const std::string& key = options_.key == MatchKey::Ean13 ? line.key : row_keys_[row.index];
  // These empty lists stand in for a key that is not found, so the size tests below work without a
  // special case.
  static const std::vector<const Product*> kNoProducts;
  static const std::vector<const Combination*> kNoCombos;
  auto p = products_by_key_.find(key);
  auto c = combos_by_key_.find(key);
  const auto& products = p != products_by_key_.end() ? p->second : kNoProducts;
  const auto& combos = c != combos_by_key_.end() ? c->second : kNoCombos;
  auto lowered_label = [&] { return unicode::to_lower(key_label()); };

  if (products.size() >= 2) {
    line.detail = fill_in("{} produits ont cette {} : rapprochement impossible", products.size(), lowered_label());
  } else if (products.size() == 1) {
    const Product& product = *products.front();
    // A product may share its key with its own combinations, and the product is then the one
    // updated. If product 7 and a combination of product 9 both carry the key, the row is refused.
    if (std::ranges::any_of(combos, [&](const Combination* combo) { return combo->product_id != product.id; })) {
      line.detail = fill_in("{} portée par un produit et une déclinaison : rapprochement impossible", key_label());
      return;
    }
    update_product(row, product);
  } else if (combos.size() >= 2) {
    line.detail = fill_in("{} déclinaisons ont cette {} : rapprochement impossible", combos.size(), lowered_label());
  } else if (combos.size() == 1) {
    // An existing combination is updated even when the row also fills the parent or attributes;
    // those columns lead to a creation only when nothing matched.
    update_combination(row, *combos.front());
  } else if (has(row.values, Field::ParentReference) || has(row.values, Field::Attributes)) {
    create_combination(row);
  } else if (options_.create) {
    create_product(row);
  } else {
    // Missing is kept apart from Error: the row is valid, but the shop lacks the key and creation
    // is switched off.
    line.action = Action::Missing;
    line.detail = fill_in("{} absente de la boutique", key_label());
  }
}

void Planner::update_product(Row& row, const Product& product) {
  Line& line = row.line;
  line.product_id = product.id;
  if (line.name.empty()) line.name = product.name;

  std::vector<ProductChange>& changes = changes_;
  // The buffer is shared between rows and may still hold the changes of a refused row, or entries
  // emptied by record_update.
  changes.clear();
  const Field key_field = options_.key == MatchKey::Ean13 ? Field::Ean13 : Field::Reference;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const Field field = static_cast<Field>(f);
    // The key field is never rewritten. Matching ignores surrounding spaces and, for references,
    // case, so "ab-1" in the file would otherwise replace a stored "AB-1".
    if (field == key_field || !row.values[f].has_value()) continue;
    // Changes stay in the buffer until the whole row is accepted, so a refusal halfway leaves no
    // partial writes in the plan.
    if (auto refused = propose_change(field, row.values[f].value(), product, row.cells[f], changes)) {
      line.detail = std::move(*refused);
      return;
    }
  }
  if (auto chosen = categories_of(row.values, product.categories, product.default_category)) {
    // The cache gives them sorted: copied only when they are not.
    Ids sorted;
    // The chosen ids are ascending, so a product holding 5, 2 must be compared as 2, 5 or its
    // order alone would count as a change. The sorted copy is declared outside the block because
    // this pointer may refer to it until the texts are built.
    const Ids* current = &product.categories;
    if (!std::ranges::is_sorted(*current)) {
      sorted = *current;
      std::ranges::sort(sorted);
      current = &sorted;
    }
    if (*current != chosen->ids)
      changes.push_back(ProductChange{Field::Categories, "categories", tavo_core::categories::ids_to_text(*current),
                                      tavo_core::categories::ids_to_text(chosen->ids)});
    // Tested separately from the set, since the default can change while the categories stay the
    // same.
    if (product.default_category != chosen->default_id)
      changes.push_back(ProductChange{Field::DefaultCategory, "defaultCategory",
                                      std::to_string(product.default_category), std::to_string(chosen->default_id)});
  }

  if (changes.empty()) {
    line.action = Action::Unchanged;
    line.detail = "—";
    return;
  }
  record_update(row, product);
}

// The row's changes of a matched product as writes, and as the line's diffs
// when it may be shown.
void Planner::record_update(Row& row, const Product& product) {
  Line& line = row.line;
  std::vector<ProductChange>& changes = changes_;
  line.action = Action::Update;
  // This counts writes rather than filled columns: one category cell can count for two.
  line.detail = fill_in("{} champ{}", changes.size(), tavo_base::plural(changes.size(), tavo_base::Zero::Plural));
  const Categories& categories = context_.categories;
  if (row.detailed) line.diffs.reserve(changes.size());
  for (ProductChange& change : changes) {
    // The diffs must be built before the strings are moved into the write below. Images and
    // manufacturer show a blank old value.
    if (row.detailed) {
      std::string before;
      if (change.key == "categories" || change.key == "defaultCategory")
        before = display(row.values, categories, change.key, change.before);
      else if (change.key != "images" && change.key != "manufacturer") before = change.before;
      line.diffs.push_back(
          Diff{change.field, std::move(before), display(row.values, categories, change.key, change.after)});
    }
    // Only a product with no manufacturer value is listed, not one whose id is 0, though both have
    // an empty old text. The test must come before the key is moved away.
    if (change.key == "manufacturer" && !product.manufacturer) out_.brand_unknown.push_back(product.id);
    out_.writes.push_back(Write{product.id, std::move(change.key), std::move(change.before), std::move(change.after)});
  }
}

void Planner::create_product(Row& row) {
  Line& line = row.line;
  const Values& values = row.values;
  const std::string* name = get<std::string>(values, Field::Name);
  if (!name) {
    line.detail = "Produit absent : un nom est nécessaire pour le créer";
    return;
  }
  // Two levels of absence: an error is a tax-included price that cannot be converted, while an
  // empty value means no price was given and becomes zero in the object.
  auto price = final_price(values, context_.default_tax_rate, row.cells[static_cast<std::size_t>(Field::PriceTtc)]);
  if (!price) {
    line.detail = std::move(price.error());
    return;
  }
  const std::int64_t quantity = initial_quantity(values);
  // The key cell supplies the code matched on, so the new product is found under that key by a
  // later import.
  const auto [reference, ean13] = new_codes(values, options_.key, line.key);
  const Decimal* wholesale = get<Decimal>(values, Field::WholesalePrice);
  const Decimal* weight = get<Decimal>(values, Field::Weight);
  const NamedId* maker = get<NamedId>(values, Field::Manufacturer);
  const std::string wholesale_text = money(wholesale ? *wholesale : Decimal{});

  // The product is created inactive whatever the row's active cell says. Absent amounts are sent
  // as zero and an absent manufacturer as 0.
  nlohmann::json object = {
      {"reference", reference},
      {"ean13", ean13},
      {"name", *name},
      {"price", money(price->value_or(Decimal{}))},
      {"wholesalePrice", wholesale_text},
      {"quantity", quantity},
      {"weight", money(weight ? *weight : Decimal{})},
      {"manufacturer", maker ? maker->id : 0},
      {"active", false},
  };
  std::string where = "dans Accueil";
  // A new product has no current categories, hence the empty list and the default of 0. Without a
  // choice the object carries neither category key.
  if (auto chosen = categories_of(values, {}, 0)) {
    object["categories"] = chosen->ids;
    object["defaultCategory"] = chosen->default_id;
    where = fill_in("dans {}", context_.categories.name(chosen->default_id));
  }
  std::string images = "sans image";
  if (const Urls* urls = get<Urls>(values, Field::Images)) {
    object["images"] = urls->list;
    images = fill_in("{} image{}", urls->list.size(), tavo_base::plural(urls->list.size(), tavo_base::Zero::Plural));
  }
  line.action = Action::Create;
  line.detail = fill_in("Créé désactivé, {}, {}", images, where);
  // The old side is blank because nothing exists yet. These two diffs are added whether or not the
  // row is marked as detailed.
  line.diffs.push_back(Diff{Field::WholesalePrice, "", wholesale_text});
  line.diffs.push_back(Diff{Field::Quantity, "", std::to_string(quantity)});
  // The line number ties the creation back to its row in the report.
  out_.creations.push_back(Creation{line.line, object.dump()});
}

}  // namespace tavo_import::plan::detail

namespace tavo_import::plan {

// The planner is a temporary that borrows the inputs only until run returns.
Planned plan(const Table& table, const Options& options, const PlanContext& context, std::size_t shown) {
  return detail::Planner(table, options, context, shown).run();
}

}  // namespace tavo_import::plan
