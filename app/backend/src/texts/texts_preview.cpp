// "texts_languages", "product_texts" and "texts_preview".

#include "texts/texts.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <nlohmann/json.hpp>

#include "bulk/distinct_ids.hpp"
#include "bulk/plan_store.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_core/texts.hpp"
#include "tavo_store/store.hpp"

namespace tavo_app_lib::texts {

namespace json = tavo_base::json;
namespace rules = tavo_core::texts;
using tavo_base::Decimal;
using tavo_connector::ProductTexts;
using tavo_store::journal::Change;

const json::Kind& tavo_json_kind(const TextDiff*) {
  static const json::Record<TextDiff> kind{
      "TextDiff",
      json::field("field", &TextDiff::field),
      json::field("before", &TextDiff::before),
      json::field("after", &TextDiff::after),
      json::field("length", &TextDiff::length),
      json::field("limit", &TextDiff::limit),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const TextLine*) {
  static const json::Record<TextLine> kind{
      "TextLine",
      json::field("id", &TextLine::id),
      json::field("reference", &TextLine::reference),
      json::field("name", &TextLine::name),
      json::field("lang", &TextLine::lang),
      json::field("diffs", &TextLine::diffs),
      json::field("alerts", &TextLine::alerts),
  };
  return kind;
}

const json::Kind& tavo_json_kind(const TextsPreview*) {
  static const json::Record<TextsPreview> kind{
      "TextsPreview",
      json::field("planId", &TextsPreview::plan_id),
      json::field("label", &TextsPreview::label),
      json::field("texts", &TextsPreview::texts),
      json::field("products", &TextsPreview::products),
      json::field("tooLongTitle", &TextsPreview::too_long_title),
      json::field("tooLongDescription", &TextsPreview::too_long_description),
      json::field("emptyVariable", &TextsPreview::empty_variable),
      json::field("blocked", &TextsPreview::blocked),
      json::field("lines", &TextsPreview::lines),
  };
  return kind;
}

namespace {

constexpr unsigned kPlanRotation = 22;

const std::string& text_of(const ProductTexts& item, TextField field) {
  switch (field) {
    case TextField::Name: return item.name;
    case TextField::DescriptionShort: return item.description_short;
    case TextField::MetaTitle: return item.meta_title;
    case TextField::MetaDescription: return item.meta_description;
    case TextField::LinkRewrite: return item.link_rewrite;
  }
  return item.name;
}

bool ends_with_empty_variable(const std::string& warning) {
  constexpr std::string_view kSuffix = " vide";
  return warning.size() >= kSuffix.size() && warning.ends_with(kSuffix);
}

using tavo_base::plural;

// One product's changed texts: {language id: {field key: text}} before and
// after; nlohmann's objects keep their keys in byte order at both levels.
struct ProductChange {
  nlohmann::json old_texts = nlohmann::json::object();
  nlohmann::json new_texts = nlohmann::json::object();
};

std::expected<tavo_connector::TextsData, AppError> read_texts(catalog::Session& session,
                                                              std::span<const std::uint64_t> ids) {
  tavo_connector::TextsData all;
  for (std::size_t at = 0; at < ids.size(); at += kTextsChunk) {
    auto chunk = session.shop_connector->texts(ids.subspan(at, std::min(kTextsChunk, ids.size() - at)));
    if (!chunk) return std::unexpected(chunk.error());
    std::move(chunk->items.begin(), chunk->items.end(), std::back_inserter(all.items));
    all.languages = std::move(chunk->languages);
  }
  return all;
}

std::string label_of(const tavo_core::texts::TextOp& op, std::uint64_t texts, std::uint64_t products) {
  std::string fields;
  for (TextField field : op.fields) {
    if (!fields.empty()) fields += ", ";
    fields += rules::label(field);
  }
  return "Textes (" + fields + ") : " + std::to_string(texts) + " texte" + plural(texts) + " sur " +
         std::to_string(products) + " produit" + plural(products);
}

}  // namespace

std::string price_text(const Decimal& price, const Decimal& tax_rate) {
  const Decimal hundred = Decimal::from_int(100);
  auto factor = hundred.checked_add(tax_rate);
  auto gross = factor ? price.checked_mul(*factor) : std::nullopt;
  auto with_tax = gross ? gross->checked_div(hundred) : std::nullopt;
  auto cents = with_tax ? with_tax->rescale(2) : std::nullopt;
  if (!cents) return "";
  std::string text = cents->to_string();
  std::replace(text.begin(), text.end(), '.', ',');
  return text + " €";
}

std::expected<std::vector<tavo_connector::Language>, AppError> texts_languages(const catalog::Current& current) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  auto answer = (*session)->shop_connector->texts({});
  if (!answer) return std::unexpected(answer.error());
  return std::move(answer->languages);
}

std::expected<tavo_connector::TextsData, AppError> product_texts(const catalog::Current& current, std::uint64_t id) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  const std::uint64_t one[] = {id};
  return (*session)->shop_connector->texts(one);
}

