// The grid's answers on a generated catalogue, compared byte for byte with
// answers recorded once in tests/data/grid_answers.jsonl: searches, sort
// orders, totals, pages, row ranges, positions, selection totals, category
// counts and the export's rows. How the cache stores and indexes its rows,
// and in which order its writers work, may change; what the grid shows may
// not. The catalogue is reached twice, once through a rebuild and once
// through the live writers (inserts, then updates of prices, names, codes
// and links, then deletions), and both must give the recorded answers.
//
// TAVO_RECORD_GRID_ANSWERS=1 rewrites the file from the code as it stands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "tavo_base/json.hpp"
#include "tavo_store/testing/catalog_fixture.hpp"

namespace tavo_store::testing {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::uint64_t>;

fs::path answers_path() { return fs::path(TAVO_STORE_TEST_DATA) / "grid_answers.jsonl"; }

// std::mt19937_64's sequence is fixed by the standard; only its raw output
// is used, so the catalogue is the same on every machine.
class Dice {
 public:
  // Each call takes one number from the sequence, so adding, dropping or moving a call changes
  // every later draw and with it the recorded answers. n must not be 0. The standard distributions
  // are avoided because their results may differ between libraries.
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    // N is deduced from the array, so adding an entry to a table changes what the same draw picks.
    return items[below(N)];
  }

 private:
  // The fixed seed makes each new Dice start the same sequence.
  std::mt19937_64 random_{20240501};
};

// Names that differ only in case or accents, and one with double quotes, bring out how sorting,
// equality and search treat them.
const char* const kNames[] = {"Chaise",  "chaise",    "CHAISE", "Éléphant", "éléphant", "Elephant", "Zèbre",
                              "zèbre",   "Abat-jour", "Œuf",    "étagère",  "Etagère",  "Lampe",    "LAMPE",
                              "lampe à", "Ça",        "ça",     "Ärmel",    "Ñandú",    "\"Louis\""};
// The empty word leaves a name without a second part, and "50%_" carries both LIKE wildcards.
const char* const kWords[] = {"chêne", "noyer", "Métal", "métal", "rotin", "lin", "bleu", "Bleu", "", "n°1", "50%_"};
// Several amounts appear in two spellings, such as "10" and "10.000000". They must compare as
// equal numbers, which a comparison of the texts would not give. A negative price and zero are
// included too.
const char* const kPrices[] = {"0",     "0.000000", "9.990000", "10",     "10.000000", "19.90", "19.900000",
                               "100.5", "100.50",   "0.005",    "1234.5", "-1.000000", "7",     "7.000001"};
const char* const kCosts[] = {"0", "4.000000", "9.990000", "10", "0.010", "50.25", "100.5"};
const char* const kRates[] = {"0", "5.500", "20.000", "20"};
const char* const kWeights[] = {"0", "0.5", "1.250000", "12", "0.500000"};
// One timestamp is listed twice, which doubles its share and makes more ties. It is the first
// second of 1 March, one second after the entry for 29 February, so date conditions are tested
// right at their edge.
const char* const kDays[] = {"2023-01-15 08:00:00", "2024-02-29 23:59:59", "2024-03-01 00:00:00", "2024-03-01 00:00:00",
                             "2025-12-31 12:00:00"};

// The tree has four levels: root 1, "Accueil" 2, ten sections 3 to 12, and eighteen leaves 13 to
// 30 below the sections.
std::vector<CategoryRow> generated_categories() {
  const char* const names[] = {"Salon",  "salon",   "Salle à manger", "Éclairage", "éclairage",
                               "Jardin", "Cuisine", "Bureau",         "Enfants",   "Déco"};
  std::vector<CategoryRow> out;
  CategoryRow root = category(1, 0, "Racine", 0, 0);
  root.is_root = true;
  out.push_back(root);
  out.push_back(category(2, 1, "Accueil", 1, 0));
  // Positions repeat among siblings, so the tree's order needs more than the position: ids 3 and 8
  // both get 1 (21 % 5 and 56 % 5).
  for (std::uint64_t id = 3; id <= 12; ++id) out.push_back(category(id, 2, names[id - 3], 2, (id * 7) % 5));
  for (std::uint64_t id = 13; id <= 30; ++id) {
    // A leaf takes its parent's name plus its own id: 13 goes under 3 + 3 = 6, "Éclairage", and is
    // called "Éclairage 13".
    CategoryRow leaf = category(id, 3 + (id % 10), std::string(names[id % 10]) + " " + std::to_string(id), 3, id % 4);
    // Leaves 18, 24 and 30 are inactive.
    leaf.active = id % 6 != 0;
    out.push_back(leaf);
  }
  return out;
}

