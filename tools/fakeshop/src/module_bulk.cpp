// The companion module's bulk write: per-row conflict checks against the
// expected values, then the write, one change-feed entry per applied row.

#include <algorithm>
#include <functional>

#include "bulk_writer.hpp"
#include "tavo_engine/bulk_fields.hpp"

namespace tavo_fakeshop {
namespace {

// Applies a batch of row edits to the shop's records and reports on each row separately.
// module_bulk() validates the request and hands the rows in order to one BulkWriter; run() checks
// a row's expected values against current(), then applies its keys, and puts the record back if
// one is refused. The *_field functions give a record's values in the form the expectations are
// compared with, and values_equal() decides what counts as equal. A refused row does not stop the
// others, so a batch can be partly applied.
constexpr std::size_t kMaxRows = 5000;

// Reduces a decimal to one spelling so that equal values have equal texts: "12.50" gives "12.5",
// "+007" gives "7" and ".5" gives "0.5". ok turns false for an empty text, a lone sign or dot, an
// exponent or any stray character.
std::string canonical_decimal(const std::string& text, bool& ok) {
  ok = false;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string int_part;
  std::string frac_part;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) int_part += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) frac_part += text[i++];
  }
  if (i != text.size() || (int_part.empty() && frac_part.empty())) return {};
  // When the part is all zeros the search finds nothing, and the minimum turns that into erasing
  // the whole part.
  int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size()));
  while (!frac_part.empty() && frac_part.back() == '0') frac_part.pop_back();
  ok = true;
  // Returning before the sign is added makes "-0.0" equal to "0".
  if (int_part.empty() && frac_part.empty()) return "0";
  return std::string(negative ? "-" : "") + (int_part.empty() ? "0" : int_part) +
         (frac_part.empty() ? "" : "." + frac_part);
}

std::string scalar_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return {};
}

// Booleans are not scalars here; values_equal() compares them strictly.
bool is_scalar(const json& v) { return v.is_string() || v.is_number(); }

// Scalars match by text, or by value when both are decimals.
bool scalars_equal(const json& current, const json& expected) {
  const std::string a = scalar_text(current);
  const std::string b = scalar_text(expected);
  // Equal texts settle it at once, which also covers values that are not numbers, such as a
  // reference. Otherwise both sides must be decimals: the number 12.5 equals the text "12.50".
  if (a == b) return true;
  bool oka = false;
  bool okb = false;
  const std::string ca = canonical_decimal(a, oka);
  const std::string cb = canonical_decimal(b, okb);
  return oka && okb && ca == cb;
}

// Sorting the serialised elements ignores order but keeps duplicates: [3, 1] equals [1, 3], while
// [1, 1, 2] differs from [1, 2, 2].
std::vector<std::string> sorted_dumps(const json& list) {
  std::vector<std::string> out;
  for (const auto& x : list) out.push_back(x.dump());
  std::sort(out.begin(), out.end());
  return out;
}

// Lists match whatever their order.
bool lists_equal(const json& current, const json& expected) {
  return current.size() == expected.size() && sorted_dumps(current) == sorted_dumps(expected);
}

// Objects match on the expected members only.
bool members_equal(const json& current, const json& expected) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (!current.contains(it.key())) return it.value().is_null() || it.value() == json("");
    if (!values_equal(current.at(it.key()), it.value())) return false;
  }
  return true;
}

}  // namespace

// The types of both sides choose the comparison. Null and the empty text are equal in either
// direction, so a client may expect "" where the record has no value. Whatever is left, booleans
// and mixed types included, needs strict JSON equality.
bool values_equal(const json& current, const json& expected) {
  if (is_scalar(current) && is_scalar(expected)) return scalars_equal(current, expected);
  if (current.is_array() && expected.is_array()) return lists_equal(current, expected);
  if (current.is_object() && expected.is_object()) return members_equal(current, expected);
  if (current.is_null() && expected.is_string()) return expected.get<std::string>().empty();
  if (expected.is_null() && current.is_string()) return current.get<std::string>().empty();
  return current == expected;
}

bool is_flag_field(const std::string& key) {
  const tavo_engine::BulkField* field = tavo_engine::bulk_field(key);
  // The lookup gives null for an unknown key, which therefore counts as no flag.
  return field != nullptr && field->encoding == tavo_engine::Encoding::Flag;
}

bool creates_object(const std::string& key) {
  const tavo_engine::BulkField* field = tavo_engine::bulk_field(key);
  return field != nullptr && tavo_engine::creates_object(*field);
}

