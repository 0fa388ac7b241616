// The product import preview: the open file planned against the catalog
// cache (and, when some key is unknown there, the shop's combinations),
// stored as the pending plan; and the file of its rejected rows.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "bulk/plan_store.hpp"
#include "files/downloads.hpp"
#include "import/import.hpp"
#include "shown_lines.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/plural.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"
#include "tavo_import/table.hpp"
#include "tavo_store/store.hpp"
#include "texts/texts.hpp"

namespace tavo_app_lib::import {

namespace json = tavo_base::json;
namespace plan = tavo_import::plan;
namespace unicode = tavo_base::unicode;
using tavo_base::Decimal;

// The session holds a shared pointer to one of these between previews, so the type stands outside
// the unnamed namespace below.
struct ShopCombinations {
  std::vector<plan::Combination> combinations;
  std::vector<plan::AttributeGroup> groups;
};

namespace {

// Products per combinations request.
constexpr std::size_t kComboChunk = 500;
// Creations take ids no shop product has: 2^62 + their line.
constexpr std::uint64_t kCreationIdBase = std::uint64_t{1} << 62;
constexpr unsigned kPlanRotation = 30;

// Works on a copy held by the caller: the file stays open in the session, and the plan can take
// its time without keeping the session's hold.
std::expected<OpenFile, AppError> open_file(catalog::Session& session) {
  auto file = session.open_import.with([](const std::optional<OpenFile>& open) { return open; });
  if (!file) return std::unexpected(AppError::validation("aucun fichier ouvert"));
  return std::move(*file);
}

// Members are given by position and must follow the order of plan::Product. A weight that does not
// read as a number becomes the default Decimal. No brand is set, as the cache has none:
// read_brands fills it in later for the products that need it.
plan::Product to_product(tavo_store::Snapshot&& s) {
  return plan::Product{s.id,
                       std::move(s.reference),
                       std::move(s.ean13),
                       std::move(s.name),
                       std::move(s.category_ids),
                       s.category_id,
                       s.price,
                       s.wholesale_price,
                       s.tax_rate,
                       s.quantity,
                       Decimal::parse(s.weight).value_or(Decimal{}),
                       s.active};
}

// The most frequent rate, rates compared by value (20 and 20.000 are one).
Decimal default_tax_rate(const std::vector<plan::Product>& products) {
  std::unordered_map<std::string, std::size_t> counts;
  std::string best;
  std::size_t best_count = 0;
  for (const plan::Product& product : products) {
    std::string rate = product.tax_rate.normalize().to_string();
    const std::size_t count = ++counts[rate];
    // Only a strictly higher count takes over, so on a tie the rate that reached the count first
    // stays: 20, 5.5, 5.5, 20 gives 5.5.
    if (count > best_count) {
      best_count = count;
      best = std::move(rate);
    }
  }
  // Without products no rate was counted, and the default Decimal is returned.
  return best.empty() ? Decimal{} : Decimal::parse(best).value_or(Decimal{});
}

// A key as rows and products are compared on it: trimmed, references
// without case.
std::string match_text(std::string_view text, plan::MatchKey key) {
  // " AB-1 " and "ab-1" are one reference, while an EAN-13 is only trimmed. Cells and products
  // must both pass through here, or equal keys would be taken for different ones.
  const std::string_view trimmed = unicode::trim(text);
  return key == plan::MatchKey::Ean13 ? std::string(trimmed) : unicode::to_lower(trimmed);
}

std::string match_text(const plan::Product& product, plan::MatchKey key) {
  return match_text(key == plan::MatchKey::Ean13 ? product.ean13 : product.reference, key);
}

// Whether some row's key is unknown to the cached products: only then are
// the shop's combinations worth reading.
bool unmatched(const tavo_import::Table& table, std::optional<std::size_t> key_column, plan::MatchKey key,
               const std::vector<plan::Product>& products) {
  // Collects the keys of the cached products once, then looks each row up in that set, which keeps
  // the cost near the sum of both sizes instead of their product.
  if (!key_column) return false;
  std::unordered_set<std::string> known;
  known.reserve(products.size());
  for (const plan::Product& product : products) known.insert(match_text(product, key));
  for (const tavo_import::RowView row : table.rows()) {
    if (*key_column >= row.size()) continue;
    const std::string cell = match_text(row[*key_column], key);
    // The first unknown key settles it. A row without a key, empty or too short, does not count as
    // unknown: it has nothing a combination could match.
    if (!cell.empty() && !known.contains(cell)) return true;
  }
  return false;
}

// The cached products whose key some row gives a brand: the only ones whose
// current brand is worth asking the shop.
std::vector<std::size_t> branded_products(const tavo_import::Table& table, std::size_t key_column,
                                          std::size_t brand_column, plan::MatchKey key,
                                          const std::vector<plan::Product>& products) {
  // Two passes: the keys of the rows with a non-blank brand, then the products bearing one of
  // them. Several products with the same key are all listed.
  std::unordered_set<std::string> keys;
  for (const tavo_import::RowView row : table.rows()) {
    if (key_column >= row.size() || brand_column >= row.size() || unicode::trim(row[brand_column]).empty()) continue;
    if (std::string cell = match_text(row[key_column], key); !cell.empty()) keys.insert(std::move(cell));
  }
  std::vector<std::size_t> out;
  if (keys.empty()) return out;
  // Positions in `products` are returned, not ids, because read_brands writes into the same
  // vector; it must not be reordered in between.
  for (std::size_t i = 0; i < products.size(); ++i)
    if (keys.contains(match_text(products[i], key))) out.push_back(i);
  return out;
}

// The current brand of the products at `indexes`, from their texts as the
// shop gives them. A product the shop does not answer for, or whose brand
// name several manufacturers bear, keeps no brand: the shop cannot tell it.
std::expected<void, AppError> read_brands(catalog::Session& session,
                                          const std::vector<tavo_connector::NamedRef>& makers,
                                          const std::vector<std::size_t>& indexes,
                                          std::vector<plan::Product>& products) {
  // The shop answers by product id, so this leads each answer back to its product, whatever the
  // order of the answers.
  std::unordered_map<std::uint64_t, std::size_t> index_of;
  std::vector<std::uint64_t> ids;
  ids.reserve(indexes.size());
  for (const std::size_t index : indexes) {
    index_of.emplace(products[index].id, index);
    ids.push_back(products[index].id);
  }
  // Grouped by the exact name, case included, to see which names are borne more than once. The
  // keys are views into `makers`, which must outlive the map.
  std::unordered_map<std::string_view, std::vector<std::uint64_t>> by_name;
  for (const auto& maker : makers) by_name[maker.name].push_back(maker.id);
  auto take = [&](const tavo_connector::ProductTexts& item) {
    const auto found = index_of.find(item.id);
    // Answers for products that were not asked for are ignored, and a brand already set is kept.
    if (found == index_of.end() || products[found->second].manufacturer) return;
    if (item.manufacturer.empty()) {
      // 0 says that the product is known to have no brand; an empty optional says that its brand
      // is not known. The plan is given both cases, so they must stay apart.
      products[found->second].manufacturer = 0;
      return;
    }
    const auto named = by_name.find(item.manufacturer);
    if (named != by_name.end() && named->second.size() == 1) products[found->second].manufacturer = named->second[0];
  };
  // Asks in groups of at most kTextsChunk ids, the last one shorter. A failed request ends the
  // read with some brands already filled in, so the caller has to give up the plan, as `planned`
  // does.
  for (std::size_t at = 0; at < ids.size(); at += texts::kTextsChunk) {
    auto chunk =
        session.shop_connector->texts(std::span(ids).subspan(at, std::min(texts::kTextsChunk, ids.size() - at)));
    if (!chunk) return std::unexpected(chunk.error());
    for (const tavo_connector::ProductTexts& item : chunk->items) take(item);
  }
  return {};
}

// The current brands of the products some row gives one, when a column
// holds brands. The catalog copy holds none: without the shop's, a brand
// the file repeats would be written again, and its undo would remove it.
std::expected<void, AppError> current_brands(catalog::Session& session, const tavo_import::Table& table,
                                             const plan::Options& options, std::size_t key_column,
                                             const std::vector<tavo_connector::NamedRef>& makers,
                                             std::vector<plan::Product>& products) {
  // Without a brand column, or without any cached product matching a branded row, no texts are
  // asked from the shop.
  const auto brand_column = std::ranges::find(options.mapping, std::optional(plan::Field::Manufacturer));
  if (brand_column == options.mapping.end()) return {};
  const auto branded = branded_products(
      table, key_column, static_cast<std::size_t>(brand_column - options.mapping.begin()), options.key, products);
  if (branded.empty()) return {};
  return read_brands(session, makers, branded, products);
}

// The shop's combinations for the cached products, read at most once per opened file: they are
// kept in the session, and import_open clears them.
std::expected<std::shared_ptr<const ShopCombinations>, AppError> combinations(
    catalog::Session& session, const std::vector<plan::Product>& products) {
  // The held pointer is copied out and is null when nothing was read yet. A set found here is
  // returned as it stands, without looking at `products`.
  if (auto loaded = session.import_combinations.with([](const auto& held) { return held; })) return loaded;
  auto out = std::make_shared<ShopCombinations>();
  std::vector<std::uint64_t> ids;
  ids.reserve(products.size());
  for (const plan::Product& product : products) ids.push_back(product.id);
  // 1200 products make three requests, of 500, 500 and 200 ids.
  for (std::size_t start = 0; start < ids.size(); start += kComboChunk) {
    const std::size_t size = std::min(kComboChunk, ids.size() - start);
    auto answer = session.shop_connector->combinations(std::span(ids).subspan(start, size));
    if (!answer) return std::unexpected(answer.error());
    for (const tavo_connector::CombinationRow& row : answer->combinations) {
      std::vector<std::uint64_t> attributes = row.attribute_ids;
      // Sorted so that one set of attributes has one form, whatever the order the shop lists it
      // in.
      std::ranges::sort(attributes);
      out->combinations.push_back(
          plan::Combination{row.id, row.product_id, row.reference, row.ean13, std::move(attributes),
                            Decimal::parse(row.price_impact).value_or(Decimal{}), row.quantity});
    }
    // The attribute groups are taken from the first answer that has some, so that later answers do
    // not add them again.
    if (out->groups.empty())
      for (const tavo_connector::AttributeGroup& group : answer->groups) {
        plan::AttributeGroup converted{group.name, {}};
        for (const auto& value : group.values) converted.values.emplace_back(value.id, value.name);
        out->groups.push_back(std::move(converted));
      }
  }
  // Handed to the session only when every request succeeded: a failure midway leaves nothing held,
  // and the next preview starts over. It is const because several previews may share it.
  std::shared_ptr<const ShopCombinations> shared = std::move(out);
  session.import_combinations.with([&](auto& held) { held = shared; });
  return shared;
}

// Tree and products travel together, so that the categories a product names and the tree they are
// looked up in come from the same state of the cache.
struct CatalogRead {
  std::vector<tavo_store::CategoryNode> tree;
  std::vector<tavo_store::Snapshot> snapshots;
};

// The category tree and every cached product, in one hold of the cache.
std::expected<CatalogRead, AppError> read_catalog(catalog::Session& session) {
  return session.catalog_store->with([](tavo_store::Store& store) -> std::expected<CatalogRead, AppError> {
    auto tree = store.category_tree({});
    if (!tree) return std::unexpected(tree.error());
    auto snapshots = store.all_snapshots();
    if (!snapshots) return std::unexpected(snapshots.error());
    return CatalogRead{std::move(*tree), std::move(*snapshots)};
  });
}

// Tells whether some column is mapped to one of `fields`, which decides on the shop reads a plan
// needs. Ignored columns have an empty entry and match nothing.
bool maps(const plan::Options& options, std::initializer_list<plan::Field> fields) {
  return std::ranges::any_of(options.mapping, [&](const std::optional<plan::Field>& entry) {
    return entry && std::ranges::find(fields, *entry) != fields.end();
  });
}

using tavo_base::plural;

// Takes the lowest four bits each time and puts their digit in front: 500 gives "4", then "f4",
// then "1f4". The test stands at the end so that zero gives "0" and not an empty text.
std::string hex(tavo_base::UnixNanos value) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789abcdef"[static_cast<unsigned>(value & 0xF)]);
    value >>= 4;
  } while (value != 0);
  return out;
}

}  // namespace