// The draws depend on the order of these statements, so a new field that needs a draw shifts the
// rows that follow.
ProductRow generated_product(Dice& dice, std::uint64_t id, const std::vector<CategoryRow>& tree) {
  ProductRow row = product(id, "");
  std::string word = dice.pick(kWords);
  row.name = std::string(dice.pick(kNames)) + (word.empty() ? "" : " " + word);
  if (dice.below(3) == 0) row.name += " " + std::to_string(dice.below(40));
  row.reference = (dice.below(4) == 0 ? "ref-" : "REF-") + std::to_string(dice.below(300));
  // Index 0 is the root, which is skipped: no product has it as its home category.
  const CategoryRow& home = tree[1 + dice.below(tree.size() - 1)];
  row.category_id = home.id;
  row.category = home.name;
  row.price = dec(dice.pick(kPrices));
  row.wholesale_price = dec(dice.pick(kCosts));
  row.tax_rate = dec(dice.pick(kRates));
  // Quantities run from -8 to 31, so zero and negative stock both occur.
  row.quantity = static_cast<std::int64_t>(dice.below(40)) - 8;
  // With 500 possible codes for over 600 products, some share a code; about a quarter have none.
  row.ean13 = dice.below(4) == 0 ? "" : std::to_string(3760000000000 + dice.below(500));
  row.weight = dec(dice.pick(kWeights));
  row.active = dice.below(5) != 0;
  row.date_upd = dice.pick(kDays);
  // 0 stands for no image, which is what the hasImage condition tests.
  row.image_id = dice.below(3) == 0 ? 0 : id * 7;
  row.category_ids = {row.category_id};
  // Adds up to three links to categories 2 to 30. The loop does not check for repeats, so a list
  // may name the home category or another link twice, and the store has to cope with that.
  for (std::uint64_t extra = dice.below(4); extra > 0; --extra) row.category_ids.push_back(2 + dice.below(29));
  return row;
}

// The catalogue before and after one round of shop changes.
struct Catalogue {
  // Needed by both tests before any product is written.
  std::vector<CategoryRow> tree = generated_categories();
  std::vector<ProductRow> first;    // written first
  std::vector<ProductRow> changed;  // rows the shop sends back later
  Ids deleted;
  // Has to equal what the live writes leave in the store, since the rebuild test loads these rows
  // alone and expects the same answers.
  std::vector<ProductRow> final_rows;  // the catalogue once both are applied
};

// What the shop sends back for a product of the first catalogue: prices,
// names, links, codes and references changed on some, the row unchanged on
// others, nothing on the rest.
std::optional<ProductRow> sent_back(Dice& dice, const ProductRow& row) {
  ProductRow next = row;
  // A multiple of 5 counts as sent back even if no rule below alters it, so the writers also meet
  // rows equal to those they hold.
  bool touched = row.id % 5 == 0;
  // The rules are independent and can add up: product 77 gets both a new price and a new name.
  // Each comma chain is the single statement of its if, so the draw happens only for matching ids.
  if (row.id % 7 == 0) next.price = dec(dice.pick(kPrices)), next.date_upd = "2025-01-01 00:00:00", touched = true;
  if (row.id % 11 == 0) next.name = std::string(dice.pick(kNames)) + " renommé", touched = true;
  // The draw can give 3 as well, making a duplicate link. category_id stays as it was, so the home
  // category may be missing from the new links.
  if (row.id % 13 == 0) next.category_ids = {2, 3 + dice.below(10), 3}, touched = true;
  // Flips the code: an empty one is filled, an existing one is cleared.
  if (row.id % 17 == 0) next.ean13 = row.ean13.empty() ? "3760000000999" : "", touched = true;
  if (row.id % 29 == 0) next.reference = "REF-MOD-" + std::to_string(row.id), touched = true;
  if (!touched) return std::nullopt;
  return next;
}

