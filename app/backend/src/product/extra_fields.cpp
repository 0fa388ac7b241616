// The table of extra product fields and the checks of a typed value.
// Declared in tavo_app_lib::extra, kept with the product card.

#include <algorithm>
#include <array>
#include <charconv>

#include "product/extra.hpp"
#include "tavo_base/decimal.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::extra {

namespace {

// Describes the extra product fields and turns a typed value into the text to store. A key is
// looked up in the field table, and the entry's kind decides which helper checks the trimmed
// value; the result is either a canonical text or a French refusal. Labels go the other way, from
// a stored value to its wording, through a separate table for the choices. The tables are constant
// and the functions keep no state, so calls can come in any order.
constexpr std::string_view kConditions[] = {"new", "used", "refurbished"};
constexpr std::string_view kVisibilities[] = {"both", "catalog", "search", "none"};
constexpr std::string_view kOutOfStock[] = {"0", "1", "2"};

struct Field {
  std::string_view key;
  ExtraKind kind;
};

constexpr ExtraKind text(std::string_view label, std::size_t max) { return {ValueKind::Text, label, max, {}}; }
constexpr ExtraKind of(ValueKind kind, std::string_view label) { return {kind, label, 0, {}}; }
constexpr ExtraKind choice(std::string_view label, std::span<const std::string_view> values) {
  return {ValueKind::Choice, label, 0, values};
}

// The size in the type has to follow the entries: one too many does not compile, while one too few
// leaves a blank entry whose empty key would match a lookup of "". Choice entries only point at
// the arrays above, which must live as long as this table.
const std::array<Field, 21> kFields = {{
    {"upc", text("UPC", 12)},
    {"mpn", text("MPN", 40)},
    {"isbn", text("ISBN", 32)},
    {"width", of(ValueKind::Decimal, "Largeur")},
    {"depth", of(ValueKind::Decimal, "Profondeur")},
    {"height", of(ValueKind::Decimal, "Hauteur")},
    {"onSale", of(ValueKind::Bool, "En solde")},
    {"ecotax", of(ValueKind::Decimal, "Écotaxe")},
    {"location", text("Emplacement", 64)},
    {"showPrice", of(ValueKind::Bool, "Afficher le prix")},
    {"condition", choice("État", kConditions)},
    {"visibility", choice("Visibilité", kVisibilities)},
    {"onlineOnly", of(ValueKind::Bool, "En ligne uniquement")},
    {"outOfStock", choice("Hors stock", kOutOfStock)},
    {"lowStockAlert", of(ValueKind::Bool, "Alerte de stock bas")},
    {"availableDate", of(ValueKind::Date, "Date de disponibilité")},
    {"taxRulesGroup", of(ValueKind::Integer, "Règle de taxe")},
    {"minimalQuantity", of(ValueKind::Integer, "Quantité minimale")},
    {"supplierReference", text("Référence fournisseur", 64)},
    {"lowStockThreshold", of(ValueKind::Integer, "Seuil de stock bas")},
    {"availableForOrder", of(ValueKind::Bool, "Disponible à la commande")},
}};

struct Shown {
  std::string_view key;
  std::string_view value;
  std::string_view text;
};

// Looked up by field and value together, since the same stored text could mean different things in
// two fields. A choice added to the arrays above without an entry here is shown as its raw value.
constexpr Shown kShown[] = {
    {"visibility", "both", "Partout"},
    {"visibility", "catalog", "Catalogue uniquement"},
    {"visibility", "search", "Recherche uniquement"},
    {"visibility", "none", "Nulle part"},
    {"condition", "new", "Neuf"},
    {"condition", "used", "Occasion"},
    {"condition", "refurbished", "Reconditionné"},
    {"outOfStock", "0", "Refuser les commandes"},
    {"outOfStock", "1", "Accepter les commandes"},
    {"outOfStock", "2", "Selon la configuration"},
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string label_text(const ExtraKind& kind, std::string_view tail) {
  std::string out(kind.label);
  out += tail;
  return out;
}

std::expected<std::string, std::string> normalize_text(std::string_view key, const ExtraKind& kind,
                                                       std::string_view value) {
  constexpr std::string_view kForbidden = "<>;={}#";
  // Length is counted in code points, not bytes. Nothing requires a minimum, so an empty text is
  // accepted and clears the field.
  if (tavo_base::unicode::count_code_points(value) > kind.max_length ||
      value.find_first_of(kForbidden) != std::string_view::npos) {
    return std::unexpected(
        label_text(kind, " : " + std::to_string(kind.max_length) + " caractères au plus, sans < > ; = { } #"));
  }
  // all_of holds for an empty range, so an empty UPC passes here too. Its length was already
  // limited by the table's maximum.
  if (key == "upc" && !std::all_of(value.begin(), value.end(), is_ascii_digit)) {
    return std::unexpected("UPC : chiffres uniquement");
  }
  return std::string(value);
}

std::expected<std::string, std::string> normalize_decimal(const ExtraKind& kind, std::string_view value) {
  constexpr std::string_view kNoBreakSpace = "\u00A0";
  std::string cleaned;
  cleaned.reserve(value.size());
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] == ' ') continue;
    // The no-break space takes two bytes in UTF-8. The index moves past all but the last of them
    // and the loop's own increment does the rest, so "1 234,5" becomes "1234.5" with either kind
    // of space.
    if (value.substr(at, kNoBreakSpace.size()) == kNoBreakSpace) {
      at += kNoBreakSpace.size() - 1;
      continue;
    }
    cleaned += value[at] == ',' ? '.' : value[at];
  }
  auto number = tavo_base::Decimal::parse(cleaned);
  // "-0" is refused with the negative numbers: its sign is set.
  if (!number || cleaned.starts_with('-')) return std::unexpected(label_text(kind, " : nombre positif attendu"));
  // Six decimals at most, ties going to the even digit, then trailing zeros dropped: 0.1234565
  // gives "0.123456" and "12,50" gives "12.5".
  return number->round(6, tavo_base::Rounding::HalfEven).normalize().to_string();
}