// Accepts an id as a non-negative integer or as text that parse_u64() can read; negative numbers,
// fractions and other types give none.
std::optional<Id> as_id(const json& v) {
  if (v.is_number_unsigned()) return v.get<Id>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<Id>(v.get<std::int64_t>());
  if (v.is_string()) return parse_u64(v.get<std::string>());
  return std::nullopt;
}

std::optional<std::int64_t> as_int(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    try {
      std::size_t used = 0;
      long long n = std::stoll(s, &used);
      // stoll() stops at the first character it cannot use, so the length check is what refuses
      // "12abc".
      if (used == s.size()) return n;
    } catch (...) {
      return std::nullopt;  // not a number, or out of range
    }
  }
  return std::nullopt;
}

// JSON keys are texts, so the language id becomes one. The result has the shape apply_texts()
// accepts, so a client can send back what it read.
json texts_json(const std::map<Id, ProductText>& texts) {
  json out = json::object();
  for (const auto& [lang, t] : texts)
    out[std::to_string(lang)] = json{{"name", t.name},
                                     {"descriptionShort", t.description_short},
                                     {"metaTitle", t.meta_title},
                                     {"metaDescription", t.meta_description},
                                     {"linkRewrite", t.link_rewrite}};
  return out;
}

namespace {

// False for a field the product's texts do not have.
bool set_text_field(ProductText& t, const std::string& key, const std::string& value) {
  if (key == "name") t.name = value;
  else if (key == "descriptionShort") t.description_short = value;
  else if (key == "metaTitle") t.meta_title = value;
  else if (key == "metaDescription") t.meta_description = value;
  else if (key == "linkRewrite") t.link_rewrite = value;
  else return false;
  return true;
}

// One language's fields; those written before a refused one stay written.
Fail apply_language_texts(std::map<Id, ProductText>& texts, Id lang, const json& fields) {
  if (!fields.is_object()) return "textes invalides";
  // Creates an empty entry when the product has no texts in this language yet.
  ProductText& t = texts[lang];
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    // In the list form the whole element arrives here, its language id included, and that is not a
    // text field.
    if (it.key() == "langId" || it.key() == "id") continue;
    if (!it.value().is_string()) return "texte invalide : " + it.key();
    if (!set_text_field(t, it.key(), it.value().get<std::string>())) return "champ de texte inconnu : " + it.key();
  }
  return std::nullopt;
}

// {"<langId>": {field: value}}
Fail apply_texts_by_language(std::map<Id, ProductText>& texts, const json& v) {
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto lang = parse_u64(it.key());
    if (!lang) return "langue invalide : " + it.key();
    // Languages handled before a refused one stay changed here; undoing them is left to the
    // snapshot in run().
    if (auto f = apply_language_texts(texts, *lang, it.value())) return f;
  }
  return std::nullopt;
}

// [{"langId": n, field: value}]
Fail apply_texts_list(std::map<Id, ProductText>& texts, const json& v) {
  for (const auto& e : v) {
    if (!e.is_object() || !e.contains("langId")) return "textes invalides";
    auto lang = as_id(e["langId"]);
    if (!lang) return "langue invalide";
    if (auto f = apply_language_texts(texts, *lang, e)) return f;
  }
  return std::nullopt;
}

}  // namespace

// Texts arrive as {"<langId>": {field: value}} or [{"langId": n, field: value}].
Fail apply_texts(std::map<Id, ProductText>& texts, const json& v) {
  if (v.is_object()) return apply_texts_by_language(texts, v);
  if (v.is_array()) return apply_texts_list(texts, v);
  return "textes invalides";
}

// Copies the record now and returns a function that puts the copy back. The function refers to the
// store's map, so it must be called while that data is alive. An id without a record gives a
// function that does nothing.
std::function<void()> BulkWriter::snapshot(Id id) {
  auto keep = [id](auto& map) -> std::function<void()> {
    auto it = map.find(id);
    if (it == map.end()) return [] {};
    auto saved = it->second;
    // Assigning through the index also brings back a record that was erased in the meantime.
    return [&map, id, saved = std::move(saved)] { map[id] = saved; };
  };
  if (entity_ == "product") return keep(d_.products);
  if (entity_ == "category") return keep(d_.categories);
  if (entity_ == "order") return keep(d_.orders);
  if (entity_ == "customer") return keep(d_.customers);
  if (entity_ == "group") return keep(d_.groups);
  if (entity_ == "cart_rule") return keep(d_.cart_rules);
  return [] {};
}