Catalogue generate() {
  Catalogue out;
  Dice dice;
  for (std::uint64_t id = 1; id <= 640; ++id) {
    // Skips 27 ids, which leaves 613 products in the first write.
    if (id % 23 == 0) continue;  // gaps in the ids
    out.first.push_back(generated_product(dice, id, out.tree));
  }
  // Goes on with the same dice after the whole first pass, so these loops cannot be swapped or
  // merged without changing the catalogue.
  for (const ProductRow& row : out.first) {
    if (auto next = sent_back(dice, row)) out.changed.push_back(*next);
  }
  // Twenty new products travel in the same batch as the updates, so one write both inserts and
  // replaces.
  for (std::uint64_t id = 641; id <= 660; ++id) out.changed.push_back(generated_product(dice, id, out.tree));
  // Only the first catalogue is searched: 646 is a multiple of 19 but stays. Product 95 is sent
  // back and then deleted.
  for (const ProductRow& row : out.first) {
    if (row.id % 19 == 0) out.deleted.push_back(row.id);
  }
  // Replays the live order in a map: a later row replaces an earlier one, and deletions come last.
  // The map also leaves the rows sorted by id.
  std::map<std::uint64_t, ProductRow> by_id;
  for (const auto& row : out.first) by_id[row.id] = row;
  for (const auto& row : out.changed) by_id[row.id] = row;
  for (auto id : out.deleted) by_id.erase(id);
  for (auto& [id, row] : by_id) out.final_rows.push_back(row);
  return out;
}

// The place in this list becomes part of each recorded question, so a query inserted in the middle
// renumbers every one after it.
std::vector<GridQuery> queries() {
  std::vector<GridQuery> out;
  // "weight" is not a sort key and falls back to id, so that fallback is recorded too.
  const char* const sorts[] = {"id",     "name",     "reference", "category", "price", "priceTtc", "wholesalePrice",
                               "margin", "quantity", "ean13",     "active",   "weight"};
  out.push_back(GridQuery{});
  for (const char* sort : sorts) {
    out.push_back(GridQuery{.sort = sort});
    out.push_back(GridQuery{.sort = sort, .desc = true});
  }
  struct Cond {
    const char* field;
    const char* op;
    const char* value;
  };
  // Values often sit on a boundary or use a loose spelling: "19,9" has to find both 19.90 and
  // 19.900000, and "1 000" has a group space. "no" reads as false for the active flag, and
  // category 999 does not exist in the tree.
  const Cond conditions[] = {
      {"price", "gt", "100"},
      {"price", "lte", "10"},
      {"price", "eq", "19,9"},
      {"price", "ne", "0"},
      {"price", "lt", "0"},
      {"priceTtc", "gte", "12"},
      {"priceTtc", "lt", "1 000"},
      {"wholesalePrice", "gt", "9.99"},
      {"wholesalePrice", "eq", "0"},
      {"margin", "empty", ""},
      {"margin", "gt", "50"},
      {"margin", "lt", "0"},
      {"quantity", "gte", "1"},
      {"quantity", "lte", "0"},
      {"quantity", "eq", "-3"},
      {"weight", "gt", "0.5"},
      {"weight", "eq", "0"},
      {"taxRate", "lt", "20"},
      {"id", "eq", "42"},
      {"id", "gt", "600"},
      {"name", "contains", "ch"},
      {"name", "startsWith", "é"},
      {"name", "equals", "CHAISE"},
      {"name", "notContains", "50%_"},
      {"name", "contains", "50%_"},
      {"reference", "startsWith", "ref-1"},
      {"reference", "equals", "ref-10"},
      {"ean13", "empty", ""},
      {"ean13", "notEmpty", ""},
      {"ean13", "contains", "3760000000"},
      {"category", "equals", "SALON"},
      {"category", "notEquals", "Accueil"},
      {"active", "is", "true"},
      {"active", "is", "no"},
      {"hasImage", "is", "true"},
      {"dateUpd", "after", "2024-03-01"},
      {"dateUpd", "before", "2024-03-01T00:00"},
      {"dateUpd", "lastDays", "100000"},
      {"categories", "in", "3"},
      {"categories", "notIn", "3"},
      {"categories", "in", "2"},
      {"categories", "in", "999"},
  };
  for (const auto& c : conditions) out.push_back(GridQuery{.conditions = {{c.field, c.op, c.value}}});
  for (const char* search : {"ch", "chaise", "élé", "ele", "lam ab", "REF-1", "ref-2", "376000000001", "\"Louis\"",
                             "zè", "œuf", "n°1", "métal chaise", "50%", "  bleu   lin ", "ça", "nandu"}) {
    out.push_back(GridQuery{.search = search});
    // The same search again by falling price, so that matching rows are also checked under an
    // order the search does not give.
    out.push_back(GridQuery{.search = search, .sort = "price", .desc = true});
  }
  for (const char* quick : {"noEan", "stockZero", "belowCost", "stockzero"}) out.push_back(GridQuery{.quick = quick});
  out.push_back(GridQuery{.active = true, .sort = "name"});
  out.push_back(GridQuery{.active = false, .sort = "margin", .desc = true});
  out.push_back(GridQuery{.category = 3, .sort = "quantity"});
  out.push_back(GridQuery{.category = 2});
  out.push_back(
      GridQuery{.conditions = {{"price", "gt", "100"}, {"quantity", "gte", "1"}}, .sort = "price", .desc = true});
  out.push_back(
      GridQuery{.conditions = {{"price", "gt", "100"}, {"quantity", "gte", "1"}}, .any = true, .sort = "priceTtc"});
  // Uses every kind of filter at once. The "nom" condition drops out without disturbing the ones
  // around it.
  out.push_back(GridQuery{.search = "chaise",
                          .active = true,
                          .quick = "belowCost",
                          .category = 2,
                          .conditions = {{"margin", "lt", "90"}, {"nom", "eq", "x"}, {"weight", "lte", "12"}},
                          .sort = "wholesalePrice"});
  out.push_back(GridQuery{.conditions = {{"categories", "in", "4"}, {"name", "contains", "e"}},
                          .any = true,
                          .sort = "category",
                          .desc = true});
  return out;
}

