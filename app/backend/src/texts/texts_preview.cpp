// "texts_languages", "product_texts" and "texts_preview".

#include "texts/texts.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <unordered_map>

#include "bulk/distinct_ids.hpp"
#include "bulk/plan_store.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_core/texts.hpp"
#include "tavo_store/store.hpp"
#include "texts/text_changes.hpp"
#include "texts/texts_reads.hpp"

namespace tavo_app_lib::texts {

namespace json = tavo_base::json;
namespace rules = tavo_core::texts;
using tavo_base::Decimal;
using tavo_connector::ProductTexts;
using tavo_store::journal::Change;

// The unnamed pointer serves only to pick the overload by type. The record is a function-local
// static, so the first call builds it and later calls return the same object.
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

// The strings are the keys of the JSON object and differ from the member names, as with plan_id
// sent as "planId". Whoever reads the JSON depends on them, not on the C++ names.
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

// Returns a reference into `item`, not a copy. plan_field stores its address as the text before
// the change, so the item has to outlive the planned texts. The return after the switch covers a
// value that matches no enumerator.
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

// The warning is recognised by its wording: the suffix includes the space, so "prix vide" matches
// and "vide" alone does not. A change in how plan_text words its warnings changes the preview's
// count of empty variables.
bool ends_with_empty_variable(const std::string& warning) {
  constexpr std::string_view kSuffix = " vide";
  return warning.size() >= kSuffix.size() && warning.ends_with(kSuffix);
}

using tavo_base::plural;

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

// The rate is a percentage: for a price of 10 and a rate of 20, the factor is 120, the product
// 1200, and the division by 100 gives 12, shown as "12,00 €". Multiplying before dividing leaves
// the rounding to the end.
std::string price_text(const Decimal& price, const Decimal& tax_rate) {
  const Decimal hundred = Decimal::from_int(100);
  auto factor = hundred.checked_add(tax_rate);
  auto gross = factor ? price.checked_mul(*factor) : std::nullopt;
  auto with_tax = gross ? gross->checked_div(hundred) : std::nullopt;
  auto cents = with_tax ? with_tax->rescale(2) : std::nullopt;
  // A failure at any step above carries through the optionals to here and gives an empty text
  // instead of an error.
  if (!cents) return "";
  std::string text = cents->to_string();
  std::replace(text.begin(), text.end(), '.', ',');
  return text + " €";
}

// Asks for the texts of no product at all: the languages come with the answer whatever ids were
// requested, and the rest of it is dropped.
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

using Prices = std::unordered_map<std::uint64_t, std::string>;

// Each product's price with tax as its price variable shows it, from the
// local catalog.
std::expected<Prices, AppError> prices_of(catalog::Session& session, const std::vector<std::uint64_t>& ids) {
  Prices prices;
  // An empty selection returns before the local store is opened.
  if (ids.empty()) return prices;
  const std::vector<std::uint64_t> sorted = sorted_distinct_ids(ids);
  auto snapshots = session.catalog_store->with([&](tavo_store::Store& store) { return store.snapshots(sorted); });
  if (!snapshots) return std::unexpected(snapshots.error());
  prices.reserve(snapshots->size());
  for (const auto& snapshot : *snapshots) prices[snapshot.id] = price_text(snapshot.price, snapshot.tax_rate);
  return prices;
}

// A product in one language that shows in the preview, before it is known
// to be among the lines kept: its diffs are a run of the planned texts.
struct PlannedLine {
  const ProductTexts* item = nullptr;
  // An index, not a pointer: the vector of planned texts is still growing while lines are made,
  // and a reallocation would move its elements.
  std::size_t first_text = 0;
  std::size_t texts = 0;
  std::vector<std::string> alerts;
};

// The plan of every item, in the order the shop answered them.
class Planner {
 public:
  // Keeps references to both arguments, so they must outlive the planner.
  Planner(const tavo_core::texts::TextOp& op, const Prices& prices) : op_(op), prices_(prices) {}

