// The promotions overview and the plan of a new campaign on chosen
// products, checked against the specific prices the products already have.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "bulk/plan_store.hpp"
#include "bulk/previews.hpp"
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
using tavo_connector::PromoQuery;
using tavo_connector::SpecificPriceRow;
using tavo_store::journal::Change;

namespace {

constexpr unsigned kPromoPlanRotation = 36;
constexpr unsigned kCampaignPlanRotation = 48;

std::string hex(std::uint64_t value) {
  // A 64-bit value needs at most 16 hexadecimal digits and the terminator, so 20 characters always
  // suffice. There is no padding: 255 gives "ff".
  char text[20];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// The first price of the product that the new one would overlap: another
// campaign's (or none's), over a shared instant, for a shared group and
// country (0 shares with every one).
const SpecificPriceRow* conflict(const std::vector<SpecificPriceRow>& prices, const promo::Spec& spec,
                                 std::string_view campaign) {
  const promo::Period period{spec.from, spec.to};
  for (const SpecificPriceRow& price : prices) {
    // Prices of the same campaign are left to the caller, which blocks the line for them. A price
    // with no campaign goes on to the checks below.
    if (price.campaign && *price.campaign == campaign) continue;
    if (!promo::overlaps(period, promo::Period{price.from, price.to})) continue;
    // For a new price on group 3, an existing price on group 3 or 0 can clash and one on group 4
    // can't. If the new price is on group 0, every group can clash.
    if (price.group_id != spec.group_id && price.group_id != 0 && spec.group_id != 0) continue;
    if (price.country_id != spec.country_id && price.country_id != 0 && spec.country_id != 0) continue;
    return &price;
  }
  // Null means no clash. Otherwise the pointer refers into the vector passed in, so it must not
  // outlive that vector.
  return nullptr;
}

}  // namespace

std::string stamp(const Host& host) { return hex(static_cast<std::uint64_t>(host.clock().unix_nanos())); }

// These keys are what the front end reads, so renaming a C++ member is harmless while renaming a
// key changes the output.
const json::Kind& tavo_json_kind(const PromoPreviewLine*) {
  static const json::Record<PromoPreviewLine> kind{"PromoPreviewLine",
                                                   json::field("id", &PromoPreviewLine::id),
                                                   json::field("reference", &PromoPreviewLine::reference),
                                                   json::field("name", &PromoPreviewLine::name),
                                                   json::field("priceTtc", &PromoPreviewLine::price_ttc),
                                                   json::field("finalTtc", &PromoPreviewLine::final_ttc),
                                                   json::field("margin", &PromoPreviewLine::margin),
                                                   json::field("note", &PromoPreviewLine::note),
                                                   json::field("blocked", &PromoPreviewLine::blocked)};
  return kind;
}

const json::Kind& tavo_json_kind(const PromoPreview*) {
  static const json::Record<PromoPreview> kind{"PromoPreview",
                                               json::field("planId", &PromoPreview::plan_id),
                                               json::field("label", &PromoPreview::label),
                                               json::field("selected", &PromoPreview::selected),
                                               json::field("created", &PromoPreview::created),
                                               json::field("floored", &PromoPreview::floored),
                                               json::field("overlaps", &PromoPreview::overlaps),
                                               json::field("blocked", &PromoPreview::blocked),
                                               json::field("lines", &PromoPreview::lines)};
  return kind;
}

std::string date_fr(std::string_view date) {
  // The length check also protects the substr calls, which throw when their start lies past the
  // end of the text.
  if (date.size() < 10) return "…";
  // Takes fixed positions, day then month, and drops the year: "2025-07-10 08:00:00" gives
  // "10/07".
  std::string out(date.substr(8, 2));
  out += '/';
  out += date.substr(5, 2);
  return out;
}

std::string promo_label(const promo::PromoOp& op) {
  std::string reduction = "−" + op.value.normalize().to_string();
  reduction += op.kind == promo::PromoKind::Percent ? " %" : " € TTC";
  std::string suffix;
  // No rounding leaves the suffix empty, so the label ends at the dates.
  if (op.rounding) {
    switch (*op.rounding) {
      case tavo_core::price::Rounding::Cent: suffix = " · arrondi centime"; break;
      case tavo_core::price::Rounding::X90: suffix = " · arrondi x,90"; break;
      case tavo_core::price::Rounding::X99: suffix = " · arrondi x,99"; break;
    }
  }
  return "Campagne « " + std::string(tavo_base::unicode::trim(op.campaign)) + " » : " + reduction + " · " +
         date_fr(op.from) + " → " + date_fr(op.to) + suffix;
}

// Shared tail of the campaign plans: it fills the returned head, then hands the label and the
// changes over to the stored plan.
bulk::UndoPreview store_campaign_plan(const Host& host, const catalog::Current& current, catalog::Session& session,
                                      std::string_view kind, std::string label, const nlohmann::json& params,
                                      std::vector<Change> changes) {
  bulk::UndoPreview out;
  // The count and the label are taken before the moves further down, which would leave both
  // sources unusable.
  out.lines = changes.size();
  out.label = label;
  const std::uint64_t formula_id =
      bulk::plan_id(host.clock().unix_seconds(), kind.size(), changes.size(), kCampaignPlanRotation);
  // nlohmann's objects keep their members sorted by key.
  out.plan_id = bulk::store_plan(current, session, formula_id,
                                 {.kind = std::string(kind),
                                  .label = std::move(label),
                                  .params = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                  .changes = std::move(changes)});
  return out;
}

// Asks the shop on each call and returns its answer, or its error, unchanged.
PromosResult<tavo_connector::Promos> promos_overview(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  return (*session)->shop_connector->promos(PromoQuery::all());
}

namespace {

using PricesByProduct = std::unordered_map<std::uint64_t, std::vector<SpecificPriceRow>>;

// The products' prices, read once and grouped by product in arrival order.
PromosResult<PricesByProduct> existing_prices(catalog::Session& session, std::span<const std::uint64_t> ids) {
  PricesByProduct existing;
  // Queries go out in slices of kPricesChunk: 1200 ids make three, of 500, 500 and 200. An empty
  // selection sends none.
  for (std::size_t first = 0; first < ids.size(); first += kPricesChunk) {
    // The last slice is usually shorter, and subspan must not be asked for more than remains.
    const auto chunk = ids.subspan(first, std::min(kPricesChunk, ids.size() - first));
    auto answer = session.shop_connector->promos(PromoQuery::ids({chunk.begin(), chunk.end()}));
    // One failed slice fails the whole read: with partial prices, overlaps would go unnoticed.
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Indexing creates the product's list on its first price. A product without prices gets no
    // entry, which the lookup in promo_preview allows for.
    for (SpecificPriceRow& price : answer->prices) existing[price.product_id].push_back(std::move(price));
  }
  return existing;
}

struct LineVerdict {
  std::optional<std::string> note;
  bool blocked = false;
};

// What the line tells the user, and whether it is left out of the plan.
LineVerdict line_verdict(bool same_campaign, const promo::PromoLine& line, const SpecificPriceRow* overlapping) {
  // The order sets the priority, as a line shows one note only. Already being in the campaign
  // comes first and blocks, then a note from the planning step, which blocks too.
  if (same_campaign) return {"déjà dans cette campagne", true};
  if (line.note) return {line.note, true};
  // An overlap only warns: the line stays in the plan. The note names the other campaign, or the
  // price's id when it has none.
  if (overlapping)
    return {"Chevauche " + (overlapping->campaign ? *overlapping->campaign
                                                  : "prix spécifique #" + std::to_string(overlapping->id)),
            false};
  // Reached only without an overlap, so a line that is both floored and overlapping shows the
  // overlap, while both counters still rise.
  if (line.floored) return {"Limité au prix d'achat", false};
  return {};
}

}  // namespace

// Validates the operation, loads the products and their current prices, then plans each product
// and judges it against those prices. Unblocked lines become changes in a stored plan; the shop's
// prices aren't modified here.
PromosResult<PromoPreview> promo_preview(const Host& host, const catalog::Current& current,
                                         std::span<const std::uint64_t> ids, const promo::PromoOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  // Checked before any product or price is read, so a refused operation costs no shop query.
  if (auto refusal = promo::validate(op)) return std::unexpected(AppError::validation(std::move(*refusal)));
  auto snapshots = bulk::read_snapshots(**session, ids);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));

  auto prices_read = existing_prices(**session, ids);
  if (!prices_read) return std::unexpected(std::move(prices_read.error()));
  const PricesByProduct& existing = *prices_read;

  PromoPreview out;
  out.label = promo_label(op);
  // Trimmed as in promo_label, so stray spaces around the name don't make it look like a different
  // campaign in the comparisons below.
  const std::string campaign(tavo_base::unicode::trim(op.campaign));
  const std::string now = stamp(host);
  // Static, so the reference chosen in the loop can bind to it or to a found list without copying
  // either.
  static const std::vector<SpecificPriceRow> kNone;
  std::vector<Change> changes;
  for (const tavo_store::Snapshot& snapshot : *snapshots) {
    // The key joins the preview's single stamp with the product id, which tells its lines apart:
    // stamp 18f3 and product 42 give "c18f3-42".
    auto line = promo::plan_promo({snapshot.id, snapshot.price, snapshot.wholesale_price, snapshot.tax_rate}, op,
                                  "c" + now + "-" + std::to_string(snapshot.id));
    // A price beyond the decimal range is the user's to correct.
    if (!line) return std::unexpected(AppError::validation(std::move(line.error())));
    const auto found = existing.find(snapshot.id);
    const auto& prices = found == existing.end() ? kNone : found->second;
    const bool same_campaign = std::any_of(prices.begin(), prices.end(), [&](const SpecificPriceRow& price) {
      return price.campaign && *price.campaign == campaign;
    });
    const SpecificPriceRow* overlapping = conflict(prices, line->spec, campaign);

    auto [note, blocked] = line_verdict(same_campaign, *line, overlapping);
    // Only unblocked lines enter the plan; the new price travels as the JSON text of its spec.
    if (!blocked) changes.push_back(Change{snapshot.id, "specificPrice", std::string(), json::write(line->spec)});
    out.floored += line->floored ? 1 : 0;
    // Counted from the overlap itself, not from the note, so a blocked line can count here as
    // well.
    out.overlaps += overlapping ? 1 : 0;
    out.blocked += blocked ? 1 : 0;
    const auto& margin = line->margin;
    out.lines.push_back({snapshot.id, snapshot.reference, snapshot.name, line->price_ttc.to_string(),
                         line->final_ttc.to_string(), margin ? std::optional(margin->to_string()) : std::nullopt,
                         std::move(note), blocked});
  }
  // Lines with a note come first, then by id within each half: 3, 7 and 9 with a note on 9 only
  // become 9, 3, 7.
  std::stable_sort(out.lines.begin(), out.lines.end(), [](const PromoPreviewLine& a, const PromoPreviewLine& b) {
    if (a.note.has_value() != b.note.has_value()) return a.note.has_value();
    return a.id < b.id;
  });
  // Cut after sorting, so the lines dropped first are those without a note. The counters and the
  // plan still cover every product.
  if (out.lines.size() > bulk::kPreviewLineCap) out.lines.resize(bulk::kPreviewLineCap);

  // Counts the ids requested, whereas the other counters follow the snapshots that were read.
  out.selected = ids.size();
  // Read here because the changes are moved into the plan below.
  out.created = changes.size();
  const std::uint64_t formula_id = bulk::plan_id(host.clock().unix_seconds(), 0, changes.size(), kPromoPlanRotation);
  out.plan_id =
      bulk::store_plan(current, **session, formula_id,
                       {.kind = "promo", .label = out.label, .params = json::write(op), .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::promos
