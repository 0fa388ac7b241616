// The companion module's bulk write: per-row conflict checks against the
// expected values, then the write, one change-feed entry per applied row.

#include <algorithm>
#include <functional>

#include "bulk_writer.hpp"
#include "tavo_engine/bulk_fields.hpp"

namespace tavo_fakeshop {
namespace {

constexpr std::size_t kMaxRows = 5000;

std::string canonical_decimal(const std::string& text, bool& ok) {
  ok = false;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string int_part, frac_part;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) int_part += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) frac_part += text[i++];
  }
  if (i != text.size() || (int_part.empty() && frac_part.empty())) return {};
  int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size()));
  while (!frac_part.empty() && frac_part.back() == '0') frac_part.pop_back();
  ok = true;
  if (int_part.empty() && frac_part.empty()) return "0";
  return std::string(negative ? "-" : "") + (int_part.empty() ? "0" : int_part) +
         (frac_part.empty() ? "" : "." + frac_part);
}

std::string scalar_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return {};
}

}  // namespace

bool values_equal(const json& current, const json& expected) {
  if ((current.is_string() || current.is_number()) && (expected.is_string() || expected.is_number())) {
    std::string a = scalar_text(current), b = scalar_text(expected);
    if (a == b) return true;
    bool oka = false, okb = false;
    std::string ca = canonical_decimal(a, oka), cb = canonical_decimal(b, okb);
    return oka && okb && ca == cb;
  }
  if (current.is_array() && expected.is_array()) {
    if (current.size() != expected.size()) return false;
    std::vector<std::string> a, b;
    for (const auto& x : current) a.push_back(x.dump());
    for (const auto& x : expected) b.push_back(x.dump());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  }
  if (current.is_object() && expected.is_object()) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      if (!current.contains(it.key())) return it.value().is_null() || it.value() == json("");
      if (!values_equal(current.at(it.key()), it.value())) return false;
    }
    return true;
  }
  if (current.is_null() && expected.is_string()) return expected.get<std::string>().empty();
  if (expected.is_null() && current.is_string()) return current.get<std::string>().empty();
  return current == expected;
}

bool is_flag_field(const std::string& key) {
  const tavo_engine::BulkField* field = tavo_engine::bulk_field(key);
  return field && field->encoding == tavo_engine::Encoding::Flag;
}

bool creates_object(const std::string& key) {
  const tavo_engine::BulkField* field = tavo_engine::bulk_field(key);
  return field && tavo_engine::creates_object(*field);
}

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
      if (used == s.size()) return n;
    } catch (...) {
    }
  }
  return std::nullopt;
}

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

// Texts arrive as {"<langId>": {field: value}} or [{"langId": n, field: value}].
Fail apply_texts(std::map<Id, ProductText>& texts, const json& v) {
  auto one = [&](Id lang, const json& fields) -> Fail {
    if (!fields.is_object()) return "textes invalides";
    ProductText& t = texts[lang];
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() == "langId" || it.key() == "id") continue;
      if (!it.value().is_string()) return "texte invalide : " + it.key();
      const std::string s = it.value().get<std::string>();
      if (it.key() == "name") t.name = s;
      else if (it.key() == "descriptionShort") t.description_short = s;
      else if (it.key() == "metaTitle") t.meta_title = s;
      else if (it.key() == "metaDescription") t.meta_description = s;
      else if (it.key() == "linkRewrite") t.link_rewrite = s;
      else return "champ de texte inconnu : " + it.key();
    }
    return std::nullopt;
  };
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto lang = parse_u64(it.key());
      if (!lang) return "langue invalide : " + it.key();
      if (auto f = one(*lang, it.value())) return f;
    }
    return std::nullopt;
  }
  if (v.is_array()) {
    for (const auto& e : v) {
      if (!e.is_object() || !e.contains("langId")) return "textes invalides";
      auto lang = as_id(e["langId"]);
      if (!lang) return "langue invalide";
      if (auto f = one(*lang, e)) return f;
    }
    return std::nullopt;
  }
  return "textes invalides";
}

