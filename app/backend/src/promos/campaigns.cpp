// A campaign's prices, and the plans that delete a campaign, move it to
// other dates or copy it into a new campaign.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "bulk/plan_store.hpp"
#include "bulk/snapshots.hpp"
#include "catalog/catalog.hpp"
#include "promos/promos.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::promos {

namespace json = tavo_base::json;
namespace promo = tavo_core::promo;
using tavo_base::Decimal;
using tavo_connector::PromoQuery;
using tavo_connector::SpecificPriceRow;
using tavo_store::journal::Change;

namespace {

// Limit for the label of a copy, in code points: 128 pass, 129 are refused.
constexpr std::size_t kMaxLabel = 128;
constexpr unsigned kDeletePlanRotation = 44;

// The price with tax, to the cent half to even; empty beyond the decimal range.
std::string price_ttc(const tavo_store::Snapshot& product) {
  // The tax rate is a percentage: a price of 10 at rate 20 gives 100 + 20 = 120, then 10 × 120 =
  // 1200, then 1200 / 100 = 12. Dividing last keeps the rounding to one final step, where half to
  // even turns 0.125 into 0.12. Each checked step that overflows passes an empty value on to the
  // next.
  const Decimal hundred = Decimal::from_int(100);
  const auto rate = hundred.checked_add(product.tax_rate);
  const auto scaled = rate ? product.price.checked_mul(*rate) : std::nullopt;
  const auto ttc = scaled ? scaled->checked_div(hundred) : std::nullopt;
  return ttc ? ttc->round(2, tavo_base::Rounding::HalfEven).to_string() : std::string();
}

// Fetches the price rows of one campaign by its label; the list and the three previews below all
// start from it.
PromosResult<std::vector<SpecificPriceRow>> campaign(catalog::Session& session, const std::string& label) {
  // No campaign carries a longer label: such a text is never sent to the shop.
  if (tavo_base::unicode::count_code_points(label) > promo::kCampaignLabelMax) {
    return std::unexpected(AppError::validation("étiquette de campagne trop longue (128 caractères au plus)"));
  }
  auto answer = session.shop_connector->promos(PromoQuery::by_campaign(label));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(answer->prices);
}

}  // namespace

// The fields of the price itself are flattened in beside the three added here, so their keys must
// not clash.
const json::Kind& tavo_json_kind(const CampaignPrice*) {
  static const json::Record<CampaignPrice> kind{
      "CampaignPrice", json::flatten(&CampaignPrice::price), json::field("reference", &CampaignPrice::reference),
      json::field("name", &CampaignPrice::name), json::field("priceTtc", &CampaignPrice::price_ttc)};
  return kind;
}

