/*
 * Turns a grid query into the pieces of SQL that read it: a WHERE clause, an ORDER BY and the
 * named values to bind. Filter::from gathers clauses from the search text, the active flag, the
 * quick filter, the category and the free conditions, and joins them with AND; Filter::params then
 * lists the values under the names those clauses use. Field and sort names are looked up in fixed
 * tables and only the tables' expressions enter the SQL, while typed values are parsed and bound.
 * A condition that cannot be read is dropped rather than reported, so it filters nothing.
 */
#include "tavo_store/filter.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "tavo_base/parse_unsigned.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_store {
namespace {

namespace unicode = tavo_base::unicode;

// Decides which operators a field accepts and how its value is parsed; condition_sql switches on
// it.
enum class Group { Number, Text, Flag, Date, CategoryTree };

// name is matched against the condition's field, and expression is the SQL put in its place.
struct FieldInfo {
  std::string_view name;
  Group group;
  std::string_view expression;
};

// Prices, margin, weight and tax rate are stored as decimal text, so they are cast before
// comparing: as text, "9" would come after "10". Where the schema has an index on such a cast, the
// expression must stay the same as the index's, or SQLite cannot use it. The categories entry has
// no expression because category_tree_condition writes its whole clause.
constexpr FieldInfo kFields[] = {
    {"id", Group::Number, "id"},
    {"price", Group::Number, "CAST(price AS REAL)"},
    {"priceTtc", Group::Number, "CAST(price_ttc AS REAL)"},
    {"wholesalePrice", Group::Number, "CAST(wholesale_price AS REAL)"},
    {"margin", Group::Number, "CAST(margin AS REAL)"},
    {"quantity", Group::Number, "quantity"},
    {"weight", Group::Number, "CAST(weight AS REAL)"},
    {"taxRate", Group::Number, "CAST(tax_rate AS REAL)"},
    {"name", Group::Text, "name"},
    {"reference", Group::Text, "reference"},
    {"ean13", Group::Text, "ean13"},
    {"category", Group::Text, "category"},
    {"active", Group::Flag, "active"},
    {"hasImage", Group::Flag, "(image_id > 0)"},
    {"dateUpd", Group::Date, "date_upd"},
    {"categories", Group::CategoryTree, ""},
};

struct SortKey {
  std::string_view name;
  std::string_view expression;
};

// Each expression, collation included, matches an index of the catalog schema, which lets a sorted
// window be read from the index without sorting the table. Changing one side alone loses that.
constexpr SortKey kSortKeys[] = {
    {"name", "name COLLATE NOCASE"},
    {"reference", "reference"},
    {"category", "category COLLATE NOCASE"},
    {"price", "CAST(price AS REAL)"},
    {"priceTtc", "CAST(price_ttc AS REAL)"},
    {"wholesalePrice", "CAST(wholesale_price AS REAL)"},
    {"margin", "CAST(margin AS REAL)"},
    {"quantity", "quantity"},
    {"ean13", "ean13"},
    {"active", "active"},
};

// The match is exact and case-sensitive. The pointer leads into the constant table, so it never
// dangles; null means an unknown field.
const FieldInfo* find_field(std::string_view name) {
  for (const auto& field : kFields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value with spaces and no-break spaces dropped and commas made points.
std::string plain_number_text(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == ' ') continue;
    // A no-break space is the two bytes C2 A0 in UTF-8: this skips the second and the loop skips
    // the first. A C2 followed by anything else is kept, and the shape check then refuses the
    // text.
    if (c == '\xC2' && i + 1 < value.size() && value[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    // A comma is never a thousands separator: "1,234" reads as 1.234, and "1,234.5" becomes
    // "1.234.5", refused for its second point.
    text.push_back(c == ',' ? '.' : c);
  }
  return text;
}

// Skips a run of digits from `i`; gives how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& i) {
  const std::size_t first = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i - first;
}

// Digits with at most one point (at least one digit), then an optional
// exponent with its own optional sign and digits; the sign is taken off.
bool is_number_shape(std::string_view body) {
  std::size_t i = 0;
  std::size_t mantissa_digits = skip_digits(body, i);
  // The increment steps over the point before the digits after it are counted, so "5." and ".5"
  // both pass while "." alone has no digit and fails.
  if (i < body.size() && body[i] == '.') mantissa_digits += skip_digits(body, ++i);
  if (mantissa_digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    if (skip_digits(body, i) == 0) return false;
  }
  // Anything left over refuses the whole text, so "12abc" is not read as 12.
  return i == body.size();
}

// A decimal number as the user types it: spaces and no-break spaces are
// dropped and a comma is a decimal point ("1 234,5" is 1234.5). Infinite
// and NaN values are refused: SQLite would bind NaN as NULL.
std::optional<double> parse_number(std::string_view value) {
  const std::string text = plain_number_text(value);
  std::string_view rest = text;
  std::string_view body = rest;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // The check comes before from_chars because that function also accepts "inf" and "nan". It also
  // refuses a second sign such as "+-5", so dropping the "+" below cannot uncover a valid "-5".
  if (!is_number_shape(body)) return std::nullopt;
  // from_chars takes no leading '+'.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  double number = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // A well-shaped number can still be out of a double's range, such as "1e999", and is refused
  // here.
  if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return number;
}

// An unsigned decimal that fits 32 bits.
std::optional<std::uint32_t> parse_days(std::string_view value) {
  const auto days = tavo_base::parse_unsigned(value);
  if (!days || *days > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*days);
}

// Signed decimal digits fitting 64 bits, one optional leading sign.
std::optional<std::int64_t> parse_category_id(std::string_view value) {
  const bool negative = value.starts_with('-');
  if (negative) value.remove_prefix(1);
  // parse_unsigned reads a "+" of its own: after a "-" it would be a second sign.
  if (negative && value.starts_with('+')) return std::nullopt;
  const auto read = tavo_base::parse_unsigned(value);
  if (!read) return std::nullopt;
  const std::uint64_t magnitude = *read;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // The lowest 64-bit value has a magnitude one above the highest, 9223372036854775808, which
    // does not fit the signed type; it is returned directly instead of being cast and negated.
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// A day as year-month-day in the first ten characters; the rest (a time)
// is ignored. The digits are not checked as a calendar date.
std::optional<std::string> parse_day(std::string_view value) {
  // "2024-05-01 10:30" gives "2024-05-01", and "2024-99-99" passes as well. The fixed width is
  // what lets days be compared as plain text.
  if (value.size() < 10) return std::nullopt;
  for (std::size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? value[i] != '-' : !is_digit(value[i])) return std::nullopt;
  }
  return std::string(value.substr(0, 10));
}

// Escapes LIKE's wildcards with '\' (the backslash itself first, so an
// added escape is never escaped again).
std::string escape_like(std::string_view value) {
  // "50%_a" becomes "50\%\_a". This only works with patterns that declare ESCAPE '\', as the LIKE
  // patterns in text_condition do.
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The first "{}" takes first and every later one takes second. Inserted text is not scanned again,
// so braces inside it stay as they are. "{} < {}" with "date_upd" and ":c0" gives "date_upd <
// :c0".
std::string render_template(std::string_view pattern, std::string_view first, std::string_view second = {}) {
  std::string out;
  out.reserve(pattern.size() + first.size() + second.size());
  bool first_done = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += first_done ? second : first;
      first_done = true;
      ++i;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

// The name must be the very placeholder written in the SQL, colon included, since the value is
// bound by it.
ConditionSql rendered(std::string sql, std::string name, SqlValue value) {
  ConditionSql out{std::move(sql), {}};
  out.params.push_back(NamedValue{std::move(name), std::move(value)});
  return out;
}

// "empty" needs no value and tests for NULL, which among the number columns only margin can hold.
// A NULL margin matches none of the comparisons, "ne" included. For price, "gte" and "1 234,5",
// the clause is "CAST(price AS REAL) >= :c0" with 1234.5 bound.
std::optional<ConditionSql> number_condition(const FieldInfo& field, std::string_view op, std::string_view value,
                                             const std::string& name) {
  if (op == "empty") return ConditionSql{render_template("{} IS NULL", field.expression), {}};
  std::string_view symbol;
  if (op == "eq") symbol = "=";
  else if (op == "ne") symbol = "<>";
  else if (op == "lt") symbol = "<";
  else if (op == "gt") symbol = ">";
  else if (op == "lte") symbol = "<=";
  else if (op == "gte") symbol = ">=";
  else return std::nullopt;
  auto number = parse_number(value);
  if (!number) return std::nullopt;
  std::string sql = std::string(field.expression) + " " + std::string(symbol) + " " + name;
  return rendered(std::move(sql), name, *number);
}

// The text columns are NOT NULL, so a missing text is the empty string and "empty" compares with
// '' instead of testing for NULL.
std::optional<ConditionSql> text_condition(const FieldInfo& field, std::string_view op, std::string_view value,
                                           const std::string& name) {
  if (op == "empty") return ConditionSql{render_template("{} = ''", field.expression), {}};
  if (op == "notEmpty") return ConditionSql{render_template("{} <> ''", field.expression), {}};
  std::string_view pattern;
  bool like = true;
  if (op == "equals") pattern = "{} = {} COLLATE NOCASE", like = false;
  else if (op == "notEquals") pattern = "{} <> {} COLLATE NOCASE", like = false;
  else if (op == "contains") pattern = "{} LIKE '%' || {} || '%' ESCAPE '\\'";
  else if (op == "notContains") pattern = "{} NOT LIKE '%' || {} || '%' ESCAPE '\\'";
  else if (op == "startsWith") pattern = "{} LIKE {} || '%' ESCAPE '\\'";
  else return std::nullopt;
  // Without this, "contains" with no value would become LIKE '%%' and match every row, and
  // "notContains" would match none. The two emptiness operators return earlier and are not
  // affected.
  if (value.empty()) return std::nullopt;
  // Under = and <> a "%" or "_" is an ordinary character, so only LIKE values are escaped.
  std::string bound = like ? escape_like(value) : std::string(value);
  return rendered(render_template(pattern, field.expression, name), name, std::move(bound));
}

std::optional<ConditionSql> date_condition(std::string_view op, std::string_view value, const std::string& name) {
  if (op == "before" || op == "after") {
    auto day = parse_day(value);
    if (!day) return std::nullopt;
    // A text with more after the same ten characters sorts above the bare day. So for 2024-05-01,
    // "before" leaves out that whole day and "after" includes it from its start.
    std::string_view pattern = op == "before" ? "{} < {}" : "{} >= {}";
    return rendered(render_template(pattern, "date_upd", name), name, std::move(*day));
  }
  if (op == "lastDays") {
    auto days = parse_days(value);
    if (!days) return std::nullopt;
    // "7" binds "-7 days", and the limit is this same local time seven days ago, not the start of
    // that day.
    return rendered(render_template("{} >= datetime('now', 'localtime', {})", "date_upd", name), name,
                    "-" + std::to_string(*days) + " days");
  }
  return std::nullopt;
}

std::optional<ConditionSql> category_tree_condition(std::string_view op, std::string_view value,
                                                    const std::string& name) {
  std::string_view negation;
  if (op == "in") negation = "";
  else if (op == "notIn") negation = "NOT ";
  else return std::nullopt;
  auto id = parse_category_id(value);
  if (!id) return std::nullopt;
  // The recursive table starts with the category itself and adds children level by level. UNION
  // drops ids already found, so a loop among parents still ends, where UNION ALL would run on.
  // With NOT, products without any category link are kept too.
  constexpr std::string_view kPattern =
      "id {}IN (SELECT product_id FROM product_categories WHERE category_id IN\n"
      "                     (WITH RECURSIVE t(id) AS (SELECT {} UNION SELECT c.id FROM categories c "
      "JOIN t ON c.parent_id = t.id) SELECT id FROM t))";
  return rendered(render_template(kPattern, negation, name), name, *id);
}

// The clause of a quick filter; none for an unknown one.
std::optional<std::string_view> quick_clause(const std::optional<std::string>& quick) {
  if (!quick) return std::nullopt;
  if (*quick == "noEan") return "ean13 = ''";
  if (*quick == "stockZero") return "quantity <= 0";
  if (*quick == "belowCost") return "CAST(price AS REAL) < CAST(wholesale_price AS REAL)";
  return std::nullopt;
}

// The rendered conditions as one clause, joined as the query says, and their
// values; gives how many were rendered.
std::size_t add_conditions(const GridQuery& query, std::vector<std::string>& clauses, std::vector<NamedValue>& values) {
  std::string conditions;
  std::size_t rendered_conditions = 0;
  for (std::size_t index = 0; index < query.conditions.size(); ++index) {
    // The index is the condition's place in the query, not among those rendered, so names stay
    // distinct when one is skipped: with the second of three dropped, the names are :c0 and :c2.
    auto rendered_condition = condition_sql(index, query.conditions[index]);
    if (!rendered_condition) continue;
    ++rendered_conditions;
    if (!conditions.empty()) conditions += query.any ? " OR " : " AND ";
    conditions += rendered_condition->sql;
    for (auto& param : rendered_condition->params) values.push_back(std::move(param));
  }
  // The parentheses hold an OR group together; without them the AND that joins it to the other
  // clauses would bind tighter and let rows escape those clauses.
  if (!conditions.empty()) clauses.push_back("(" + conditions + ")");
  return rendered_conditions;
}

}  // namespace

namespace {

// FTS5 reads a NUL as the end of its query text: as a separator it is a
// blank like any other.
std::vector<std::string_view> search_words(std::string_view search, std::string& cleaned) {
  // The words are views into search itself, or into cleaned when a NUL had to be replaced, so both
  // must outlive the result.
  if (search.find('\0') == std::string_view::npos) return unicode::split_white_space(search);
  cleaned.assign(search);
  std::replace(cleaned.begin(), cleaned.end(), '\0', ' ');
  return unicode::split_white_space(cleaned);
}

}  // namespace

// The length is counted in code points, not bytes, so accented text is not penalised. Filter::from
// does not apply these limits itself.
std::optional<tavo_core::AppError> check_search(std::string_view search) {
  std::string cleaned;
  if (unicode::count_code_points(search) > kMaxSearchCodePoints ||
      search_words(search, cleaned).size() > kMaxSearchWords) {
    return tavo_core::AppError::validation("recherche trop longue");
  }
  return std::nullopt;
}

// Each word becomes a quoted prefix term, and FTS5 requires all terms set side by side: red sho
// gives "red"* "sho"*. The quotes make words such as OR or NEAR plain text instead of operators. A
// blank search gives none, since FTS5 has no empty query.
std::optional<std::string> fts_expression(std::string_view search) {
  std::string cleaned;
  auto words = search_words(search, cleaned);
  if (words.empty()) return std::nullopt;
  std::string out;
  for (auto word : words) {
    if (!out.empty()) out.push_back(' ');
    out.push_back('"');
    for (char c : word) {
      // A quote inside an FTS5 string is written twice; a single one would end the string early.
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out += "\"*";
  }
  return out;
}

// Gives none for an unknown field, an operator its group does not have, or a value that cannot be
// read. The value is trimmed first for every group, so a text made only of spaces counts as empty.
std::optional<ConditionSql> condition_sql(std::size_t index, const Condition& condition) {
  std::string_view value = unicode::trim(condition.value);
  const FieldInfo* field = find_field(condition.field);
  if (field == nullptr) return std::nullopt;
  std::string name = ":c" + std::to_string(index);
  std::string_view op = condition.op;
  switch (field->group) {
    case Group::Number: return number_condition(*field, op, value, name);
    case Group::Text: return text_condition(*field, op, value, name);
    case Group::Flag:
      if (op != "is") return std::nullopt;
      // Any value other than exactly "true" means false. The digit is one of two constants, so it
      // is written into the SQL with nothing to bind.
      return ConditionSql{render_template("{} = {}", field->expression, value == "true" ? "1" : "0"), {}};
    case Group::Date: return date_condition(op, value, name);
    case Group::CategoryTree: return category_tree_condition(op, value, name);
  }
  return std::nullopt;
}

Filter Filter::from(const GridQuery& query) {
  Filter filter;
  std::vector<std::string> clauses;

  filter.fts = fts_expression(query.search);
  if (filter.fts) clauses.emplace_back("id IN (SELECT rowid FROM products_fts WHERE products_fts MATCH :fts)");

  filter.active = query.active;
  if (filter.active) clauses.emplace_back("active = :active");

  if (auto quick = quick_clause(query.quick)) clauses.emplace_back(*quick);

  // Only products linked directly to this category match; the "in" operator on the categories
  // field is the one that includes its descendants.
  filter.category = query.category;
  if (filter.category) {
    clauses.emplace_back("id IN (SELECT product_id FROM product_categories WHERE category_id = :category)");
  }

  const std::size_t rendered_conditions = add_conditions(query, clauses, filter.condition_params);
  // The conditions form a single clause, so the others are added back: an active flag and three
  // conditions make two clauses and 2 + 2 = 4 tests.
  filter.tests = clauses.size() + (rendered_conditions > 1 ? rendered_conditions - 1 : 0);

  if (!clauses.empty()) {
    filter.where_sql = "WHERE ";
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      if (i > 0) filter.where_sql += " AND ";
      filter.where_sql += clauses[i];
    }
  }

  // No sort, or an unknown one, leaves the order by id.
  std::string_view expression = "id";
  if (query.sort) {
    for (const auto& key : kSortKeys) {
      if (key.name == *query.sort) expression = key.expression;
    }
  }
  std::string_view direction = query.desc ? "DESC" : "ASC";
  // The id makes the order total, so rows with equal keys keep their places from one window to the
  // next. It follows the key's direction because an index stores the row id after the key, and can
  // then be read straight through either way: "CAST(price AS REAL) DESC, id DESC".
  filter.order_terms = std::string(expression) + " " + std::string(direction) + ", id " + std::string(direction);
  filter.order_by = "ORDER BY " + filter.order_terms;
  return filter;
}

// The names must stay those written by Filter::from, and a value is listed only when its clause
// was added, so placeholders and values match one for one.
std::vector<NamedValue> Filter::params() const {
  std::vector<NamedValue> out;
  out.reserve(condition_params.size() + 3);
  if (fts) out.push_back({":fts", *fts});
  if (active) out.push_back({":active", std::int64_t{*active ? 1 : 0}});
  if (category) out.push_back({":category", static_cast<std::int64_t>(*category)});
  out.insert(out.end(), condition_params.begin(), condition_params.end());
  return out;
}

}  // namespace tavo_store