const json::Kind& tavo_json_kind(const ImportPreview*) {
  static const json::Record<ImportPreview> kind{
      "ImportPreview",
      json::field("planId", &ImportPreview::plan_id),
      json::field("label", &ImportPreview::label),
      json::field("counts", &ImportPreview::counts),
      json::field("sent", &ImportPreview::sent),
      json::field("lines", &ImportPreview::lines),
  };
  return kind;
}

// Parsing with exceptions turned off gives a discarded value for a broken text, which is not an
// array and so ends in "[]". With the key "m1f4-12", two addresses receive the client keys
// "m1f4-12-0" and "m1f4-12-1".
std::string image_specs(std::string_view urls, std::string_view image_key) {
  auto list = nlohmann::json::parse(urls, nullptr, false);
  nlohmann::json out = nlohmann::json::array();
  if (!list.is_array() || !std::ranges::all_of(list, [](const auto& url) { return url.is_string(); }))
    return out.dump();
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back({{"clientKey", std::string(image_key) + "-" + std::to_string(i)}, {"url", list[i]}});
  return out.dump();
}

// Reads back the list import_preview puts in the plan's parameters. Parameters that do not parse,
// are no object or hold no such list take nothing out, which is the normal case for an import
// without unknown brands.
std::size_t drop_unknown_brands(std::string_view params, std::vector<tavo_store::journal::Change>& undo) {
  const auto parsed = nlohmann::json::parse(params, nullptr, false);
  const auto listed = parsed.is_object() ? parsed.find(kBrandUnknown) : parsed.end();
  if (listed == parsed.end() || !listed->is_array()) return 0;
  std::unordered_set<std::uint64_t> unknown;
  for (const auto& id : *listed)
    if (id.is_number_unsigned()) unknown.insert(id.get<std::uint64_t>());
  // Only the brand change goes; the other changes of the same product stay in the undo.
  return std::erase_if(undo, [&](const tavo_store::journal::Change& change) {
    return change.field == "manufacturer" && unknown.contains(change.product_id);
  });
}

