#pragma once
// Product combinations on the shop: one product's combinations and a grid of
// many products' ones, the generation and creation of missing combinations,
// and the bulk previews (stock, price impact, reference, EAN-13, default,
// images). Combinations are not cached: every command reads the shop.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args/combos.hpp"
#include "args/values.hpp"
#include "catalog/catalog.hpp"
#include "journal/journal.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/product_records.hpp"
#include "tavo_core/combos.hpp"
#include "tavo_store/catalog_records.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::combos {

using tavo_connector::AttributeGroup;
using tavo_connector::CombinationRow;
using tavo_connector::Combinations;
using tavo_connector::ProductImage;
using tavo_core::AppError;
using tavo_core::combos::ComboState;

struct CombinationsInfo {
  std::string reference;  // cached, or empty
  std::string name;       // cached, or empty
  std::vector<AttributeGroup> groups;
  std::vector<CombinationRow> combinations;
  std::vector<ProductImage> images;
};
const tavo_base::json::Kind& tavo_json_kind(const CombinationsInfo*);

struct ComboGridRow {
  std::uint64_t id = 0;
  std::uint64_t product_id = 0;
  std::string product_reference;
  std::string product_name;
  std::string label;
  std::vector<std::uint64_t> attribute_ids;
  std::string reference;
  std::string ean13;
  std::string price_impact;  // the shop's text
  std::string final_ttc;     // empty when the product is not cached or the price is out of range
  std::int64_t quantity = 0;
  bool is_default = false;
  std::vector<std::uint64_t> image_ids;
};
const tavo_base::json::Kind& tavo_json_kind(const ComboGridRow*);

struct ComboGrid {
  std::vector<AttributeGroup> groups;
  std::vector<ComboGridRow> rows;
  std::uint64_t simple = 0;  // entries of the asked ids without a combination
  std::vector<ProductImage> images;
};
const tavo_base::json::Kind& tavo_json_kind(const ComboGrid*);

struct ComboPreviewLine {
  std::uint64_t id = 0;
  std::string product_reference;
  std::string label;
  std::string before;
  std::string after;
};
const tavo_base::json::Kind& tavo_json_kind(const ComboPreviewLine*);

struct ComboPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t products = 0;
  std::uint64_t negative = 0;
  std::optional<std::string> blocked_reason;
  std::vector<ComboPreviewLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const ComboPreview*);

// Product ids per combinations read.
inline constexpr std::size_t kCombosChunk = 500;

// --- rules over the shop's records ----------------------------------------

// The impact text as an exact decimal (plain or scientific), 0 when it does
// not read.
tavo_base::Decimal impact_of(std::string_view text);
ComboState combo_state(const CombinationRow& row);
// The first refusal of the drafts, in French, or nothing.
std::optional<std::string> check(std::span<const Draft> drafts);
// The compact JSON objects before and after: "id" and the keys that differ.
std::pair<std::string, std::string> diff(const ComboState& before, const ComboState& after);
// "1.5 €", "-4", the reference, the code, "par défaut" or "—".
std::string show(std::string_view kind, const ComboState& state);
// "Taille M · Couleur Rouge" in the order of the shop's groups and values.
std::string label_of(std::span<const AttributeGroup> groups, std::span<const std::uint64_t> attribute_ids);
// "image 1, image 2" by position among the shop's images, "#9" for an
// unknown one, "aucune" for none.
std::string images_text(std::span<const std::uint64_t> image_ids, std::span<const ProductImage> images);
// One compact JSON creation object per draft; client keys "d{stamp}-{i}".
std::vector<std::string> creation_rows(std::span<const Draft> drafts, std::string_view stamp);
// The (price + impact) × (100 + tax) ÷ 100 to the cent, ties to even;
// empty when out of the decimal range.
std::string final_ttc(const tavo_base::Decimal& price, const tavo_base::Decimal& tax_rate,
                      const tavo_base::Decimal& impact);
ComboGridRow grid_row(const CombinationRow& row, std::span<const AttributeGroup> groups,
                      const tavo_store::Snapshot* product);

// A product's planned combination objects (compact JSON texts), before and
// after, in the same order.
struct ProductObjects {
  std::vector<std::string> before;
  std::vector<std::string> after;
};
// One "combinations" change per product, in the map's (ascending id) order.
std::vector<tavo_store::journal::Change> product_changes(const std::map<std::uint64_t, ProductObjects>& products);

// --- shop reads -------------------------------------------------------------

// The combinations of the products, asked 500 ids at a time one after the
// other; the groups are the last answer's. The first failure fails it all.
std::expected<Combinations, AppError> read_combos(catalog::Session& session, std::span<const std::uint64_t> ids);

// --- commands ---------------------------------------------------------------

std::expected<CombinationsInfo, AppError> combinations_info(const catalog::Current& current, std::uint64_t product_id);
std::expected<ComboGrid, AppError> combos_grid(const catalog::Current& current,
                                               std::span<const std::uint64_t> product_ids);
std::expected<std::vector<Draft>, AppError> combinations_generate(
    const catalog::Current& current, std::uint64_t product_id, std::span<const std::uint64_t> values,
    const std::string& reference_template, std::int64_t quantity, const std::optional<std::string>& ean_prefix);
std::expected<bulk::UndoPreview, AppError> combinations_plan(const Host& host, const catalog::Current& current,
                                                             std::uint64_t product_id, std::span<const Draft> drafts);
std::expected<ComboPreview, AppError> combos_preview(const Host& host, const catalog::Current& current,
                                                     std::span<const std::uint64_t> product_ids,
                                                     std::span<const std::uint64_t> combo_ids,
                                                     const tavo_core::combos::ComboOp& op);
std::expected<ComboPreview, AppError> combos_images_preview(const Host& host, const catalog::Current& current,
                                                            std::span<const std::uint64_t> product_ids,
                                                            std::span<const std::uint64_t> combo_ids,
                                                            const args::ImagesByProduct& images);

}  // namespace tavo_app_lib::combos