bool BulkWriter::exists(Id id) const {
  if (entity_ == "product") return d_.products.contains(id);
  if (entity_ == "category") return d_.categories.contains(id);
  if (entity_ == "order") return d_.orders.contains(id);
  if (entity_ == "customer") return d_.customers.contains(id);
  if (entity_ == "group") return d_.groups.contains(id);
  if (entity_ == "cart_rule") return d_.cart_rules.contains(id);
  return false;
}

namespace {

// Returns nothing for a key the product does not have, as opposed to a JSON null, which is a known
// field without a value. check_expected() relies on the difference to tell an unknown field from a
// conflict.
std::optional<json> product_field(const ShopData& d, const Product& p, const std::string& key) {
  if (key == "price") return json(p.price);
  if (key == "wholesalePrice") return json(p.wholesale_price);
  if (key == "weight") return json(p.weight);
  // The quantity is given as text, but a client may expect a number: values_equal() matches 5 with
  // "5".
  if (key == "quantity") return json(std::to_string(p.quantity));
  if (key == "reference") return json(p.reference);
  if (key == "ean13") return json(p.ean13);
  if (key == "name") return json(d.product_name(p));
  if (key == "active") return json(p.active);
  // An id of 0 means no manufacturer and reads as null.
  if (key == "manufacturer") return p.manufacturer_id ? json(p.manufacturer_id) : json(nullptr);
  if (key == "categories") return json(p.category_ids);
  if (key == "defaultCategory") return json(std::to_string(p.category_id));
  if (key == "texts") return texts_json(p.texts);
  auto e = p.extra.find(key);
  // Extra fields are stored as text, so a flag is turned back into a boolean; otherwise it could
  // not equal an expected true or false.
  if (e != p.extra.end()) return is_flag_field(key) ? json(e->second == "true") : json(e->second);
  return std::nullopt;
}

json category_texts_json(const std::map<Id, CategoryText>& texts) {
  json out = json::object();
  for (const auto& [lang, t] : texts)
    out[std::to_string(lang)] = json{{"name", t.name},
                                     {"description", t.description},
                                     {"metaTitle", t.meta_title},
                                     {"metaDescription", t.meta_description},
                                     {"linkRewrite", t.link_rewrite}};
  return out;
}

std::optional<json> category_field(const ShopData& d, Id id, const Category& c, const std::string& key) {
  if (key == "categoryName") return json(d.category_name(id));
  if (key == "categoryActive") return json(c.active);
  if (key == "categoryParent") return json(c.parent_id);
  if (key == "categoryPosition") return json(c.position);
  if (key == "categoryTexts") return category_texts_json(c.texts);
  return std::nullopt;
}

std::optional<json> order_field(const Order& o, const std::string& key) {
  // Both keys read the same state.
  if (key == "state" || key == "stateQuiet") return json(o.state_id);
  if (key == "tracking") return json(o.tracking);
  // An order that nobody holds reads as null, so a client can expect null to take a free lock.
  if (key == "lock") return o.locked_by ? json(*o.locked_by) : json(nullptr);
  return std::nullopt;
}

std::optional<json> customer_field(const Customer& c, const std::string& key) {
  if (key == "groups") return json(c.group_ids);
  if (key == "newsletter") return json(c.newsletter);
  if (key == "active") return json(c.active);
  if (key == "email") return json(c.email);
  if (key == "firstname") return json(c.firstname);
  if (key == "lastname") return json(c.lastname);
  if (key == "company") return json(c.company);
  if (key == "defaultGroup") return json(c.default_group_id);
  return std::nullopt;
}

std::optional<json> group_field(const CustomerGroup& g, const std::string& key) {
  if (key == "groupName") return json(g.name);
  if (key == "groupReduction") return json(g.reduction);
  if (key == "groupTaxIncluded") return json(g.tax_included);
  if (key == "groupShowPrices") return json(g.show_prices);
  // A group that still exists is not deleted yet: it matches the null the
  // application expects (it sends the group's name, which is no id).
  if (key == "groupDelete") return json(nullptr);
  return std::nullopt;
}

std::optional<json> cart_rule_field(const CartRule& r, const std::string& key) {
  // The value to expect for a deletion is the rule's code, which protects against deleting a rule
  // whose code has changed.
  if (key == "cartRuleDelete") return json(r.code);
  return std::nullopt;
}

// A field of record `id`, read by `field`; none when the record is gone.
template <typename Record, typename Field>
std::optional<json> record_field(const std::map<Id, Record>& records, Id id, Field field) {
  auto it = records.find(id);
  if (it == records.end()) return std::nullopt;
  return field(it->second);
}

// Callers that do not know the id pass 0; for errors from check_expected(), run() fills in the
// real one.
RowOutcome row_error(Id id, std::string message) {
  RowOutcome out;
  out.id = id;
  out.status = "error";
  out.message = std::move(message);
  return out;
}

// The row's id, when the row has an id and an object of values to set.
std::optional<Id> valid_row_id(const json& row) {
  if (!row.is_object() || !row.contains("id") || !row.contains("set") || !row["set"].is_object()) return std::nullopt;
  return as_id(row["id"]);
}

json expected_values(const json& row) {
  // A missing or malformed "expect" becomes an empty object, so the row is written without a
  // conflict check.
  return row.contains("expect") && row["expect"].is_object() ? row["expect"] : json::object();
}

bool is_forced(const json& row) {
  // Only the JSON value true forces a row; 1 or "true" does not.
  return row.contains("force") && row["force"].is_boolean() && row["force"].get<bool>();
}

bool sets_new_object(const json& set) {
  bool creating = false;
  // One creating key is enough to make the whole row a creation.
  for (auto it = set.begin(); it != set.end(); ++it) creating = creating || creates_object(it.key());
  return creating;
}

using CurrentOf = std::function<std::optional<json>(const std::string& key)>;

// Every key of `keys` the record has, with its current value.
void add_current_values(json& values, const json& keys, const CurrentOf& current_of) {
  // Keys the record does not have are left out without an error.
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (auto c = current_of(it.key())) values[it.key()] = *c;
}

// The row's expected values against the record's: none when they all hold; a
// conflict carrying the current values of every key set or expected when one
// does not; an error for an expected key the record does not have.
std::optional<RowOutcome> check_expected(const json& set, const json& expect, const CurrentOf& current_of) {
  // The loop goes on after a mismatch, because an unknown key further on must turn the answer into
  // an error instead of a conflict.
  bool conflict = false;
  for (auto it = expect.begin(); it != expect.end(); ++it) {
    auto cur = current_of(it.key());
    if (!cur) return row_error(0, "champ inconnu : " + it.key());
    if (!values_equal(*cur, it.value())) conflict = true;
  }
  if (!conflict) return std::nullopt;
  json values = json::object();
  // The keys being set are reported as well as the expected ones, so the client can show the user
  // what it would overwrite.
  add_current_values(values, set, current_of);
  add_current_values(values, expect, current_of);
  RowOutcome out;
  out.status = "conflict";
  out.current = values;
  return out;
}

// A refused key fails the row, unless the key already answered a conflict.
void record_failure(RowOutcome& out, const Fail& fail) {
  if (!fail) return;
  if (out.status != "conflict") out.status = "error";
  out.message = *fail;
}

}  // namespace