std::string hex64(std::uint64_t value) {
  // Sixteen hexadecimal digits and the terminating zero; the padding keeps the width the same for
  // small values.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// FNV-1a, enough to tell two long answers apart without storing them.
std::string digest(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ULL;
  // Bytes are taken as unsigned, so those of accented letters give the same value whether or not
  // plain char is signed. The product wraps at 64 bits, as unsigned arithmetic does.
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hex64(hash) + ":" + std::to_string(text.size());
}

template <typename T>
std::string must_json(const StoreResult<T>& result) {
  // An error becomes the answer's text, so it is compared like any other answer and does not end
  // the run.
  if (!result) return "error " + result.error().display();
  return tavo_base::json::write(*result);
}

// What "catalog_selection" answers: the ids at the ranges, the hidden ids
// after them, and the totals of the distinct products among them. Read in
// one pass, and checked against the two reads it stands for.
std::string selection_json(Store& store, const GridQuery& query, const std::vector<RowRange>& ranges, const Ids& hidden,
                           bool digest_ids) {
  // Both ways of reading go through this one renderer, so a difference between them can only come
  // from the data.
  auto render = [&](const Ids& ids, const std::string& stats) {
    std::string ids_json = tavo_base::json::write(ids);
    return "{\"ids\":" + (digest_ids ? "\"" + digest(ids_json) + "\"" : ids_json) + ",\"stats\":" + stats + "}";
  };
  auto ids = store.ids_at(query, ranges);
  if (!ids) return "error " + ids.error().display();
  // The hidden ids may repeat ids already found at the ranges; they stay in the list as they are.
  ids->insert(ids->end(), hidden.begin(), hidden.end());
  const std::string composed = render(*ids, must_json(store.selection_stats(*ids)));
  auto selection = store.selection_at(query, ranges, hidden);
  if (!selection) return "error " + selection.error().display();
  const std::string single_pass = render(selection->ids, tavo_base::json::write(selection->stats));
  EXPECT_EQ(single_pass, composed);
  return single_pass;
}

// Windows read once the query's whole order has been asked for: deep in
// the list, across its end, past it, and empty.
void deep_windows(Store& store, GridQuery& query, const std::string& label, std::uint64_t total,
                  const std::function<void(std::string, std::string)>& add) {
  // The test on total keeps the unsigned subtraction from wrapping. With 20 rows asked for from
  // total - 7, the window runs 13 past the end.
  for (const std::uint64_t offset : {total / 3, total > 7 ? total - 7 : 0, total, total + 10}) {
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{20}}) {
      // The caller's query is changed in place: after the call it holds offset total + 10 and
      // limit 20, and answers() passes it on like that.
      query.offset = offset;
      query.limit = limit;
      auto window = store.query(query);
      add(label + " window " + std::to_string(offset) + "+" + std::to_string(limit),
          window ? digest(tavo_base::json::write(*window)) : must_json(window));
    }
  }
}