  // Plans the chosen fields of one product in one language; it shows in the
  // preview when it has a diff or an alert.
  void plan(const ProductTexts& item) {
    // An item in a language that was not chosen leaves no line, no text and no count.
    if (std::find(op_.langs.begin(), op_.langs.end(), item.lang_id) == op_.langs.end()) return;
    // One set of variables for every item: assigning keeps its buffers.
    vars_.name = item.name;
    vars_.manufacturer = item.manufacturer;
    vars_.category = item.category;
    vars_.reference = item.reference;
    const auto price = prices_.find(item.id);
    if (price != prices_.end()) {
      vars_.price = price->second;
    } else {
      // vars_ still holds the previous item's price. Without this, a product missing from the
      // catalog would be given another product's price.
      vars_.price.clear();
    }
    // The run starts at the current end of texts_. With 7 texts already planned and two more added
    // by the loop below, first_text is 7 and texts becomes 2, which covers indexes 7 and 8.
    PlannedLine line{&item, texts_.size(), 0, {}};
    for (TextField field : op_.fields) plan_field(item, field, line);
    line.texts = texts_.size() - line.first_text;
    if (line.texts > 0 || !line.alerts.empty()) lines_.push_back(std::move(line));
  }

  TextsPreview& counts() { return counts_; }
  const std::vector<ChangedText>& texts() const { return texts_; }
  std::vector<PlannedLine>& lines() { return lines_; }

 private:
  // Plans one field: the alerts go on the line, the new text among the
  // planned texts, the counts on the preview. A name or URL left empty is
  // blocked.
  void plan_field(const ProductTexts& item, TextField field, PlannedLine& line) {
    const std::string& current_text = text_of(item, field);
    auto planned = rules::plan_text(field, current_text, op_, vars_);
    if (!planned) return;
    // Counts the field once, however many of its warnings match. It has to come before the move
    // below, which empties the warnings.
    if (std::any_of(planned->warnings.begin(), planned->warnings.end(), ends_with_empty_variable)) {
      ++counts_.empty_variable;
    }
    std::move(planned->warnings.begin(), planned->warnings.end(), std::back_inserter(line.alerts));
    // The warnings are already on the line, so a blocked field can still show through its alerts,
    // but it adds no diff and no planned change.
    if (planned->text.empty() && (field == TextField::Name || field == TextField::LinkRewrite)) {
      ++counts_.blocked;
      return;
    }
    // Code points, not bytes: "é" counts as one although it takes two bytes in UTF-8. The length
    // is taken here because the text is moved away when it is stored.
    const std::uint64_t length = tavo_base::unicode::count_code_points(planned->text);
    const auto limit = rules::limit(field);
    // A text over its limit is counted but still planned in full, neither cut nor refused. The
    // preview has counters for the two meta fields alone.
    if (limit && length > *limit) {
      if (field == TextField::MetaTitle) ++counts_.too_long_title;
      if (field == TextField::MetaDescription) ++counts_.too_long_description;
    }
    ++counts_.texts;
    // Stores the address of the shop's text inside the answer, which texts_preview keeps until the
    // lines are built.
    texts_.push_back({item.id, item.lang_id, field, &current_text, std::move(planned->text), length});
  }