// Gives nothing both for a missing record and for an unknown key; run() checks exists() first, so
// there it means an unknown key.
std::optional<json> BulkWriter::current(Id id, const std::string& key) {
  if (entity_ == "product")
    return record_field(d_.products, id, [&](const Product& p) { return product_field(d_, p, key); });
  if (entity_ == "category")
    return record_field(d_.categories, id, [&](const Category& c) { return category_field(d_, id, c, key); });
  if (entity_ == "order") return record_field(d_.orders, id, [&](const Order& o) { return order_field(o, key); });
  if (entity_ == "customer")
    return record_field(d_.customers, id, [&](const Customer& c) { return customer_field(c, key); });
  if (entity_ == "group")
    return record_field(d_.groups, id, [&](const CustomerGroup& g) { return group_field(g, key); });
  if (entity_ == "cart_rule")
    return record_field(d_.cart_rules, id, [&](const CartRule& r) { return cart_rule_field(r, key); });
  return std::nullopt;
}

// Handles one row from validation to change feed. Rows share this writer, so what one row changes
// is visible to the next.
RowOutcome BulkWriter::run(const json& row) {
  // The flag belongs to a single row and must not carry over from the previous one.
  deleted_ = false;
  const std::optional<Id> row_id = valid_row_id(row);
  if (!row_id) return row_error(0, "ligne invalide");
  Id id = *row_id;
  const json& set = row["set"];
  forced_ = is_forced(row);
  // A creating row skips the existence check and the expected values.
  if (!sets_new_object(set)) {
    if (!exists(id)) return row_error(id, "introuvable : " + entity_ + " " + std::to_string(id));
    // Force skips the comparison with expected values, but the record must still exist.
    if (!forced_) {
      auto checked =
          check_expected(set, expected_values(row), [&](const std::string& key) { return current(id, key); });
      if (checked) {
        checked->id = id;
        return *checked;
      }
    }
  }
  // A row is applied whole or not at all: the record is restored when a
  // later key of the row is refused. Creations and sub-record writes check
  // their input before they change anything.
  RowOutcome out;
  out.id = id;
  // Taken before the first key is applied, so it holds the record as the row found it.
  auto restore = snapshot(id);
  // The list of touched products is saved too; a row that is undone must not add products to the
  // answer.
  std::vector<Id> touched_before = touched_;
  for (auto it = set.begin(); it != set.end(); ++it) {
    Fail fail = apply(id, it.key(), it.value(), out);
    // apply() can refuse a key in two ways, by returning a message or by setting a conflict in
    // out, and both undo the row.
    if (fail || out.status == "conflict") {
      restore();
      touched_ = std::move(touched_before);
      record_failure(out, fail);
      // apply() receives out by reference, so the id is set again to the one the client sent,
      // which lets it pair the result with its row.
      out.id = id;
      return out;
    }
  }
  out.id = id;
  if (entity_ == "product" && !deleted_) {
    auto p = d_.products.find(id);
    // The product is looked up again, and the date is changed only if it is there.
    if (p != d_.products.end()) p->second.date_upd = now_text();
    touch(id);
  }
  // Reached only when all keys were accepted, so refused rows leave no trace in the change feed. A
  // row with an empty "set" does get here and still records an upsert.
  d_.record_change(entity_, id, deleted_ ? ChangeOp::Delete : ChangeOp::Upsert);
  return out;
}