// Every answer, one line per question, in a fixed order.
std::vector<std::string> answers(Store& store) {
  std::vector<std::string> out;
  auto add = [&](std::string question, std::string answer) { out.push_back(question + "\t" + answer); };
  const auto all_ids = store.all_ids().value_or(Ids{});
  Ids probe;
  // Takes every 37th id, then adds one that does not exist and the first one a second time, so
  // unknown and duplicate ids are asked for as well.
  for (std::size_t i = 0; i < all_ids.size(); i += 37) probe.push_back(all_ids[i]);
  probe.push_back(99999);
  if (!all_ids.empty()) probe.push_back(all_ids.front());

  const auto list = queries();
  for (std::size_t n = 0; n < list.size(); ++n) {
    GridQuery query = list[n];
    // Made before offset and limit are overwritten, so the label shows the query as queries()
    // built it.
    const std::string label = "q" + std::to_string(n) + " " + tavo_base::json::write(query);
    query.offset = 0;
    // Four rows are few enough to be stored in full and read in a diff; longer answers are stored
    // as digests.
    query.limit = 4;
    auto first = store.query(query);
    add(label + " first", must_json(first));
    // The windows and ranges below are placed by this total. It is 0 when the query fails, and the
    // questions are still asked.
    const std::uint64_t total = first ? first->total : 0;
    query.offset = total / 2;
    query.limit = 50;
    auto middle = store.query(query);
    add(label + " middle", middle ? digest(tavo_base::json::write(*middle)) : must_json(middle));
    auto all = store.query_all(query);
    add(label + " all", all ? digest(tavo_base::json::write(*all)) : must_json(all));
    add(label + " positions", must_json(store.positions(query, probe)));
    deep_windows(store, query, label, total, add);
    // Two ranges that overlap, one that runs past the end, and one whose end lies before its
    // start.
    std::vector<RowRange> ranges{{0, 5}, {3, 9}, {total > 3 ? total - 3 : 0, total + 5}, {10, 8}};
    Ids hidden{99999};
    if (!probe.empty()) hidden.push_back(probe.front());
    // Added a second time so that the totals, which count distinct products, meet a duplicate.
    if (!probe.empty()) hidden.push_back(probe.front());
    add(label + " selection", selection_json(store, query, ranges, hidden, false));
    // This selection can hold the whole catalogue, so its ids are stored as a digest.
    add(label + " select all", selection_json(store, query, {{0, total}}, {}, true));
  }
  add("tree none", must_json(store.category_tree({})));
  add("tree probe", must_json(store.category_tree(probe)));
  add("stock", must_json(store.stock_report()));
  add("count", must_json(store.count()));
  return out;
}

std::vector<std::string> recorded() {
  // A file that cannot be opened gives no lines, and the comparison then fails on the size.
  std::ifstream in(answers_path());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void compare_with_recorded(const std::vector<std::string>& got) {
  // Only the variable's presence counts; an empty value records as well.
  if (std::getenv("TAVO_RECORD_GRID_ANSWERS") != nullptr) {
    fs::create_directories(answers_path().parent_path());
    std::ofstream out(answers_path(), std::ios::trunc);
    for (const auto& line : got) out << line << '\n';
    // Ends the test as skipped, so a recording run never looks like a passed comparison.
    GTEST_SKIP() << "recorded " << got.size() << " answers";
  }
  const auto expected = recorded();
  // ASSERT guards the loop, which reads expected[i] for every line in got.
  ASSERT_EQ(got.size(), expected.size()) << answers_path();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
}

class GridAnswersTest : public CacheTest {
 protected:
  // GoogleTest builds a new fixture for each test, and the fixed seed gives both the same
  // catalogue.
  Catalogue catalogue_ = generate();
};

TEST_F(GridAnswersTest, LiveWritesGiveTheRecordedAnswers) {
  ASSERT_TRUE(store().replace_categories(catalogue_.tree).has_value());
  write(catalogue_.first);
  // Must come after the first write, whose rows it replaces in part, and before the deletions,
  // which also remove some of the rows sent here.
  write(catalogue_.changed);
  ASSERT_TRUE(store().remove_products(catalogue_.deleted).has_value());
  compare_with_recorded(answers(store()));
}

TEST_F(GridAnswersTest, ARebuildGivesTheRecordedAnswers) {
  // Only one test may write the file, so the rebuild is never recorded, merely held to the answers
  // of the live writes.
  if (std::getenv("TAVO_RECORD_GRID_ANSWERS") != nullptr) GTEST_SKIP() << "recording from the live writes";
  auto rebuild = store().begin_rebuild();
  ASSERT_TRUE(rebuild.has_value()) << rebuild.error().debug();
  ASSERT_TRUE(rebuild->insert_categories(catalogue_.tree).has_value());
  const auto& rows = catalogue_.final_rows;
  // The 601 final rows fill six pages of 100 and leave a last page of a single row.
  for (std::size_t first = 0; first < rows.size(); first += 100) {
    auto page = std::span(rows).subspan(first, std::min<std::size_t>(100, rows.size() - first));
    auto inserted = rebuild->insert_page(page);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().debug();
  }
  // Called on an rvalue, so the rebuild is used up here. The answers are read from store() only
  // after this has succeeded.
  auto finished = std::move(*rebuild).finish(store(), 7, "1");
  ASSERT_TRUE(finished.has_value()) << finished.error().debug();
  compare_with_recorded(answers(store()));
}

}  // namespace
}  // namespace tavo_store::testing