namespace {

using ProductChanges = std::map<std::uint64_t, ProductChange>;

// Language ids to ISO codes in capitals.
std::map<std::uint64_t, std::string> iso_codes(const std::vector<tavo_connector::Language>& languages) {
  std::map<std::uint64_t, std::string> iso;
  for (const auto& language : languages) iso[language.id] = tavo_base::unicode::to_upper(language.iso);
  return iso;
}

std::string text_or_empty(const std::map<std::uint64_t, std::string>& texts, std::uint64_t id) {
  const auto found = texts.find(id);
  return found != texts.end() ? found->second : std::string();
}

// Each product's price with tax as its price variable shows it, from the
// local catalog.
std::expected<std::map<std::uint64_t, std::string>, AppError> prices_of(catalog::Session& session,
                                                                        const std::vector<std::uint64_t>& ids) {
  std::map<std::uint64_t, std::string> prices;
  if (ids.empty()) return prices;
  const std::vector<std::uint64_t> sorted = sorted_distinct_ids(ids);
  auto snapshots = session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(sorted); });
  if (!snapshots) return std::unexpected(snapshots.error());
  for (const auto& snapshot : *snapshots) prices[snapshot.id] = price_text(snapshot.price, snapshot.tax_rate);
  return prices;
}

// Plans one field of one product in one language: the alerts and the diff go
// on its line, the new text into the product's change, the counts on the
// preview. A name or URL left empty is blocked.
void plan_field(const ProductTexts& item, TextField field, const tavo_core::texts::TextOp& op, const rules::Vars& vars,
                TextLine& line, ProductChanges& by_product, TextsPreview& out) {
  const std::string& current_text = text_of(item, field);
  auto planned = rules::plan_text(field, current_text, op, vars);
  if (!planned) return;
  if (std::any_of(planned->warnings.begin(), planned->warnings.end(), ends_with_empty_variable)) ++out.empty_variable;
  std::move(planned->warnings.begin(), planned->warnings.end(), std::back_inserter(line.alerts));
  if (planned->text.empty() && (field == TextField::Name || field == TextField::LinkRewrite)) {
    ++out.blocked;
    return;
  }
  const std::uint64_t length = tavo_base::unicode::count_code_points(planned->text);
  const auto limit = rules::limit(field);
  if (limit && length > *limit) {
    if (field == TextField::MetaTitle) ++out.too_long_title;
    if (field == TextField::MetaDescription) ++out.too_long_description;
  }
  const std::string lang = std::to_string(item.lang_id);
  const std::string key(rules::key(field));
  ProductChange& change = by_product[item.id];
  change.old_texts[lang][key] = current_text;
  change.new_texts[lang][key] = planned->text;
  ++out.texts;
  line.diffs.push_back({field, current_text, planned->text, length, limit});
}

// Plans the chosen fields of one product in one language; its line joins the
// preview when it shows a diff or an alert.
void plan_item(const ProductTexts& item, const tavo_core::texts::TextOp& op,
               const std::map<std::uint64_t, std::string>& prices, const std::map<std::uint64_t, std::string>& iso,
               ProductChanges& by_product, TextsPreview& out) {
  if (std::find(op.langs.begin(), op.langs.end(), item.lang_id) == op.langs.end()) return;
  const rules::Vars vars{item.name, item.manufacturer, item.category, item.reference, text_or_empty(prices, item.id)};
  TextLine line{item.id, item.reference, item.name, text_or_empty(iso, item.lang_id), {}, {}};
  for (TextField field : op.fields) plan_field(item, field, op, vars, line, by_product, out);
  if (!line.diffs.empty() || !line.alerts.empty()) out.lines.push_back(std::move(line));
}

// One change per product, holding all its planned texts.
std::vector<Change> changes_of(const ProductChanges& by_product) {
  std::vector<Change> changes;
  changes.reserve(by_product.size());
  for (const auto& [id, change] : by_product) {
    changes.push_back({id, "texts", json::write(change.old_texts), json::write(change.new_texts)});
  }
  return changes;
}

// Lines with alerts first, then by product id; at most kTextLineCap.
void sort_and_cap(std::vector<TextLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
    const bool a_alert = !a.alerts.empty();
    const bool b_alert = !b.alerts.empty();
    if (a_alert != b_alert) return a_alert;
    return a.id < b.id;
  });
  if (lines.size() > kTextLineCap) lines.resize(kTextLineCap);
}

}  // namespace

std::expected<TextsPreview, AppError> texts_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const std::uint64_t> ids,
                                                    const tavo_core::texts::TextOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  if (op.fields.empty() || op.langs.empty()) {
    return std::unexpected(AppError::validation("choisissez au moins un champ et une langue"));
  }
  const std::vector<std::uint64_t> distinct = distinct_ids(ids);
  auto data = read_texts(**session, distinct);
  if (!data) return std::unexpected(data.error());
  const std::map<std::uint64_t, std::string> iso = iso_codes(data->languages);
  auto prices = prices_of(**session, distinct);
  if (!prices) return std::unexpected(prices.error());

  TextsPreview out;
  ProductChanges by_product;
  for (const ProductTexts& item : data->items) plan_item(item, op, *prices, iso, by_product, out);

  std::vector<Change> changes = changes_of(by_product);
  out.products = changes.size();
  sort_and_cap(out.lines);
  out.label = label_of(op, out.texts, out.products);
  out.plan_id =
      bulk::store_plan(current, **session, bulk::plan_id(host.clock().unix_seconds(), 0, out.texts, kPlanRotation),
                       {.kind = "texts", .label = out.label, .params = json::write(op), .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::texts
