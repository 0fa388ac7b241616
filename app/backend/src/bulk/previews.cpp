// JSON forms, labels and parameter texts of the field and price previews.

#include "bulk/previews.hpp"

#include <cstdio>
#include <variant>

#include "tavo_base/unicode.hpp"
#include "tavo_core/fields.hpp"

namespace tavo_app_lib::bulk {

namespace json = tavo_base::json;
namespace fields = tavo_core::fields;
namespace price = tavo_core::price;

// The record is built on the first call and shared by later ones. Its strings are the JSON keys,
// separate from the member names, so renaming a member leaves the JSON as it was.
const json::Kind& tavo_json_kind(const FieldLine*) {
  static const json::Record<FieldLine> kind{
      "FieldLine",
      json::field("id", &FieldLine::id),
      json::field("reference", &FieldLine::reference),
      json::field("name", &FieldLine::name),
      json::field("before", &FieldLine::before),
      json::field("after", &FieldLine::after),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const FieldPreview*) {
  static const json::Record<FieldPreview> kind{
      "FieldPreview",
      json::field("planId", &FieldPreview::plan_id),
      json::field("label", &FieldPreview::label),
      json::field("selected", &FieldPreview::selected),
      json::field("changed", &FieldPreview::changed),
      json::field("unchanged", &FieldPreview::unchanged),
      json::field("negative", &FieldPreview::negative),
      json::field("blockedReason", &FieldPreview::blocked_reason),
      json::field("lines", &FieldPreview::lines),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const PreviewLine*) {
  static const json::Record<PreviewLine> kind{
      "PreviewLine",
      json::field("id", &PreviewLine::id),
      json::field("reference", &PreviewLine::reference),
      json::field("name", &PreviewLine::name),
      json::field("wholesalePrice", &PreviewLine::wholesale_price),
      json::field("before", &PreviewLine::before),
      json::field("after", &PreviewLine::after),
      json::field("afterTtc", &PreviewLine::after_ttc),
      json::field("margin", &PreviewLine::margin),
      json::field("alerts", &PreviewLine::alerts),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const Preview*) {
  static const json::Record<Preview> kind{
      "Preview",
      json::field("planId", &Preview::plan_id),
      json::field("label", &Preview::label),
      json::field("selected", &Preview::selected),
      json::field("changed", &Preview::changed),
      json::field("unchanged", &Preview::unchanged),
      json::field("blocked", &Preview::blocked),
      json::field("belowCost", &Preview::below_cost),
      json::field("bigChange", &Preview::big_change),
      json::field("raisedToFloor", &Preview::raised_to_floor),
      json::field("avgChange", &Preview::avg_change),
      json::field("lines", &Preview::lines),
  };
  return kind;
}

namespace {

// Zero counts as positive and reads "+0"; a negative number brings its own minus from to_string.
std::string signed_number(std::int64_t value) { return (value >= 0 ? "+" : "") + std::to_string(value); }

// A decimal as the user typed it, less its trailing zeros: 25.00 reads 25.
std::string plain(const tavo_base::Decimal& value) { return value.normalize().to_string(); }

const char* bool_text(bool value) { return value ? "true" : "false"; }

// A text in double quotes, with the escapes a debugging print of it shows:
// backslash before quotes and backslashes, control characters as \n, \t,
// \r, \0 or \u{hex}.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Walking code points rather than bytes keeps a multi-byte character whole when it is copied.
  const tavo_base::unicode::CodePoints points(text);
  for (auto it = points.begin(); it != points.end(); ++it) {
    const char32_t c = *it;
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
      out += escaped;
    } else {
      // Copies the original bytes, so accented letters stay readable instead of being escaped.
      out.append(text.substr(it.offset(), it.length()));
    }
  }
  out += '"';
  return out;
}

std::string_view stock_mode_name(fields::StockMode mode) { return mode == fields::StockMode::Set ? "Set" : "Adjust"; }

std::string_view value_field_name(fields::ValueField field) {
  switch (field) {
    case fields::ValueField::Reference: return "Reference";
    case fields::ValueField::Ean13: return "Ean13";
    case fields::ValueField::Weight: return "Weight";
    case fields::ValueField::WholesalePrice: return "WholesalePrice";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace

// Tests the alternatives of the operation one by one. The count of changed products appears in the
// active and value labels; the stock labels leave it out.
std::string field_label(const FieldOp& op, std::uint64_t changed) {
  const std::string count = std::to_string(changed);
  if (const auto* active = std::get_if<FieldOp::Active>(&op.variant)) {
    return (active->active ? "Activer " : "Désactiver ") + count + " produits";
  }
  if (const auto* stock = std::get_if<FieldOp::Stock>(&op.variant)) {
    // Returns before the floor is looked at, so a label such as "Stock = 12" never mentions it,
    // while field_params records floor_zero in both modes.
    if (stock->mode == fields::StockMode::Set) return "Stock = " + std::to_string(stock->value);
    return "Stock " + signed_number(stock->value) + (stock->floor_zero ? " · plancher 0" : "");
  }
  // std::get throws if the variant holds another alternative, so a new kind of operation needs its
  // own branch above this line.
  const auto& value = std::get<FieldOp::Value>(op.variant);
  // The value is trimmed for display only: " 2,5 " is shown as « 2,5 », and field_params keeps the
  // spaces.
  return std::string(fields::label(value.field)) + " = « " + std::string(tavo_base::unicode::trim(value.value)) + " »" +
         (value.only_if_empty ? " (si vide)" : "") + " · " + count + " produits";
}

std::string price_label(const price::PriceOp& op) {
  std::string change;
  // The number's own text supplies a minus, so only zero and positive values need a sign added. An
  // absolute price (Set) uses "=" instead.
  const std::string sign = op.value.is_negative() ? "" : "+";
  switch (op.change) {
    case price::PriceChange::Percent: change = sign + plain(op.value) + " %"; break;
    case price::PriceChange::Amount: change = sign + plain(op.value) + " €"; break;
    case price::PriceChange::Set: change = "= " + plain(op.value) + " €"; break;
  }
  // Used for each rounding other than Cent and X90, which replace it below; a new rounding mode
  // would be labelled x,99 until it gets its own test.
  const char* rounding = "x,99";
  if (op.rounding == price::Rounding::Cent) rounding = "centime";
  if (op.rounding == price::Rounding::X90) rounding = "x,90";
  // An amount of -5.50 on the price with tax, rounded to the cent, gives "Prix -5.5 € TTC ·
  // arrondi centime".
  std::string label = "Prix " + change + (op.base == price::Base::Ht ? " HT" : " TTC") + " · arrondi " + rounding;
  if (op.margin_floor) label += " · plancher " + plain(*op.margin_floor) + " %";
  return label;
}

// Follows the same order of tests as field_label, but writes the operation's own settings instead
// of a sentence for the user. Switching a product on gives "Active { active: true }".
std::string field_params(const FieldOp& op) {
  if (const auto* active = std::get_if<FieldOp::Active>(&op.variant)) {
    return std::string("Active { active: ") + bool_text(active->active) + " }";
  }
  if (const auto* stock = std::get_if<FieldOp::Stock>(&op.variant)) {
    return "Stock(StockOp { mode: " + std::string(stock_mode_name(stock->mode)) +
           ", value: " + std::to_string(stock->value) + ", floor_zero: " + bool_text(stock->floor_zero) + " })";
  }
  // The value goes in untrimmed and escaped, so a quote typed by the user cannot end the quoted
  // text early: a"b is recorded as "a\"b".
  const auto& value = std::get<FieldOp::Value>(op.variant);
  return "Value(SetValueOp { field: " + std::string(value_field_name(value.field)) +
         ", value: " + debug_quoted(value.value) + ", only_if_empty: " + bool_text(value.only_if_empty) + " })";
}

}  // namespace tavo_app_lib::bulk