// Joins the campaign's prices with product snapshots in two reads, one for the prices and one for
// all their products, instead of one read per price. The result keeps the order of the prices.
PromosResult<std::vector<CampaignPrice>> campaign_prices(const catalog::Current& current, const std::string& label) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto prices = campaign(**session, label);
  if (!prices) return std::unexpected(std::move(prices.error()));
  std::vector<std::uint64_t> ids;
  ids.reserve(prices->size());
  // A product with several prices in the campaign appears here several times.
  for (const SpecificPriceRow& price : *prices) ids.push_back(price.product_id);
  auto snapshots = bulk::read_snapshots(**session, ids);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  // Holds pointers into snapshots, which must therefore stay alive and unchanged until the loop
  // below ends.
  std::unordered_map<std::uint64_t, const tavo_store::Snapshot*> by_id;
  for (const auto& snapshot : *snapshots) by_id.emplace(snapshot.id, &snapshot);

  std::vector<CampaignPrice> out;
  out.reserve(prices->size());
  for (SpecificPriceRow& price : *prices) {
    // The lookup comes before the row is built, because the next line moves the price away; after
    // that its id is read from row.price.
    const auto found = by_id.find(price.product_id);
    CampaignPrice row{std::move(price), {}, {}, {}};
    if (found == by_id.end()) {
      row.name = "Produit #" + std::to_string(row.price.product_id);
    } else {
      row.reference = found->second->reference;
      row.name = found->second->name;
      row.price_ttc = price_ttc(*found->second);
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Changes nothing in the shop: it stores a plan of deletions and returns its id, label and line
// count. In a Change the creation form is the old value and an empty new value means deletion, the
// mirror image of the duplicate plan.
PromosResult<bulk::UndoPreview> campaign_delete_preview(const Host& host, const catalog::Current& current,
                                                        const std::string& label) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto prices = campaign(**session, label);
  if (!prices) return std::unexpected(std::move(prices.error()));
  std::vector<Change> changes;
  for (const SpecificPriceRow& price : *prices) {
    // Without its creation form a price could not be recreated by the undo.
    if (price.spec) changes.push_back(Change{price.product_id, "specificPrice", *price.spec, std::string()});
  }
  bulk::UndoPreview out;
  out.label = "Suppression de la campagne « " + label + " »";
  // Counts the planned deletions, which can be fewer than the campaign's prices. It is taken here
  // because the list is moved into the plan below.
  out.lines = changes.size();
  const std::uint64_t formula_id = bulk::plan_id(host.clock().unix_seconds(), 0, changes.size(), kDeletePlanRotation);
  // The id returned by store_plan is the one handed out, not formula_id, which is only passed in.
  // The replace handler keeps dump() from throwing when the label holds invalid UTF-8.
  out.plan_id = bulk::store_plan(
      current, **session, formula_id,
      {.kind = "promo_delete",
       .label = out.label,
       .params = nlohmann::json{{"campaign", label}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
       .changes = std::move(changes)});
  return out;
}

// Plans new dates for the campaign's prices. The period is parsed before the shop is asked
// anything, and the shop's abilities are checked before the prices are read, so each refusal comes
// as early as it can.
PromosResult<bulk::UndoPreview> campaign_dates_preview(const Host& host, const catalog::Current& current,
                                                       const std::string& label, std::string_view from,
                                                       std::string_view to) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  auto period = promo::day_period(from, to);
  if (!period) return std::unexpected(AppError::validation(std::move(period.error())));
  auto meta = (*session)->shop_connector->meta();
  if (!meta) return std::unexpected(std::move(meta.error()));
  const auto& capabilities = meta->capabilities;
  // An older shop module does not announce this capability; the refusal comes now rather than when
  // the plan is applied.
  if (std::find(capabilities.begin(), capabilities.end(), "promos.dates") == capabilities.end()) {
    return std::unexpected(
        AppError::validation("modifier les dates d'une campagne : mettez à jour le module Vardelle (0.19.0 ou plus)"));
  }
  auto prices = campaign(**session, label);
  if (!prices) return std::unexpected(std::move(prices.error()));
  std::vector<Change> changes;
  for (const SpecificPriceRow& price : *prices) {
    // Already on the wanted dates, so there is nothing to change. If a campaign has 5 prices and 2
    // match, at most 3 changes are planned.
    if (price.from == period->from && price.to == period->to) continue;
    // The change is addressed by the client key, so a price without one is left out of the plan.
    if (!price.client_key) continue;
    // Both values come from one call with the old and the new dates, so the plan holds what is
    // needed to go back.
    auto [old_value, new_value] = promo::dates_change(*price.client_key, {price.from, price.to}, *period);
    changes.push_back(Change{price.product_id, "specificPrice", std::move(old_value), std::move(new_value)});
  }
  std::string text =
      "Campagne « " + label + " » : nouvelles dates " + date_fr(period->from) + " → " + date_fr(period->to);
  const nlohmann::json params{{"campaign", label}, {"from", period->from}, {"to", period->to}};
  return store_campaign_plan(host, current, **session, "promo_dates", std::move(text), params, std::move(changes));
}

// Plans a new campaign holding copies of an existing one's prices under another label and period.
// The source campaign is only read. The checks refuse the whole copy rather than dropping single
// prices.
PromosResult<bulk::UndoPreview> campaign_duplicate_preview(const Host& host, const catalog::Current& current,
                                                           const std::string& label, std::string_view new_label,
                                                           std::string_view from, std::string_view to) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // Trimmed before it is measured and compared, so a label of blanks counts as empty and " Soldes
  // " collides with an existing "Soldes".
  const std::string copy(tavo_base::unicode::trim(new_label));
  const std::size_t length = tavo_base::unicode::count_code_points(copy);
  if (length == 0 || length > kMaxLabel) {
    return std::unexpected(AppError::validation("donnez une étiquette à la copie (128 caractères au plus)"));
  }
  // Every campaign is needed here, not just the source, to find out whether the new label is
  // taken. The comparison is exact, so case matters.
  auto all = (*session)->shop_connector->promos(PromoQuery::all());
  if (!all) return std::unexpected(std::move(all.error()));
  for (const auto& existing : all->campaigns) {
    if (existing.label == copy) {
      return std::unexpected(AppError::validation("la campagne « " + copy + " » existe déjà"));
    }
  }
  auto period = promo::day_period(from, to);
  if (!period) return std::unexpected(AppError::validation(std::move(period.error())));
  auto prices = campaign(**session, label);
  if (!prices) return std::unexpected(std::move(prices.error()));
  // One price already on the chosen period is enough to refuse, since its copy would be an
  // identical price on the same dates.
  for (const SpecificPriceRow& price : *prices) {
    if (price.from == period->from && price.to == period->to) {
      return std::unexpected(AppError::validation(
          "choisissez d'autres dates : PrestaShop refuse deux prix identiques sur la même période"));
    }
  }
  // Taken once, so all keys of this copy share the stamp; the source price id added below tells
  // them apart. Price 7 gets "d", the stamp, then "-7".
  const std::string now = stamp(host);
  std::vector<Change> changes;
  for (const SpecificPriceRow& price : *prices) {
    // The copy is made from the creation form, so a price without one cannot be duplicated and is
    // skipped, as is one for which duplicate_spec gives no result.
    if (!price.spec) continue;
    auto spec = promo::duplicate_spec(*price.spec, "d" + now + "-" + std::to_string(price.id), copy, *period);
    // An empty old value marks a creation: before the plan runs, the price does not exist.
    if (spec) changes.push_back(Change{price.product_id, "specificPrice", std::string(), std::move(*spec)});
  }
  std::string text =
      "Campagne « " + copy + " » (copie de « " + label + " ») : " + date_fr(period->from) + " → " + date_fr(period->to);
  // "campaign" is the new label and "copy" the source, not the other way round.
  const nlohmann::json params{{"campaign", copy}, {"copy", label}, {"from", period->from}, {"to", period->to}};
  return store_campaign_plan(host, current, **session, "promo", std::move(text), params, std::move(changes));
}

}  // namespace tavo_app_lib::promos
