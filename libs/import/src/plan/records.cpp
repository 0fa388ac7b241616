/*
 * Gives the plan's types their JSON form and supplies the price arithmetic and field texts that
 * cell parsing relies on. Two tables indexed by the numeric value of a Field carry its JSON name
 * and its French label, and the JSON kind of Field is built from the same name table, so
 * field_name and the serialized form agree. Each tavo_json_kind overload returns a description
 * that is built on its first call and then shared. Counts::add tallies actions one at a time,
 * while ht_from_ttc derives a net price that money can write with six decimals.
 */
#include <array>

#include "tavo_import/plan.hpp"

namespace tavo_import::plan {

namespace json = tavo_base::json;

namespace {

// Indexed by the enumerator's value, so the order must follow the declaration of Field. Swapping
// two entries would still compile, but would give both fields the wrong JSON name.
constexpr std::array<std::string_view, kFieldCount> kNames{
    "reference",       "ean13",     "name",   "wholesalePrice", "price",      "priceTtc",        "quantity",
    "quantityAdd",     "weight",    "active", "manufacturer",   "categories", "defaultCategory", "images",
    "parentReference", "attributes"};

// Same order as kNames. These texts end up inside refusal messages: a weight of -2 is refused as
// "Poids négatif".
constexpr std::array<std::string_view, kFieldCount> kLabels{"Référence",
                                                            "EAN13",
                                                            "Nom",
                                                            "Prix d'achat HT",
                                                            "Prix de vente HT",
                                                            "Prix de vente TTC",
                                                            "Stock (fixer)",
                                                            "Stock (ajouter)",
                                                            "Poids",
                                                            "Actif",
                                                            "Marque",
                                                            "Catégories (remplace)",
                                                            "Catégorie par défaut",
                                                            "Images (URL, ajoutées)",
                                                            "Référence du produit parent",
                                                            "Attributs (Taille: M | Couleur: Rouge)"};

}  // namespace

// The index isn't range checked, so the field must be a declared enumerator, not a number cast
// from input.
std::string_view field_label(Field field) { return kLabels[static_cast<std::size_t>(field)]; }
std::string_view field_name(Field field) { return kNames[static_cast<std::size_t>(field)]; }

// The pointer is unnamed and never read: its type alone selects the overload, so a null pointer
// will do.
const json::Kind& tavo_json_kind(const MatchKey*) {
  // No enumerator is named here, so the texts pair with the enumerators by position and must be
  // kept in declaration order.
  static const json::UnitEnum<MatchKey> kind{json::TypeName{"MatchKey"}, {"reference", "ean13"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Field*) {
  // Taken entry by entry from kNames rather than spelled again. A new field needs its entry here
  // as well as in both tables.
  static const json::UnitEnum<Field> kind{
      json::TypeName{"ImportField"},
      {kNames[0], kNames[1], kNames[2], kNames[3], kNames[4], kNames[5], kNames[6], kNames[7], kNames[8], kNames[9],
       kNames[10], kNames[11], kNames[12], kNames[13], kNames[14], kNames[15]}};
  return kind;
}

const json::Kind& tavo_json_kind(const Action*) {
  static const json::UnitEnum<Action> kind{json::TypeName{"ImportAction"},
                                           {"update", "create", "unchanged", "missing", "error"}};
  return kind;
}

const json::Kind& tavo_json_kind(const Options*) {
  static const json::Record<Options> kind{"Options", json::field("mapping", &Options::mapping),
                                          json::field("key", &Options::key), json::field("create", &Options::create)};
  return kind;
}

const json::Kind& tavo_json_kind(const Diff*) {
  static const json::Record<Diff> kind{"ImportDiff", json::field("field", &Diff::field),
                                       json::field("before", &Diff::before), json::field("after", &Diff::after)};
  return kind;
}

const json::Kind& tavo_json_kind(const Line*) {
  // JSON names are given apart from the member names and may differ from them, as productId does
  // from product_id; renaming a member leaves the JSON unchanged.
  static const json::Record<Line> kind{"ImportLine",
                                       json::field("line", &Line::line),
                                       json::field("key", &Line::key),
                                       json::field("name", &Line::name),
                                       json::field("productId", &Line::product_id),
                                       json::field("action", &Line::action),
                                       json::field("diffs", &Line::diffs),
                                       json::field("detail", &Line::detail)};
  return kind;
}

const json::Kind& tavo_json_kind(const Counts*) {
  static const json::Record<Counts> kind{"ImportCounts",
                                         json::field("update", &Counts::update),
                                         json::field("create", &Counts::create),
                                         json::field("unchanged", &Counts::unchanged),
                                         json::field("missing", &Counts::missing),
                                         json::field("error", &Counts::error)};
  return kind;
}

void Counts::add(Action action) {
  // There is no default case, so a compiler can warn when a new action has no counter.
  switch (action) {
    case Action::Update: ++update; break;
    case Action::Create: ++create; break;
    case Action::Unchanged: ++unchanged; break;
    case Action::Missing: ++missing; break;
    case Action::Error: ++error; break;
  }
}

std::string money(const Decimal& value) {
  // Six places always fit: a value too large for them is beyond any price.
  auto fixed = value.rescale(6);
  // The fallback keeps the value's own number of decimals, so a caller can't count on exactly six
  // in this case.
  if (!fixed) return value.to_string();
  // Zero gets a fixed text, so its sign or form inside the Decimal can't show in the result.
  return fixed->is_zero() ? "0.000000" : fixed->to_string();
}

// The rate is a percentage: 120 at a rate of 20 gives 120 × 100 / 120 = 100. Gives nothing when a
// step overflows or the divisor is zero.
std::optional<Decimal> ht_from_ttc(const Decimal& ttc, const Decimal& rate) {
  static const Decimal kHundred = Decimal::from_int(100);
  auto divisor = rate.checked_add(kHundred);
  // A rate of -100 brings the divisor to zero.
  if (!divisor || divisor->is_zero()) return std::nullopt;
  // Multiplying before dividing leaves the division as the one step that can produce endless
  // decimals: 10 at 20 is 1000 / 120.
  auto scaled = ttc.checked_mul(kHundred);
  if (!scaled) return std::nullopt;
  auto quotient = scaled->checked_div(*divisor);
  if (!quotient) return std::nullopt;
  // Rounded once, at the end, to the six places that money writes: 8.3333… becomes 8.333333.
  return quotient->round(6);
}

}  // namespace tavo_import::plan