std::function<void()> BulkWriter::snapshot(Id id) {
  auto keep = [id](auto& map) -> std::function<void()> {
    auto it = map.find(id);
    if (it == map.end()) return [] {};
    auto saved = it->second;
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
  if (entity_ == "product") return d_.products.count(id) > 0;
  if (entity_ == "category") return d_.categories.count(id) > 0;
  if (entity_ == "order") return d_.orders.count(id) > 0;
  if (entity_ == "customer") return d_.customers.count(id) > 0;
  if (entity_ == "group") return d_.groups.count(id) > 0;
  if (entity_ == "cart_rule") return d_.cart_rules.count(id) > 0;
  return false;
}

std::optional<json> BulkWriter::current(Id id, const std::string& key) {
  if (entity_ == "product") {
    auto it = d_.products.find(id);
    if (it == d_.products.end()) return std::nullopt;
    const Product& p = it->second;
    if (key == "price") return json(p.price);
    if (key == "wholesalePrice") return json(p.wholesale_price);
    if (key == "weight") return json(p.weight);
    if (key == "quantity") return json(std::to_string(p.quantity));
    if (key == "reference") return json(p.reference);
    if (key == "ean13") return json(p.ean13);
    if (key == "name") return json(d_.product_name(p));
    if (key == "active") return json(p.active);
    if (key == "manufacturer") return p.manufacturer_id ? json(p.manufacturer_id) : json(nullptr);
    if (key == "categories") return json(p.category_ids);
    if (key == "defaultCategory") return json(std::to_string(p.category_id));
    if (key == "texts") return texts_json(p.texts);
    auto e = p.extra.find(key);
    if (e != p.extra.end()) return is_flag_field(key) ? json(e->second == "true") : json(e->second);
    return std::nullopt;
  }
  if (entity_ == "category") {
    auto it = d_.categories.find(id);
    if (it == d_.categories.end()) return std::nullopt;
    const Category& c = it->second;
    if (key == "categoryName") return json(d_.category_name(id));
    if (key == "categoryActive") return json(c.active);
    if (key == "categoryParent") return json(c.parent_id);
    if (key == "categoryPosition") return json(c.position);
    if (key == "categoryTexts") {
      json texts = json::object();
      for (const auto& [lang, t] : c.texts)
        texts[std::to_string(lang)] = json{{"name", t.name},
                                           {"description", t.description},
                                           {"metaTitle", t.meta_title},
                                           {"metaDescription", t.meta_description},
                                           {"linkRewrite", t.link_rewrite}};
      return texts;
    }
    return std::nullopt;
  }
  if (entity_ == "order") {
    auto it = d_.orders.find(id);
    if (it == d_.orders.end()) return std::nullopt;
    if (key == "state" || key == "stateQuiet") return json(it->second.state_id);
    if (key == "tracking") return json(it->second.tracking);
    if (key == "lock") return it->second.locked_by ? json(*it->second.locked_by) : json(nullptr);
    return std::nullopt;
  }
  if (entity_ == "customer") {
    auto it = d_.customers.find(id);
    if (it == d_.customers.end()) return std::nullopt;
    const Customer& c = it->second;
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
  if (entity_ == "group") {
    auto it = d_.groups.find(id);
    if (it == d_.groups.end()) return std::nullopt;
    if (key == "groupName") return json(it->second.name);
    if (key == "groupReduction") return json(it->second.reduction);
    if (key == "groupTaxIncluded") return json(it->second.tax_included);
    if (key == "groupShowPrices") return json(it->second.show_prices);
    // A group that still exists is not deleted yet: it matches the null the
    // application expects (it sends the group's name, which is no id).
    if (key == "groupDelete") return json(nullptr);
    return std::nullopt;
  }
  if (entity_ == "cart_rule") {
    auto it = d_.cart_rules.find(id);
    if (it == d_.cart_rules.end()) return std::nullopt;
    if (key == "cartRuleDelete") return json(it->second.code);
    return std::nullopt;
  }
  return std::nullopt;
}

RowOutcome BulkWriter::run(const json& row) {
  RowOutcome out;
  deleted_ = false;
  if (!row.is_object() || !row.contains("id") || !as_id(row["id"]) || !row.contains("set") || !row["set"].is_object()) {
    out.status = "error";
    out.message = "ligne invalide";
    return out;
  }
  Id id = *as_id(row["id"]);
  out.id = id;
  const json& set = row["set"];
  const json expect = row.contains("expect") && row["expect"].is_object() ? row["expect"] : json::object();
  const bool force = row.contains("force") && row["force"].is_boolean() && row["force"].get<bool>();
  forced_ = force;
  bool creating = false;
  for (auto it = set.begin(); it != set.end(); ++it) creating = creating || creates_object(it.key());

  if (!creating) {
    if (!exists(id)) {
      out.status = "error";
      out.message = "introuvable : " + entity_ + " " + std::to_string(id);
      return out;
    }
    if (!force) {
      bool conflict = false;
      for (auto it = expect.begin(); it != expect.end(); ++it) {
        auto cur = current(id, it.key());
        if (!cur) {
          out.status = "error";
          out.message = "champ inconnu : " + it.key();
          return out;
        }
        if (!values_equal(*cur, it.value())) conflict = true;
      }
      if (conflict) {
        json cur = json::object();
        for (auto it = set.begin(); it != set.end(); ++it)
          if (auto c = current(id, it.key())) cur[it.key()] = *c;
        for (auto it = expect.begin(); it != expect.end(); ++it)
          if (auto c = current(id, it.key())) cur[it.key()] = *c;
        out.status = "conflict";
        out.current = cur;
        return out;
      }
    }
  }
  // A row is applied whole or not at all: the record is restored when a
  // later key of the row is refused. Creations and sub-record writes check
  // their input before they change anything.
  auto restore = snapshot(id);
  std::vector<Id> touched_before = touched_;
  for (auto it = set.begin(); it != set.end(); ++it) {
    Fail fail = apply(id, it.key(), it.value(), out);
    if (fail || out.status == "conflict") {
      restore();
      touched_ = std::move(touched_before);
      if (fail) {
        if (out.status != "conflict") out.status = "error";
        out.message = *fail;
      }
      out.id = id;
      return out;
    }
  }
  out.id = id;
  if (entity_ == "product" && !deleted_) {
    auto p = d_.products.find(id);
    if (p != d_.products.end()) p->second.date_upd = now_text();
    touch(id);
  }
  d_.record_change(entity_, id, deleted_ ? ChangeOp::Delete : ChangeOp::Upsert);
  return out;
}

ModuleAnswer module_bulk(ShopContext& ctx, const ShopConfig& cfg, const std::string& body, Dialect dialect) {
  (void)cfg;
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
  if (request["rows"].size() > kMaxRows)
    return {413, json{{key, "lot trop grand : " + std::to_string(kMaxRows) + " lignes au plus"}}};
  std::optional<std::string> station;
  if (request.contains("station")) {
    if (!request["station"].is_string()) return {400, json{{key, "station invalide"}}};
    station = request["station"].get<std::string>();
  }
  return ctx.store.with([&](ShopData& d) -> ModuleAnswer {
    BulkWriter writer(d, entity, station);
    json results = json::array();
    for (const auto& row : request["rows"]) {
      RowOutcome o = writer.run(row);
      json r{{"id", o.id}, {"status", o.status}};
      r["message"] = o.message ? json(*o.message) : json(nullptr);
      r["current"] = o.current ? *o.current : json(nullptr);
      results.push_back(std::move(r));
    }
    json rows = json::array();
    for (Id id : writer.touched_products()) {
      auto p = d.products.find(id);
      if (p != d.products.end()) rows.push_back(product_row(d, p->second));
    }
    return {200, json{{"results", results}, {"rows", rows}}};
  });
}

bool same_decimal(const std::string& a, const std::string& b) { return values_equal(json(a), json(b)); }

}  // namespace tavo_fakeshop