// The common part of the preview and of the error file. Checks on the mapping come before any
// request to the shop, and the context is completed in order: products first, then what is derived
// from them (tax rate, brands, combinations), then the plan.
std::expected<std::pair<std::string, plan::Planned>, AppError> planned(catalog::Session& session,
                                                                       const plan::Options& options,
                                                                       std::size_t shown) {
  auto file = open_file(session);
  if (!file) return std::unexpected(file.error());
  const tavo_import::Table& table = *file->table;
  if (options.mapping.size() != table.headers().size())
    return std::unexpected(AppError::validation("mapping incomplet"));
  // The chosen key needs a column of its own field: matching on EAN-13 without a column mapped to
  // it is refused, even if a reference column exists.
  const plan::Field key_field = options.key == plan::MatchKey::Ean13 ? plan::Field::Ean13 : plan::Field::Reference;
  auto key_column = std::ranges::find(options.mapping, std::optional(key_field));
  if (key_column == options.mapping.end())
    return std::unexpected(AppError::validation("choisissez la colonne « " + std::string(plan::field_label(key_field)) +
                                                " » (clé de rapprochement)"));

  plan::PlanContext context;
  std::vector<tavo_connector::NamedRef> makers;
  if (maps(options, {plan::Field::Manufacturer})) {
    auto read_makers = session.shop_connector->manufacturers();
    if (!read_makers) return std::unexpected(read_makers.error());
    makers = std::move(*read_makers);
    // Names are filed in lower case, and the later of two that differ only by case wins. `makers`
    // is kept as well, because read_brands needs the exact names and their duplicates.
    for (const auto& maker : makers) context.manufacturers.insert_or_assign(unicode::to_lower(maker.name), maker.id);
  }
  // These fields need a capability of the shop's module; asking for it here refuses the import at
  // the preview, before a plan is stored.
  if (maps(options, {plan::Field::Images, plan::Field::Categories, plan::Field::DefaultCategory})) {
    auto meta = session.shop_connector->meta();
    if (!meta) return std::unexpected(meta.error());
    if (!meta->has_capability("import.media"))
      return std::unexpected(AppError::validation(
          "catégories et images à l'import : mettez à jour le module Vardelle (0.18.0 ou plus) sur la boutique"));
  }

  auto read = read_catalog(session);
  if (!read) return std::unexpected(read.error());

  std::vector<plan::Category> categories;
  categories.reserve(read->tree.size());
  for (const auto& node : read->tree) categories.push_back({node.id, node.parent_id, node.name, node.is_root});
  context.categories = plan::Categories(categories);
  context.products.reserve(read->snapshots.size());
  // Each snapshot is emptied into its product, so the snapshots hold nothing usable afterwards and
  // are dropped.
  for (auto& snapshot : read->snapshots) context.products.push_back(to_product(std::move(snapshot)));
  read->snapshots = {};
  context.default_tax_rate = default_tax_rate(context.products);

  const auto column = static_cast<std::size_t>(key_column - options.mapping.begin());
  // Fills brands into the products the plan is about to compare with, so it has to come after they
  // are loaded and before plan::plan.
  if (auto brands = current_brands(session, table, options, column, makers, context.products); !brands)
    return std::unexpected(brands.error());
  if (unmatched(table, column, options.key, context.products)) {
    auto loaded = combinations(session, context.products);
    if (!loaded) return std::unexpected(loaded.error());
    // Copied, not moved: the set is shared with the session and serves later previews of the same
    // file.
    context.combinations = (*loaded)->combinations;
    context.groups = (*loaded)->groups;
  }
  return std::pair{file->name, plan::plan(table, options, context, shown)};
}

