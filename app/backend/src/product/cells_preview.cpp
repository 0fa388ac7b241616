// "cells_preview": single-cell edits checked against their column's rules
// and planned as changes of the cached values.
// Declared in tavo_app_lib::cells, kept with the product card.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "bulk/plan_store.hpp"
#include "product/cells.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_import/values.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::cells {

namespace json = tavo_base::json;
using tavo_base::Decimal;
using tavo_store::Snapshot;
using tavo_store::journal::Change;

// Turns a batch of typed cell edits into a stored plan and the preview lines that describe it. The
// cached snapshots are loaded once for the whole batch, as are the owners of the pasted EAN codes.
// Each edit is then trimmed, checked against its column's rule and compared with the cached text.
// A refused edit gives an error line, a differing one gives both a line and a plan change, and the
// rest are only counted. The map of pasted codes is updated while the edits are walked, so an EAN
// refusal depends on their order.
const json::Kind& tavo_json_kind(const CellLine*) {
  static const json::Record<CellLine> kind{
      "CellLine",
      json::field("id", &CellLine::id),
      json::field("reference", &CellLine::reference),
      json::field("column", &CellLine::column),
      json::field("before", &CellLine::before),
      json::field("after", &CellLine::after),
      json::field("error", &CellLine::error),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const CellsPreview*) {
  static const json::Record<CellsPreview> kind{
      "CellsPreview",
      json::field("planId", &CellsPreview::plan_id),
      json::field("label", &CellsPreview::label),
      json::field("changed", &CellsPreview::changed),
      json::field("unchanged", &CellsPreview::unchanged),
      json::field("errors", &CellsPreview::errors),
      json::field("lines", &CellsPreview::lines),
  };
  return kind;
}

// Old and new prices both pass through here before they are compared as text, so a cached 12.5 and
// a typed 12.50 both read "12.500000" and count as unchanged.
std::optional<std::string> money(const Decimal& value) {
  auto six = value.rescale(6);
  if (!six) return std::nullopt;
  return six->to_string();
}

namespace {

constexpr std::uint64_t kPlanMixing = 0xce11;
constexpr unsigned kPlanRotation = 18;
constexpr std::size_t kNameMax = 128;
constexpr std::size_t kReferenceMax = 64;

// A planned change of one cell: the change's field and texts, or why the
// value is refused.
struct Checked {
  // The cached field the plan will change, which is not always the edited column: an edit of
  // "priceTtc" gives "price".
  std::string field;
  std::string old_value;
  std::string new_value;
};
using Outcome = std::expected<Checked, std::string>;

// Empty passes because it clears the code; anything else must be exactly 13 ASCII digits.
bool is_ean_form(std::string_view value) {
  return value.empty() ||
         (value.size() == 13 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

std::string quoted(std::string_view value, std::string_view tail) {
  return "« " + std::string(value) + " » : " + std::string(tail);
}

// A typed amount that is not negative ("-0" included: its sign is set).
std::optional<Decimal> amount(std::string_view value) {
  auto number = tavo_import::parse_decimal(value);
  if (!number || number->is_negative() || number->to_string().starts_with('-')) return std::nullopt;
  return number;
}

Outcome price_cell(const Snapshot& product, std::string_view value, bool with_tax, std::string field,
                   const Decimal& cached) {
  const std::string refusal = quoted(value, "montant attendu");
  auto typed = amount(value);
  if (!typed) return std::unexpected(refusal);
  std::optional<Decimal> price = typed;
  if (with_tax) {
    // Exact decimals: a price with tax × 100 ÷ (100 + rate). An amount too
    // large to scale, or a rate of -100, is refused like an unreadable one.
    const Decimal hundred = Decimal::from_int(100);
    // With a typed 24 and a rate of 20: 24 × 100 = 2400, 100 + 20 = 120, and 2400 ÷ 120 = 20,
    // planned as "20.000000". Multiplying before dividing leaves a single division, so rounding
    // can enter only once.
    auto scaled = typed->checked_mul(hundred);
    auto divisor = hundred.checked_add(product.tax_rate);
    price = scaled && divisor ? scaled->checked_div(*divisor) : std::nullopt;
  }
  auto old_text = money(cached);
  auto new_text = price ? money(*price) : std::nullopt;
  // The change needs an old text too, so a cached price that cannot be written with six decimals
  // refuses the edit as well.
  if (!old_text || !new_text) return std::unexpected(refusal);
  return Checked{std::move(field), std::move(*old_text), std::move(*new_text)};
}

Outcome quantity_cell(const Snapshot& product, std::string_view value) {
  auto number = tavo_import::parse_decimal(value);
  // Normalising drops trailing zeros, so "5.00" passes as 5 while "5.5" keeps a decimal and is
  // refused. The sign is not tested here, unlike for prices.
  std::optional<Decimal> whole = number ? std::optional<Decimal>(number->normalize()) : std::nullopt;
  // Beyond signed 64 bits the shop cannot hold it: refused, never wrapped.
  if (!whole || whole->scale() != 0 || !whole->to_int64()) {
    return std::unexpected(quoted(value, "nombre entier attendu"));
  }
  return Checked{"quantity", std::to_string(product.quantity), whole->to_string()};
}

// The columns `check_cell` accepts.
constexpr std::uint64_t kEditableColumns = 8;

// Every rule but the EAN's uniqueness, checked by the caller.
Outcome check_cell(const Snapshot& product, const std::string& column, std::string_view value) {
  if (column == "name") {
    // The value arrives trimmed, so a name made only of spaces has length 0 and is refused. Code
    // points are counted, not bytes: "é" counts once when it is a single code point.
    const std::size_t length = tavo_base::unicode::count_code_points(value);
    if (length == 0 || length > kNameMax) return std::unexpected("nom vide ou trop long");
    return Checked{"name", product.name, std::string(value)};
  }
  if (column == "reference") {
    // There is no lower bound: an empty reference is accepted and clears the cached one.
    if (tavo_base::unicode::count_code_points(value) > kReferenceMax) {
      return std::unexpected("référence trop longue");
    }
    return Checked{"reference", product.reference, std::string(value)};
  }
  if (column == "ean13") {
    if (!is_ean_form(value)) return std::unexpected("EAN13 « " + std::string(value) + " » : 13 chiffres attendus");
    return Checked{"ean13", product.ean13, std::string(value)};
  }
  if (column == "active") {
    auto flag = tavo_import::parse_bool(value);
    if (!flag) return std::unexpected(quoted(value, "oui ou non attendu"));
    // Both sides are written with the same two words, so whichever accepted spelling was typed, a
    // value equal to the cached state counts as unchanged.
    return Checked{"active", product.active ? "true" : "false", *flag ? "true" : "false"};
  }
  if (column == "price") return price_cell(product, value, false, "price", product.price);
  // The typed amount includes tax, but it is converted first, then compared with and planned on
  // the same cached price as the "price" column.
  if (column == "priceTtc") return price_cell(product, value, true, "price", product.price);
  if (column == "wholesalePrice") {
    return price_cell(product, value, false, "wholesalePrice", product.wholesale_price);
  }
  if (column == "quantity") return quantity_cell(product, value);
  return std::unexpected("colonne « " + column + " » non modifiable ici");
}

// Who already carries each EAN-13 code pasted in the call. Only the products
// whose own EAN is rewritten by a well-formed edit of the call are left out:
// leaving out every edited product would let a renamed product keep a code
// that is also pasted onto another.
struct EanCheck {
  std::unordered_map<std::string, std::uint64_t> pasted;  // code → last product noted
  std::unordered_set<std::string> taken;                  // codes other products carry
};

std::expected<EanCheck, AppError> read_ean_owners(catalog::Session& session, std::span<const CellEdit> edits) {
  std::vector<std::uint64_t> rewritten;
  std::vector<std::string> codes;
  for (const CellEdit& edit : edits) {
    if (edit.column != "ean13") continue;
    const std::string_view value = tavo_base::unicode::trim(edit.value);
    if (!is_ean_form(value)) continue;
    // An emptied code is noted here as well: clearing the EAN of product 1 lets the same call
    // paste that code onto product 2.
    rewritten.push_back(edit.id);
    if (!value.empty()) codes.emplace_back(value);
  }
  EanCheck check;
  if (codes.empty()) return check;
  // std::unique only drops neighbouring duplicates, hence the sort before it.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  auto owners =
      session.catalog_store->with([&](tavo_store::Store& store) { return store.ean_owners(codes, rewritten); });
  if (!owners) return std::unexpected(owners.error());
  for (auto& use : *owners) check.taken.insert(std::move(use.ean));
  return check;
}

std::optional<std::string> ean_refusal(EanCheck& check, std::uint64_t id, const std::string& code) {
  if (code.empty()) return std::nullopt;  // clearing a code never clashes
  // The code is noted under the current product whatever the outcome, and the earlier id is copied
  // out before being overwritten. With one code pasted on products 1, 2 and 3 in that order, 1
  // goes on to the check against the other products, 2 is refused naming 1, and 3 is refused
  // naming 2. Pasting it twice on the same product is no clash.
  auto [noted, fresh] = check.pasted.try_emplace(code, id);
  const std::uint64_t before = noted->second;
  noted->second = id;
  if (!fresh && before != id) {
    return "EAN13 " + code + " aussi collé sur le produit " + std::to_string(before);
  }
  if (check.taken.contains(code)) return "EAN13 " + code + " déjà utilisé par un autre produit";
  return std::nullopt;
}

std::string label_of(std::uint64_t changed) {
  const char* s = tavo_base::plural(changed);
  return "Cellules : " + std::to_string(changed) + " valeur" + s + " modifiée" + s;
}

}  // namespace

std::expected<CellsPreview, AppError> cells_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const CellEdit> edits) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // A grid holds no more cells to edit than its products times its editable
  // columns: a longer list is no screen's paste.
  auto products = (*session)->catalog_store->with([](tavo_store::Store& store) { return store.count(); });
  if (!products) return std::unexpected(products.error());
  // With 10 products in the cache, 80 edits pass and 81 are refused. The test comes before the
  // snapshots and EAN owners are read, so an oversized list costs only the count.
  if (edits.size() > *products * kEditableColumns) {
    return std::unexpected(AppError::validation("trop de cellules modifiées en une fois"));
  }
  std::vector<std::uint64_t> ids;
  ids.reserve(edits.size());
  for (const CellEdit& edit : edits) ids.push_back(edit.id);
  auto snapshots = (*session)->catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(ids); });
  if (!snapshots) return std::unexpected(snapshots.error());
  // Holds pointers into `snapshots`, which must therefore stay alive and keep its size until the
  // loop over the edits ends. An id repeated by several edits of one product still has a single
  // entry.
  std::unordered_map<std::uint64_t, const Snapshot*> cached;
  cached.reserve(snapshots->size());
  for (const Snapshot& snapshot : *snapshots) cached.emplace(snapshot.id, &snapshot);
  auto eans = read_ean_owners(**session, edits);
  if (!eans) return std::unexpected(eans.error());

  CellsPreview out;
  std::vector<Change> changes;
  for (const CellEdit& edit : edits) {
    const auto found = cached.find(edit.id);
    // A product absent from the cache gives neither a line nor an error; its edit ends up in the
    // unchanged count through the subtraction below.
    if (found == cached.end()) continue;
    const Snapshot& product = *found->second;
    const std::string value(tavo_base::unicode::trim(edit.value));
    Outcome checked = check_cell(product, edit.column, value);
    // Runs only once the form is accepted, so a malformed code is never noted as pasted. It also
    // comes before the comparison with the cached text, so re-entering a product's own code still
    // reserves it against later edits.
    if (checked && edit.column == "ean13") {
      if (auto refusal = ean_refusal(*eans, edit.id, value)) checked = std::unexpected(std::move(*refusal));
    }
    if (!checked) {
      out.lines.push_back({edit.id, product.reference, edit.column, "", value, std::move(checked.error())});
      ++out.errors;
      continue;
    }
    if (checked->new_value == checked->old_value) continue;
    // The line copies the texts and the change then moves them out, so this order matters:
    // swapped, the line would be built from moved-from strings.
    out.lines.push_back(
        {edit.id, product.reference, edit.column, checked->old_value, checked->new_value, std::nullopt});
    changes.push_back(
        {edit.id, std::move(checked->field), std::move(checked->old_value), std::move(checked->new_value)});
  }
  out.changed = changes.size();
  // Each edit adds to at most one of the two counts, so this cannot go below zero: 10 edits with 6
  // changes and 1 refusal leave 3 unchanged.
  out.unchanged = edits.size() - out.changed - out.errors;
  // The sort is stable, so several cells of one product keep the order in which they were sent
  // within their group.
  std::stable_sort(out.lines.begin(), out.lines.end(), [](const CellLine& a, const CellLine& b) {
    if (a.error.has_value() != b.error.has_value()) return a.error.has_value();
    return a.id < b.id;
  });
  out.label = label_of(out.changed);
  // Called even when nothing changed, with an empty list of changes. The count and the label are
  // taken beforehand because the changes are moved into the plan here.
  out.plan_id = bulk::store_plan(current, **session,
                                 bulk::plan_id(host.clock().unix_seconds(), kPlanMixing, out.changed, kPlanRotation),
                                 {.kind = "cells", .label = out.label, .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::cells