std::expected<std::string, std::string> normalize_integer(std::string_view key, const ExtraKind& kind,
                                                          std::string_view value) {
  // std::from_chars does not accept a leading plus, so one is removed first; "++5" still fails the
  // digit test.
  std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
  std::uint64_t number = 0;
  const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_ascii_digit);
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The digit test rules out empty text and signs, while the error code catches numbers beyond 64
  // bits, which are refused rather than wrapped.
  if (!all_digits || read.ec != std::errc() || read.ptr != digits.data() + digits.size()) {
    return std::unexpected(label_text(kind, " : entier positif attendu"));
  }
  if (key == "minimalQuantity" && number == 0) return std::unexpected("quantité minimale : 1 au moins");
  // Rewriting the number drops the plus and leading zeros: "+007" is stored as "7".
  return std::to_string(number);
}

std::expected<std::string, std::string> normalize_date(const ExtraKind& kind, std::string_view value) {
  if (value.empty()) return std::string();
  // Checks the shape: ten characters, dashes at indexes 4 and 7, ASCII digits elsewhere. An empty
  // value was accepted above and clears the date.
  bool ok = value.size() == 10;
  for (std::size_t at = 0; ok && at < value.size(); ++at) {
    ok = (at == 4 || at == 7) ? value[at] == '-' : is_ascii_digit(value[at]);
  }
  if (!ok) return std::unexpected(label_text(kind, " : date AAAA-MM-JJ attendue"));
  return std::string(value);
}

}  // namespace

std::optional<ExtraKind> kind(std::string_view key) {
  for (const Field& field : kFields) {
    if (field.key == key) return field.kind;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> normalize(std::string_view key, std::string_view value) {
  const auto field = kind(key);
  if (!field) return std::unexpected("champ inconnu : " + std::string(key));
  const std::string_view trimmed = tavo_base::unicode::trim(value);
  switch (field->kind) {
    case ValueKind::Text: return normalize_text(key, *field, trimmed);
    case ValueKind::Decimal: return normalize_decimal(*field, trimmed);
    case ValueKind::Integer: return normalize_integer(key, *field, trimmed);
    // This kind has no refusal: exactly "true" gives "true", and any other text, empty included,
    // gives "false".
    case ValueKind::Bool: return std::string(trimmed == "true" ? "true" : "false");
    case ValueKind::Choice:
      // The match is exact, case included: "new" is accepted for the condition, "New" is not.
      if (std::find(field->choices.begin(), field->choices.end(), trimmed) != field->choices.end()) {
        return std::string(trimmed);
      }
      return std::unexpected(label_text(*field, " : valeur inconnue"));
    case ValueKind::Date: return normalize_date(*field, trimmed);
  }
  return std::unexpected("champ inconnu : " + std::string(key));
}

std::string shown(std::string_view key, std::string_view value) {
  // These three tests come before the field is considered, so "true" reads "Oui" whatever the key.
  if (value == "true") return "Oui";
  if (value == "false") return "Non";
  if (value.empty()) return "vide";
  for (const Shown& entry : kShown) {
    if (entry.key == key && entry.value == value) return std::string(entry.text);
  }
  return std::string(value);
}

}  // namespace tavo_app_lib::extra