std::expected<ImportPreview, AppError> import_preview(const Host& host, const catalog::Current& current,
                                                      const plan::Options& options) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // Diffs are limited to kImportLineCap lines, the most the page is shown; the writes are taken
  // from the plan whatever the number of lines.
  auto result = planned(**session, options, kImportLineCap);
  if (!result) return std::unexpected(result.error());
  auto& [name, plan_result] = *result;
  // One stamp for the whole preview: it goes into each client key made below, so that keys of two
  // previews of the same file differ.
  const std::string stamp = hex(host.clock().unix_nanos());

  std::vector<tavo_store::journal::Change> changes = std::move(plan_result.writes);
  // The plan gives images as a JSON list of addresses. Each such value is replaced by specs whose
  // client keys carry the stamp, the product and the position, so they do not collide between
  // products.
  for (tavo_store::journal::Change& change : changes)
    if (change.field == "images")
      change.new_value = image_specs(change.new_value, "m" + stamp + "-" + std::to_string(change.product_id));
  changes.reserve(changes.size() + plan_result.creations.size());
  for (plan::ComboOp& op : plan::combination_ops(plan_result, stamp))
    changes.push_back({op.product_id, "combinations", std::move(op.before), std::move(op.after)});
  for (const plan::Creation& creation : plan_result.creations) {
    // This text comes from the planner and is parsed with exceptions on, unlike the stored or
    // outside texts above: it has to be valid JSON.
    nlohmann::json object = nlohmann::json::parse(creation.object);
    // The line number keeps the creations of one file apart, as they have no product id yet.
    object["clientKey"] = "i" + stamp + "-" + std::to_string(creation.line);
    changes.push_back({kCreationIdBase + creation.line, "create", "", object.dump()});
  }

  const plan::Counts& counts = plan_result.counts;
  std::string label =
      "Import " + name + " : " + std::to_string(counts.update) + " mise" + plural(counts.update) + " à jour";
  // Creations are named only when there are some: 3 updates and 1 creation of "stock.csv" read
  // "Import stock.csv : 3 mises à jour, 1 création".
  if (counts.create > 0) label += ", " + std::to_string(counts.create) + " création" + plural(counts.create);
  nlohmann::json params = {
      {"create", options.create}, {"file", name}, {"key", std::string(json::enum_name(options.key))}};
  // Left out when empty; drop_unknown_brands takes a missing list as nothing to remove.
  if (!plan_result.brand_unknown.empty()) params[std::string(kBrandUnknown)] = plan_result.brand_unknown;
  // Lines in error or missing are not part of it: 3 updates, 1 creation and 2 errors give 4.
  const std::uint64_t sent = counts.update + counts.create;
  // The label is copied into the plan because the answer below moves it out; the changes are not
  // needed any more and are moved.
  const std::uint64_t id =
      bulk::store_plan(current, **session, bulk::plan_id(host.clock().unix_seconds(), 0, sent, kPlanRotation),
                       {.kind = "import", .label = label, .params = params.dump(), .changes = std::move(changes)});
  return ImportPreview{id, std::move(label), counts, sent, shown_lines(std::move(plan_result.lines))};
}

