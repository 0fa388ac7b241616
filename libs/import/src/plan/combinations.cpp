// Combination rows: a key that matches one combination updates it; a row
// naming a parent product and "Groupe: Valeur" attributes creates one.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include "../fill.hpp"

#include "planner.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_import::plan::detail {

namespace unicode = tavo_base::unicode;
using tavo_import::detail::fill_in;

namespace {

// Used for both sides of a comparison, so case and outer spaces do not matter.
std::string lowered_trim(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

// Folds only A to Z, without allocating; accented letters must match byte for byte, so "É" and "é"
// differ here and callers need a Unicode comparison as well.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Empty when the row holds nothing to ignore, so it can be appended to a message without a test.
std::string ignored_suffix(const Values& values, std::string_view lead) {
  std::string ignored = ignored_for_combo(values);
  return ignored.empty() ? std::string() : fill_in(" ; {} : {}", lead, ignored);
}

// The combination's new stock and the field that sets it, if any: `quantity`,
// or the current stock plus a non-zero `quantityAdd`.
std::expected<std::optional<std::pair<Field, std::int64_t>>, std::string> combination_quantity(const Values& values,
                                                                                               std::int64_t current) {
  // An absolute quantity wins over an addition in the same row. With a current stock of 5, an
  // addition of -2 gives 3; an addition of 0 counts as no change. A sum that does not fit in 64
  // bits is an error, not a wrapped number.
  if (const auto* set = get<std::int64_t>(values, Field::Quantity)) return std::pair{Field::Quantity, *set};
  const auto* added = get<std::int64_t>(values, Field::QuantityAdd);
  if (added == nullptr || *added == 0) return std::nullopt;
  std::int64_t total = 0;
  if (__builtin_add_overflow(current, *added, &total)) return std::unexpected(std::string("stock hors limites"));
  return std::pair{Field::QuantityAdd, total};
}

// The row's price that could not be turned into an impact, as its field words it.
std::string price_not_numeric(const Values& values, const std::array<std::string_view, kFieldCount>& cells) {
  // Picks the price field that the row holds, with Price first, so the message quotes the cell
  // that was used.
  const Field field = has(values, Field::Price) ? Field::Price : Field::PriceTtc;
  return not_numeric(field, cells[static_cast<std::size_t>(field)]);
}

// One "Groupe: Valeur" piece: its value id, its group marked used.
std::expected<std::uint64_t, std::string> attribute_id(std::string_view piece,
                                                       const std::vector<AttributeGroup>& groups,
                                                       std::set<const AttributeGroup*>& used) {
  // Splits at the first colon only, so a value may contain one: "Format: 16:9" gives the group
  // "Format" and the value "16:9".
  const std::size_t colon = piece.find(':');
  if (colon == std::string_view::npos)
    return std::unexpected(fill_in("attribut « {} » : écrivez Groupe: Valeur (ex. Taille: M)", piece));
  const std::string_view group_text = unicode::trim(piece.substr(0, colon));
  const std::string_view value_text = unicode::trim(piece.substr(colon + 1));
  if (group_text.empty() || value_text.empty())
    return std::unexpected(fill_in("attribut « {} » : écrivez Groupe: Valeur (ex. Taille: M)", piece));
  const std::string group_lower = unicode::to_lower(group_text);
  // The ASCII comparison comes first and spares lower-casing the candidate's name when it already
  // matches.
  auto group = std::ranges::find_if(groups, [&](const AttributeGroup& candidate) {
    const std::string_view name = unicode::trim(candidate.name);
    return ascii_iequal(name, group_text) || unicode::to_lower(name) == group_lower;
  });
  if (group == groups.end()) return std::unexpected(fill_in("groupe d'attributs « {} » inconnu", group_text));
  // Groups are told apart by their address, so a second value for the same group is refused: a
  // combination takes one value per group.
  if (!used.insert(&*group).second) return std::unexpected(fill_in("groupe « {} » cité deux fois", group_text));
  const std::string value_lower = unicode::to_lower(value_text);
  auto value =
      std::ranges::find_if(group->values, [&](const auto& v) { return lowered_trim(v.second) == value_lower; });
  if (value == group->values.end())
    return std::unexpected(
        fill_in("valeur « {} » absente du groupe {} (créez-la dans PrestaShop)", value_text, group->name));
  return value->first;
}

// The value ids a "Groupe: Valeur | …" cell names, or why it names none.
std::expected<Ids, std::string> attribute_ids(std::string_view rest, const std::vector<AttributeGroup>& groups) {
  // Ids come in the order of the cell; the caller sorts them before comparing.
  Ids ids;
  std::set<const AttributeGroup*> used;
  // Blank pieces are skipped, so a trailing separator is harmless, but a cell made only of
  // separators ends as "attributs vides".
  while (true) {
    const std::size_t end = rest.find_first_of("|,\n");
    const std::string_view piece = unicode::trim(rest.substr(0, end));
    if (!piece.empty()) {
      auto id = attribute_id(piece, groups, used);
      if (!id) return std::unexpected(std::move(id.error()));
      ids.push_back(*id);
    }
    // Must stay before `remove_prefix`: `npos + 1` wraps to 0, and the last piece would be read
    // again without end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (ids.empty()) return std::unexpected(std::string("attributs vides"));
  return ids;
}

// Keeps the type held by the variant, so a stock is written as a JSON number and a text as a JSON
// string.
nlohmann::json to_json(const ComboValue& value) {
  return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

}  // namespace

// Collects the changes first and touches the diffs and writes only once every check has passed, so
// a row that fails leaves nothing half planned. An early return with only the detail set keeps the
// action the line had on entry.
void Planner::update_combination(Row& row, const Combination& combination) {
  Line& line = row.line;
  const Values& values = row.values;
  auto parent_found = products_by_id_.find(combination.product_id);
  if (parent_found == products_by_id_.end()) {
    line.detail = "déclinaison d'un produit absent du cache : synchronisez";
    return;
  }
  const Product& parent = *parent_found->second;
  line.product_id = parent.id;
  line.name = fill_in("{} (déclinaison)", parent.name);

  // Holds the values to write apart from the texts to show, because they differ for a price: the
  // write carries the impact on the parent's price, the diff shows the final price.
  struct Change {
    Field field;
    std::string key;
    ComboValue before;
    ComboValue after;
    std::string shown_before;
    std::string shown_after;
  };
  std::vector<Change> changes;
  // A field without a value in the row gives no change, so an empty cell does not erase the code.
  auto text_change = [&](Field field, const char* key, const std::string& current) {
    const std::string* wanted = get<std::string>(values, field);
    if (wanted && *wanted != current) changes.push_back(Change{field, key, current, *wanted, current, *wanted});
  };
  // The code used as the match key is what found this combination, so only the other code can be
  // changed by the row.
  if (options_.key == MatchKey::Ean13) text_change(Field::Reference, "reference", combination.reference);
  if (options_.key == MatchKey::Reference) text_change(Field::Ean13, "ean13", combination.ean13);

  auto quantity = combination_quantity(values, combination.quantity);
  if (!quantity) {
    line.detail = std::move(quantity.error());
    return;
  }
  // A quantity equal to the current stock is not a change. The field recorded is the column that
  // supplied the number, while the key written is "quantity" in both cases.
  if (const auto& set = *quantity; set.has_value() && set.value().second != combination.quantity) {
    const auto [field, wanted] = set.value();
    changes.push_back(Change{field, "quantity", combination.quantity, wanted, std::to_string(combination.quantity),
                             std::to_string(wanted)});
  }

  auto price = final_price(values, parent.tax_rate, row.cells[static_cast<std::size_t>(Field::PriceTtc)]);
  if (!price) {
    line.detail = std::move(price.error());
    return;
  }
  // An empty price means that the row sets none, and the impact stays as it is.
  if (const std::optional<Decimal>& row_price = *price; row_price.has_value()) {
    // The row gives a final price but the combination stores its difference from the parent: with
    // a parent at 20 and a current impact of 5, a row price of 27 gives an impact of 7, shown as
    // 25 becoming 27. The impact is negative when the combination is cheaper than its parent.
    auto impact = row_price.value().checked_sub(parent.price);
    auto current_final = parent.price.checked_add(combination.price_impact);
    if (!impact.has_value() || !current_final.has_value()) {
      line.detail = price_not_numeric(row.values, row.cells);
      return;
    }
    const Decimal new_impact = impact.value().round(6);
    // Compared at two decimals though kept at six, so a rounding remainder is not taken for a
    // change: 4.166667 and 4.17 count as equal.
    if (new_impact.round(2) != combination.price_impact.round(2))
      changes.push_back(Change{Field::Price, "priceImpact", money(combination.price_impact), money(new_impact),
                               money(current_final.value()), money(row_price.value())});
  }

  // Values that do not apply to a combination are still named in the detail, so the user learns
  // why they had no effect.
  if (changes.empty()) {
    line.action = Action::Unchanged;
    line.detail = fill_in("Déclinaison inchangée{}", ignored_suffix(values, "ignoré pour une déclinaison"));
    return;
  }
  line.action = Action::Update;
  line.detail =
      fill_in("Déclinaison, {} champ{}{}", changes.size(), tavo_base::plural(changes.size(), tavo_base::Zero::Plural),
              ignored_suffix(values, "ignoré pour une déclinaison"));
  // The changes are moved from, so `changes` must not be read after this loop; its size went into
  // the detail above.
  for (Change& change : changes) {
    line.diffs.push_back(Diff{change.field, std::move(change.shown_before), std::move(change.shown_after)});
    out_.combo_writes.push_back(ComboWrite{std::move(change.before), std::move(change.after), std::move(change.key),
                                           parent.id, combination.id});
  }
}

// The checks run from the option, to the parent, to the attributes, to the price, and the first
// failure gives the message. The line becomes a Create only after the last one.
void Planner::create_combination(Row& row) {
  Line& line = row.line;
  const Values& values = row.values;
  if (!options_.create) {
    line.action = Action::Missing;
    line.detail = "Déclinaison absente (cochez « Créer les absents »)";
    return;
  }
  const std::string* parent_reference = get<std::string>(values, Field::ParentReference);
  if (!parent_reference) {
    line.detail = "Déclinaison à créer : référence du produit parent vide";
    return;
  }
  const auto& by_reference = products_by_reference();
  auto parents = by_reference.find(lowered_trim(*parent_reference));
  if (parents == by_reference.end()) {
    line.detail = fill_in("Produit parent « {} » absent de la boutique", *parent_reference);
    return;
  }
  // A reference shared by several products cannot designate a parent, so the row is refused rather
  // than attached to the first one.
  if (parents->second.size() >= 2) {
    line.detail = fill_in("Produit parent « {} » : plusieurs produits ont cette référence", *parent_reference);
    return;
  }
  const Product& parent = *parents->second.front();
  const std::string* attributes = get<std::string>(values, Field::Attributes);
  if (!attributes) {
    line.detail = "Déclinaison à créer : colonne Attributs vide";
    return;
  }

  auto read = attribute_ids(*attributes, context_.groups);
  if (!read) {
    line.detail = std::move(read.error());
    return;
  }
  Ids ids = std::move(*read);
  // Sorted so that "Taille: M | Couleur: Bleu" and the reverse order give the same list. Both the
  // comparison with existing combinations, whose ids must be sorted too, and the key in
  // `planned_combos_` depend on it.
  std::ranges::sort(ids);
  if (auto own = combos_by_product_.find(parent.id);
      own != combos_by_product_.end() &&
      std::ranges::any_of(own->second, [&](const Combination* c) { return c->attribute_ids == ids; })) {
    line.detail = fill_in("{} a déjà la déclinaison {}", *parent_reference, *attributes);
    return;
  }
  // Reserves this parent and set of values for the line, so a later row asking for the same
  // combination is refused and told which line has it.
  auto [planned, fresh] = planned_combos_.try_emplace({parent.id, ids}, line.line);
  if (!fresh) {
    line.detail = fill_in("déclinaison {} de {} déjà prévue ligne {}", *attributes, *parent_reference, planned->second);
    return;
  }

  auto price = final_price(values, parent.tax_rate, row.cells[static_cast<std::size_t>(Field::PriceTtc)]);
  if (!price) {
    // Releases the reservation, otherwise a later valid row would be refused because of a line
    // that creates nothing.
    planned_combos_.erase(planned);
    line.detail = std::move(price.error());
    return;
  }
  // Keeps its default value when the row gives no price.
  Decimal impact;
  if (const std::optional<Decimal>& row_price = *price; row_price.has_value()) {
    auto difference = row_price.value().checked_sub(parent.price);
    if (!difference.has_value()) {
      // Releases the reservation here too, as for a price that cannot be read.
      planned_combos_.erase(planned);
      line.detail = price_not_numeric(values, row.cells);
      return;
    }
    impact = difference.value().round(6);
  }
  const std::int64_t quantity = initial_quantity(values);
  const auto [reference, ean13] = new_codes(values, options_.key, line.key);

  line.product_id = parent.id;
  line.name = fill_in("{} (déclinaison)", parent.name);
  line.action = Action::Create;
  line.detail =
      fill_in("Déclinaison créée sous {} : {}{}", *parent_reference, *attributes, ignored_suffix(values, "ignoré"));
  line.diffs.push_back(Diff{Field::Quantity, "", std::to_string(quantity)});
  // Stored as text, which `combination_ops` parses again to add the client key. The impact goes in
  // as the text made by `money`, the quantity as a number.
  const nlohmann::json object = {
      {"attributeIds", ids},  {"ean13", ean13},         {"priceImpact", money(impact)},
      {"quantity", quantity}, {"reference", reference},
  };
  out_.combo_creations.push_back(ComboCreation{line.line, parent.id, object.dump()});
}

// Turns creations into errors for products that also have combinations updated in the same file.
// It must run after all rows are planned and counted: an update may come after the creation in the
// file, and the counters are corrected here, not recomputed.
void Planner::withdraw_waiting_creations() {
  std::set<std::uint64_t> modified;
  // One updated combination is enough to hold back all the creations of its product.
  for (const ComboWrite& write : out_.combo_writes) modified.insert(write.product_id);
  if (modified.empty()) return;
  std::vector<ComboCreation> kept;
  for (ComboCreation& creation : out_.combo_creations) {
    if (!modified.contains(creation.product_id)) {
      kept.push_back(std::move(creation));
      continue;
    }
    // Lines are numbered from 2 in row order.
    Line& line = out_.lines[creation.line - 2];
    line.action = Action::Error;
    line.detail =
        "Ce produit a aussi des déclinaisons modifiées dans ce fichier : importez les créations dans un second temps";
    // The line no longer creates anything, so its planned quantity must not be shown. The name and
    // the product stay.
    line.diffs.clear();
    // Moves the line from one counter to the other, so their sum still equals the number of lines.
    --out_.counts.create;
    ++out_.counts.error;
  }
  out_.combo_creations = std::move(kept);
}

}  // namespace tavo_import::plan::detail

namespace tavo_import::plan {

// Groups the planned writes into one operation per product for the updates, then one per product
// for the creations. The ordered maps make the result follow the product ids, whatever the order
// of the rows.
std::vector<ComboOp> combination_ops(const Planned& planned, std::string_view stamp) {
  std::vector<ComboOp> out;
  // product → combination → (before object, after object)
  std::map<std::uint64_t, std::map<std::uint64_t, std::pair<nlohmann::json, nlohmann::json>>> updates;
  for (const ComboWrite& write : planned.combo_writes) {
    // Several writes to one combination merge into a single pair of objects: a new stock and a new
    // price for combination 7 give one "before" and one "after", each with its id and both keys.
    auto [entry, fresh] = updates[write.product_id].try_emplace(write.combination_id);
    if (fresh) {
      entry->second.first["id"] = write.combination_id;
      entry->second.second["id"] = write.combination_id;
    }
    entry->second.first[write.key] = detail::to_json(write.before);
    entry->second.second[write.key] = detail::to_json(write.after);
  }
  for (auto& [product_id, combos] : updates) {
    nlohmann::json before = nlohmann::json::array();
    nlohmann::json after = nlohmann::json::array();
    // The two arrays are filled together, so position n in each describes the same combination.
    for (auto& [id, pair] : combos) {
      before.push_back(std::move(pair.first));
      after.push_back(std::move(pair.second));
    }
    out.push_back(ComboOp{before.dump(), product_id, after.dump()});
  }
  std::map<std::uint64_t, nlohmann::json> creations;
  for (const ComboCreation& creation : planned.combo_creations) {
    nlohmann::json object = nlohmann::json::parse(creation.object);
    object["clientKey"] = detail::fill_in("c{}-{}", stamp, creation.line);
    auto [list, fresh] = creations.try_emplace(creation.product_id, nlohmann::json::array());
    list->second.push_back(std::move(object));
  }
  // The "before" text is left empty, as these combinations do not exist yet. A product with both
  // kinds of change would get two operations, its updates first.
  for (auto& [product_id, list] : creations) out.push_back(ComboOp{"", product_id, list.dump()});
  return out;
}

}  // namespace tavo_import::plan