// Problems with the request as a whole answer 400 or 413 before the store is touched. After that
// the status is 200 even if rows fail, and the client has to read each result.
ModuleAnswer module_bulk(ShopContext& ctx, const ShopConfig& cfg, const std::string& body, Dialect dialect) {
  (void)cfg;
  // The two entries name the error text differently.
  const char* key = dialect == Dialect::AdminApi ? "detail" : "message";
  json request;
  try {
    request = json::parse(body);
  } catch (const std::exception& e) {
    return {400, json{{key, std::string("corps JSON illisible : ") + e.what()}}};
  }
  if (!request.is_object() || !request.contains("entity") || !request["entity"].is_string() ||
      !request.contains("rows") || !request["rows"].is_array())
    return {400, json{{key, "entity et rows sont requis"}}};
  const std::string entity = request["entity"].get<std::string>();
  if (!tavo_engine::entity_named(entity)) return {400, json{{key, "entité inconnue : " + entity}}};
  // Exactly 5000 rows are accepted; with 5001 none is applied.
  if (request["rows"].size() > kMaxRows)
    return {413, json{{key, "lot trop grand : " + std::to_string(kMaxRows) + " lignes au plus"}}};
  std::optional<std::string> station;
  if (request.contains("station")) {
    if (!request["station"].is_string()) return {400, json{{key, "station invalide"}}};
    station = request["station"].get<std::string>();
  }
  // The whole batch runs inside a single with() call, including the reading of the rows sent back.
  return ctx.store.with([&](ShopData& d) -> ModuleAnswer {
    BulkWriter writer(d, entity, station);
    json results = json::array();
    for (const auto& row : request["rows"]) {
      RowOutcome o = writer.run(row);
      json r{{"id", o.id}, {"status", o.status}};
      // Message and current are present in each result, as null when there is nothing to say.
      r["message"] = o.message ? json(*o.message) : json(nullptr);
      r["current"] = o.current ? *o.current : json(nullptr);
      results.push_back(std::move(r));
    }
    json rows = json::array();
    // Read after the last row, so a product changed by several rows is returned in its final
    // state, and one that no longer exists is left out.
    for (Id id : writer.touched_products()) {
      auto p = d.products.find(id);
      if (p != d.products.end()) rows.push_back(product_row(d, p->second));
    }
    return {200, json{{"results", results}, {"rows", rows}}};
  });
}

// Wrapping the texts as JSON strings leads to the scalar comparison, so identical texts that are
// not decimals also count as the same.
bool same_decimal(const std::string& a, const std::string& b) { return values_equal(json(a), json(b)); }

}  // namespace tavo_fakeshop
