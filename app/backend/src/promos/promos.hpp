#pragma once
// Promotions: the shop's specific prices and campaigns, the plan of a new
// campaign on chosen products, the plans that delete, move or copy a
// campaign, and the cart rules with the purge of expired unused codes.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal.hpp"
#include "tavo_base/app_error.hpp"
#include "tavo_connector/json_value.hpp"
#include "tavo_connector/promo_records.hpp"
#include "tavo_core/promo.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::promos {

using tavo_core::AppError;
template <class T>
using PromosResult = std::expected<T, AppError>;

inline constexpr std::size_t kPricesChunk = 500;

struct PromoPreviewLine {
  std::uint64_t id = 0;
  std::string reference;
  std::string name;
  std::string price_ttc;
  std::string final_ttc;
  std::optional<std::string> margin;
  std::optional<std::string> note;
  bool blocked = false;
};
const tavo_base::json::Kind& tavo_json_kind(const PromoPreviewLine*);

struct PromoPreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::uint64_t selected = 0;
  std::uint64_t created = 0;
  std::uint64_t floored = 0;
  std::uint64_t overlaps = 0;
  std::uint64_t blocked = 0;
  std::vector<PromoPreviewLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const PromoPreview*);

// A campaign's price with its product as the catalog cache knows it.
struct CampaignPrice {
  tavo_connector::SpecificPriceRow price;
  std::string reference;
  std::string name;
  std::string price_ttc;  // empty: product not cached
};
const tavo_base::json::Kind& tavo_json_kind(const CampaignPrice*);

struct PurgeLine {
  std::uint64_t id = 0;
  std::string code;
  std::string name;
  std::string to;
  std::uint64_t carts = 0;
};
const tavo_base::json::Kind& tavo_json_kind(const PurgeLine*);

struct PurgePreview {
  std::uint64_t plan_id = 0;
  std::string label;
  std::vector<PurgeLine> lines;
};
const tavo_base::json::Kind& tavo_json_kind(const PurgePreview*);

// The clock in nanoseconds, lowercase hexadecimal: the stamp of the client
// keys one preview creates, read once per preview.
std::string stamp(const Host& host);
// "Campagne « … » : −20 % · 10/07 → 20/07" and the rounding, if any.
std::string promo_label(const tavo_core::promo::PromoOp& op);
// "01/07" from a date or date-time text; "…" for an open bound.
std::string date_fr(std::string_view date);
// Stores a campaign plan (parameters written with sorted keys) and returns
// its head.
bulk::UndoPreview store_campaign_plan(const Host& host, const catalog::Current& current, catalog::Session& session,
                                      std::string_view kind, std::string label, const nlohmann::json& params,
                                      std::vector<tavo_store::journal::Change> changes);
// The rules that ended before `now_local` (both local "YYYY-MM-DD HH:MM:SS",
// compared as text) and that no order used, in the shop's order.
std::vector<PurgeLine> expired_unused(const nlohmann::json& rules, std::string_view now_local);

PromosResult<tavo_connector::Promos> promos_overview(const catalog::Current& current);
PromosResult<PromoPreview> promo_preview(const Host& host, const catalog::Current& current,
                                         std::span<const std::uint64_t> ids, const tavo_core::promo::PromoOp& op);

PromosResult<std::vector<CampaignPrice>> campaign_prices(const catalog::Current& current, const std::string& label);
PromosResult<bulk::UndoPreview> campaign_delete_preview(const Host& host, const catalog::Current& current,
                                                        const std::string& label);
PromosResult<bulk::UndoPreview> campaign_dates_preview(const Host& host, const catalog::Current& current,
                                                       const std::string& label, std::string_view from,
                                                       std::string_view to);
PromosResult<bulk::UndoPreview> campaign_duplicate_preview(const Host& host, const catalog::Current& current,
                                                           const std::string& label, std::string_view new_label,
                                                           std::string_view from, std::string_view to);

PromosResult<tavo_connector::JsonValue> cart_rules(const catalog::Current& current, std::optional<std::uint64_t> id);
PromosResult<PurgePreview> cart_rules_purge_preview(const Host& host, const catalog::Current& current,
                                                    std::string_view now_local);

}  // namespace tavo_app_lib::promos