// Plans the open file again with the options received instead of reading the stored preview, so it
// needs no earlier preview, only an open file. Nothing is stored as a pending plan.
std::expected<std::string, AppError> import_errors_export(Host& host, const catalog::Current& current,
                                                          const plan::Options& options) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(session.error());
  // Only the rows in error or missing are written: no diffs are needed.
  auto result = planned(**session, options, 0);
  if (!result) return std::unexpected(result.error());
  auto file = open_file(**session);
  if (!file) return std::unexpected(file.error());
  const tavo_import::Table& table = *file->table;

  // Each cell goes through csv_field, so a ";" or a quote inside a cell does not shift the columns
  // after it.
  auto joined = [](const tavo_import::RowView row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ';';
      out += csv_field(row[i]);
    }
    return out;
  };
  // Two columns are put before the file's own: the line number and the reason. The original
  // headers follow unchanged.
  std::string text = "Ligne;Motif;" + joined(table.headers()) + "\r\n";
  const auto rows = table.rows();
  for (const plan::Line& line : result->second.lines) {
    if (line.action != plan::Action::Error && line.action != plan::Action::Missing) continue;
    const std::size_t index = line.line - 2;
    // A line without a row in the table still gets its number and reason, followed by an empty
    // end.
    text += std::to_string(line.line) + ";" + csv_field(line.detail) + ";" +
            (index < rows.size() ? joined(rows[index]) : "") + "\r\n";
  }
  const std::string& name = file->name;
  // Only the last extension goes: "clients.v2.xlsx" becomes "clients.v2-erreurs.csv".
  const std::size_t dot = name.rfind('.');
  std::string stem = safe_file_name(dot == std::string::npos ? name : name.substr(0, dot));
  // A stem of dots ("..", ".cachée") would name a hidden file.
  stem.erase(0, stem.find_first_not_of('.'));
  // A name made only of dots is left empty above and gives "-erreurs.csv". The default options
  // apply: no subfolder, a byte-order mark so that spreadsheets read the accents, and the file
  // shown at once. A second export of the same file replaces the first.
  return save_download(host, stem + "-erreurs.csv", text);
}

}  // namespace tavo_app_lib::import