  const tavo_core::texts::TextOp& op_;
  const Prices& prices_;
  rules::Vars vars_;
  TextsPreview counts_;
  std::vector<ChangedText> texts_;
  std::vector<PlannedLine> lines_;
};

// Lines with alerts first, then by product id, at most kTextLineCap, each
// built in full with its language's code and its diffs.
std::vector<TextLine> shown_lines(std::vector<PlannedLine>& planned, const std::vector<ChangedText>& texts,
                                  const std::vector<tavo_connector::Language>& languages) {
  // Lines for products 5, 9 and 2, where 9 alone has an alert, come out as 9, 2, 5. The stable
  // sort leaves the languages of one product in the order the shop gave them.
  std::stable_sort(planned.begin(), planned.end(), [](const PlannedLine& a, const PlannedLine& b) {
    const bool a_alert = !a.alerts.empty();
    const bool b_alert = !b.alerts.empty();
    if (a_alert != b_alert) return a_alert;
    return a.item->id < b.item->id;
  });
  std::map<std::uint64_t, std::string> iso;
  for (const auto& language : languages) iso[language.id] = tavo_base::unicode::to_upper(language.iso);

  std::vector<TextLine> lines;
  lines.reserve(std::min(planned.size(), kTextLineCap));
  for (PlannedLine& line : planned) {
    // The cut comes after the sort, so lines without alerts are the first to go. The preview's
    // counts were made earlier and still include the lines left out.
    if (lines.size() == kTextLineCap) break;
    const ProductTexts& item = *line.item;
    const auto code = iso.find(item.lang_id);
    // The alerts are moved out, so the planned lines cannot be shown a second time.
    TextLine shown{item.id, item.reference,        item.name, code != iso.end() ? code->second : std::string(),
                   {},      std::move(line.alerts)};
    shown.diffs.reserve(line.texts);
    for (std::size_t i = line.first_text; i < line.first_text + line.texts; ++i) {
      const ChangedText& text = texts[i];
      shown.diffs.push_back({text.field, *text.before, text.after, text.length, rules::limit(text.field)});
    }
    lines.push_back(std::move(shown));
  }
  return lines;
}

}  // namespace

std::expected<TextsPreview, AppError> texts_preview(const Host& host, const catalog::Current& current,
                                                    std::span<const std::uint64_t> ids,
                                                    const tavo_core::texts::TextOp& op) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // Refused before the reader thread starts, so an empty choice costs the shop no request.
  if (op.fields.empty() || op.langs.empty()) {
    return std::unexpected(AppError::validation("choisissez au moins un champ et une langue"));
  }
  // Each product is read and planned once even if its id was given twice. The vector is declared
  // before `reads`, which keeps a span on it, so it is destroyed only after the reader thread has
  // been joined.
  const std::vector<std::uint64_t> distinct = distinct_ids(ids);
  // The prices come from the cache while the shop answers the first reads;
  // a failed read still outranks a failed cache.
  TextsReads reads(*(*session)->shop_connector, distinct, kTextsChunk);
  const auto prices = prices_of(**session, distinct);
  // A named object because the planner holds a reference to it. It merely stands in when the
  // prices failed, and then no item is planned.
  const Prices no_prices;
  Planner planner(op, prices ? *prices : no_prices);
  // The answers stay whole until the lines are built: the planned texts
  // point into them. Each one's languages replace those kept so far.
  std::vector<tavo_connector::TextsData> answers;
  // Rounds up to the number of chunks: 1001 ids in chunks of 500 make 3. With that capacity,
  // adding an answer does not move the ones before it.
  answers.reserve((distinct.size() + kTextsChunk - 1) / kTextsChunk);
  while (reads.more()) {
    auto answer = reads.next();
    if (!answer) return std::unexpected(answer.error());
    answers.push_back(std::move(*answer));
    // The remaining answers are still taken without planning, since a later read may fail and its
    // error comes first.
    if (!prices) continue;
    for (const ProductTexts& item : answers.back().items) planner.plan(item);
  }
  if (!prices) return std::unexpected(prices.error());

  TextsPreview out = std::move(planner.counts());
  // One change per product, so its size is the product count: a product changed in two languages
  // adds two or more to the texts but one here. The size is read before the changes are moved into
  // the stored plan.
  std::vector<Change> changes = changes_of(planner.texts());
  out.products = changes.size();
  const std::vector<tavo_connector::Language> no_languages;
  // An empty selection makes no read, so there is no last answer to take the languages from.
  out.lines = shown_lines(planner.lines(), planner.texts(), answers.empty() ? no_languages : answers.back().languages);
  out.label = label_of(op, out.texts, out.products);
  // Stored last, once the counts and the label are final. The operation itself is kept with the
  // plan as JSON.
  out.plan_id =
      bulk::store_plan(current, **session, bulk::plan_id(host.clock().unix_seconds(), 0, out.texts, kPlanRotation),
                       {.kind = "texts", .label = out.label, .params = json::write(op), .changes = std::move(changes)});
  return out;
}

}  // namespace tavo_app_lib::texts
