#pragma once
// The field, stock and price previews: which selected products would change
// and how, computed from the catalog cache and stored as the session's
// pending plan for "bulk_apply".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "args/bulk.hpp"
#include "catalog/catalog.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_base/json.hpp"
#include "tavo_core/price.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::bulk {

using tavo_core::AppError;

// The most lines a preview answers; the plan itself keeps every change.
inline constexpr std::size_t kPreviewLineCap = 2000;

// One product of a field preview: its cached reference and name, the
// current value and the planned one, as the change's texts.
struct FieldLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::string before;
  std::string after;

  bool operator==(const FieldLine&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const FieldLine*);

struct FieldPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t selected = 0;  // ids received, repeats counted
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;  // cached products that would not change
  std::uint64_t negative = 0;   // stock ending below zero
  // Why the plan cannot be applied; the session then keeps no pending plan.
  std::optional<std::string> blocked_reason;
  std::vector<FieldLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const FieldPreview*);

// One product of a price preview; prices carry 6 decimals, the cost price
// its cached scale.
struct PreviewLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::string wholesale_price;
  std::string before;
  std::string after;
  std::string after_ttc;
  std::optional<std::string> margin;
  std::vector<tavo_core::price::Alert> alerts;

  bool operator==(const PreviewLine&) const = default;
};
const tavo_base::json::Kind& tavo_json_kind(const PreviewLine*);

struct Preview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t selected = 0;
  std::uint64_t changed = 0;  // planned lines, blocked ones included
  std::uint64_t unchanged = 0;
  std::uint64_t blocked = 0;  // not positive: never sent
  std::uint64_t below_cost = 0;
  std::uint64_t big_change = 0;
  std::uint64_t raised_to_floor = 0;
  std::string avg_change = "0";    // mean change in percent, 1 decimal
  std::vector<PreviewLine> lines;  // alerts first, then by id
};
const tavo_base::json::Kind& tavo_json_kind(const Preview*);

// "Activer 3 produits", "Stock -5 · plancher 0", "Poids = « 2,5 » · 4 produits".
std::string field_label(const FieldOp& op, std::uint64_t changed);
// "Prix +10 % HT · arrondi x,90 · plancher 25 %".
std::string price_label(const tavo_core::price::PriceOp& op);
// The operation as the plan's parameters record it:
// "Stock(StockOp { mode: Adjust, value: -1, floor_zero: true })".
std::string field_params(const FieldOp& op);

std::expected<FieldPreview, AppError> field_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const std::uint64_t> ids, const FieldOp& op);
std::expected<Preview, AppError> price_preview(const Host& host, const catalog::Current& current,
                                               std::span<const std::uint64_t> ids, const tavo_core::price::PriceOp& op);

}  // namespace tavo_app_lib::bulk
