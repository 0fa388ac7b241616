// The writes of the bulk resource, field by field and entity by entity.

#include <set>

#include "bulk_writer.hpp"
#include "tavo_fakeshop/seed.hpp"

namespace tavo_fakeshop {
namespace {

// A Fail holds the error text and std::nullopt means the value passed, hence the pattern `if (auto
// f = ...) return f;` used throughout. The key is passed only to be named in the text.
Fail need_string(const json& v, const std::string& key) {
  if (!v.is_string()) return "valeur invalide pour " + key + " : texte attendu";
  return std::nullopt;
}

Fail need_bool(const json& v, const std::string& key) {
  if (!v.is_boolean()) return "valeur invalide pour " + key + " : booléen attendu";
  return std::nullopt;
}

// Amounts travel as text and are stored exactly as sent, so the form is checked by hand: a sign in
// first place only, at least one digit, at most one dot. "-12.50" and ".5" pass; "1,5", "1e3",
// "1.2.3", an empty text and the JSON number 12.5 are refused.
Fail need_decimal(const json& v, const std::string& key) {
  if (!v.is_string()) return "valeur invalide pour " + key + " : nombre décimal en texte attendu";
  const std::string s = v.get<std::string>();
  bool digit = false;
  int dots = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
    else if (c == '.') ++dots;
    else if ((c != '-' && c != '+') || i != 0) return "valeur invalide pour " + key + " : " + s;
  }
  if (!digit || dots > 1) return "valeur invalide pour " + key + " : " + s;
  return std::nullopt;
}

// A member of the wrong type counts as absent and leaves the fallback in place without an error.
// An empty text is a value and does replace it.
std::string str_or(const json& obj, const char* key, std::string fallback) {
  if (obj.is_object() && obj.contains(key) && obj[key].is_string()) return obj[key].get<std::string>();
  return fallback;
}

std::optional<std::string> client_key_of(const json& v) {
  if (v.is_object() && v.contains("clientKey") && v["clientKey"].is_string()) return v["clientKey"].get<std::string>();
  return std::nullopt;
}

// Only the JSON value true marks a deletion. The image and combination rows use "delete" with a
// list of keys instead, and those do not pass this test.
bool is_deletion(const json& v) { return v.is_object() && v.contains("delete") && v["delete"] == json(true); }

// A creation under a client key the shop already holds was made by an
// earlier request, one whose answer may have been lost: nothing is made
// again, and the answer names what the key made (`current`: the row's
// field with the object, or the list of objects, the key made).
Fail already_held(RowOutcome& out, const std::string& key, json current) {
  // A conflict travels in `out`, not as a Fail. The std::nullopt returned means that the row has
  // its answer, so a caller must return at once and write nothing more.
  out.status = "conflict";
  out.message = "clé déjà utilisée : " + key;
  out.current = std::move(current);
  return std::nullopt;
}

// One object: its id, and what tells it from another creation that reused
// the key.
Fail already_created(RowOutcome& out, const std::string& field, const std::string& key, json made) {
  made["clientKey"] = key;
  return already_held(out, key, json{{field, std::move(made)}});
}

// A deletion under a client key that holds nothing (any more): an earlier
// request, whose answer may have been lost, removed what the key made. The
// answer says so, the field holding nothing, so that the caller can tell it
// from a deletion the shop refuses.
Fail nothing_under(RowOutcome& out, const std::string& field, const std::string& key) {
  out.status = "conflict";
  out.message = "aucune création sous la clé " + key;
  out.current = json{{field, nullptr}};
  return std::nullopt;
}

// A list of creations on one product (images, combinations) whose every
// client key the shop holds for that product was sent before: answered
// with the objects each key made, under the row's field, in the form of
// the list sent. A list of which only some keys are held is no earlier
// request of the same list. `held` tells the caller not to create.
Fail created_list(const ShopData& d, RowOutcome& out, const std::string& field, const std::string& entity, Id owner,
                  const json& list, bool& held) {
  // Three results are possible: a Fail for a partly held list, `held` true with the conflict
  // filled in, or `held` false, where the caller goes on to create. An empty list ends in the last
  // case.
  json made = json::array();
  std::optional<std::string> first_held;
  for (const auto& e : list) {
    const std::string key = client_key_of(e).value_or("");
    auto it = d.created_by_key.find(key);
    // An entry without a key, or whose key belongs to another kind of object or another product,
    // counts as not held.
    if (key.empty() || it == d.created_by_key.end() || it->second.entity != entity || it->second.product_id != owner)
      continue;
    if (!first_held) first_held = key;
    made.push_back(json{{"clientKey", key}, {"ids", it->second.ids}});
  }
  held = first_held.has_value();
  if (!held) return std::nullopt;
  // Each held entry added one element to `made`, so equal sizes mean that the whole list was held.
  // With two keys held out of three, the list is refused with the first held key in the text.
  if (made.size() != list.size()) return "clé déjà utilisée : " + *first_held;
  return already_held(out, *first_held, json{{field, json{{"create", std::move(made)}}}});
}

// The object a creation of `entity` made under `key`, if any.
std::optional<Id> created_under(const ShopData& d, const std::string& entity, const std::string& key) {
  // The key can outlive the object it made, so the id returned may lead nowhere. delete_category
  // and group_create look the object up again for that reason.
  auto it = d.created_by_key.find(key);
  if (it == d.created_by_key.end() || it->second.entity != entity || it->second.ids.empty()) return std::nullopt;
  return it->second.ids.front();
}

// Puts `id` at `rank` among the children of `parent` (past the end: last)
// and numbers those children 0..n-1, so positions stay the ranks the
// application computes.
void place_among_siblings(ShopData& d, Id parent, std::optional<Id> id, std::uint64_t rank) {
  // The category being placed is left out here and inserted afterwards, so its old position does
  // not disturb the ranks. With A, B, C at 0, 1, 2, placing C at rank 0 gives C 0, A 1, B 2. Its
  // parent_id must already be `parent`. Without an `id`, the call only closes gaps.
  std::vector<Category*> siblings;
  for (auto& [cid, c] : d.categories)
    if (c.parent_id == parent && (!id || cid != *id)) siblings.push_back(&c);
  // Two children may share a position before the renumbering; the lower id then comes first, so
  // the result does not depend on chance.
  std::stable_sort(siblings.begin(), siblings.end(), [](const Category* a, const Category* b) {
    return a->position != b->position ? a->position < b->position : a->id < b->id;
  });
  if (id)
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(rank, siblings.size())),
                    &d.categories.at(*id));
  for (std::size_t i = 0; i < siblings.size(); ++i) siblings[i]->position = static_cast<std::uint32_t>(i);
}

// Each text falls back on its present value, so a member that is not sent keeps what the category
// had.
void read_category_texts(CategoryText& t, const json& f) {
  t.name = str_or(f, "name", t.name);
  t.description = str_or(f, "description", t.description);
  t.meta_title = str_or(f, "metaTitle", t.meta_title);
  t.meta_description = str_or(f, "metaDescription", t.meta_description);
  t.link_rewrite = str_or(f, "linkRewrite", t.link_rewrite);
}

// The category fields other than creation: each key a small write, the
// reparenting kept apart since it walks the ancestry.
Fail reparent_category(ShopData& d, Category& c, Id id, const json& v) {
  // The new parent must exist and differ from the category itself; everything is checked before
  // the first write.
  auto parent = as_id(v);
  if (!parent || !d.categories.contains(*parent) || *parent == id) return "catégorie parente invalide";
  // Climbs from the new parent towards the top, ending at parent 0 or at a parent that does not
  // exist. With 5 under 2 and 9 under 5, moving 5 under 9 visits 9, then 5, and is refused.
  // Refusing cycles is also what lets this walk end.
  for (Id up = *parent; up != 0; up = d.categories.contains(up) ? d.categories.at(up).parent_id : 0)
    if (up == id) return "une catégorie ne peut pas descendre dans sa propre branche";
  const Id old_parent = c.parent_id;
  c.parent_id = *parent;
  c.depth = d.category_depth(*parent);
  // parent_id has already changed, so the category is no longer among its old siblings and this
  // call closes the gap it left. The next call puts it last under the new parent, UINT64_MAX being
  // cut down to the number of children.
  place_among_siblings(d, old_parent, std::nullopt, 0);
  place_among_siblings(d, *parent, id, UINT64_MAX);
  return std::nullopt;
}

Fail set_category_texts(Category& c, const json& v) {
  if (!v.is_object()) return "textes de catégorie invalides";
  for (auto l = v.begin(); l != v.end(); ++l) {
    // The keys of the object are language ids in decimal text. A language the category had no
    // texts for gets an entry.
    auto lang = parse_u64(l.key());
    if (!lang || !l.value().is_object()) return "textes de catégorie invalides";
    read_category_texts(c.texts[*lang], l.value());
  }
  return std::nullopt;
}

// Only the fact that there is an image is kept, not its bytes: non-empty data sets the flag and a
// deletion clears it.
Fail set_category_image(Category& c, const json& v) {
  if (is_deletion(v)) {
    c.has_image = false;
  } else if (v.is_object() && v.contains("data") && v["data"].is_string() && !v["data"].get<std::string>().empty()) {
    c.has_image = true;
  } else {
    return "image de catégorie invalide";
  }
  return std::nullopt;
}

Fail apply_category_field(ShopData& d, Id id, const std::string& key, const json& v) {
  // The category must exist, since at() throws otherwise. The same holds for the order, customer,
  // group and cart rule functions below.
  Category& c = d.categories.at(id);
  if (key == "categoryName") {
    if (auto f = need_string(v, key)) return f;
    // The short field changes the default language alone; the other languages are reached through
    // categoryTexts.
    c.texts[d.default_language()].name = v.get<std::string>();
    return std::nullopt;
  }
  if (key == "categoryActive") {
    if (auto f = need_bool(v, key)) return f;
    c.active = v.get<bool>();
    return std::nullopt;
  }
  if (key == "categoryParent") return reparent_category(d, c, id, v);
  if (key == "categoryPosition") {
    auto pos = as_id(v);
    if (!pos) return "position invalide";
    // The parent stays the same here, so this is a move among the present siblings, and a rank
    // past the end means last.
    place_among_siblings(d, c.parent_id, id, *pos);
    return std::nullopt;
  }
  if (key == "categoryTexts") return set_category_texts(c, v);
  if (key == "categoryImage") return set_category_image(c, v);
  return "champ inconnu : " + key;
}

Fail set_order_state(ShopData& d, Order& o, const std::string& key, const json& v) {
  auto state = as_id(v);
  const OrderState* found = nullptr;
  // `state` is empty when the value is no id; testing it inside the loop leads that case to the
  // same refusal as an unknown state.
  for (const auto& s : d.order_states)
    if (state && s.id == *state) found = &s;
  if (!found) return "état de commande inconnu";
  o.state_id = found->id;
  // "stateQuiet" writes the same history entry as "state" but never marks it as emailed. With
  // "state", the mark depends on the state's send_email.
  o.history.push_back({found->id, now_text(), key == "state" && found->send_email});
  // The invoice and delivery flags are only ever raised here: an order moved from a paid state to
  // an unpaid one keeps its invoice.
  if (found->paid) o.has_invoice = true;
  if (found->shipped) o.has_delivery = true;
  return std::nullopt;
}

// The lock holds the name of a station, and an absent station acts under the empty name. "take"
// and "refresh" both write the caller's name, so taking one's own lock again succeeds, as does
// releasing an order that nobody holds.
Fail set_order_lock(Order& o, const std::string& key, const json& v, const std::optional<std::string>& station,
                    RowOutcome& out) {
  if (auto f = need_string(v, key)) return f;
  const std::string op = v.get<std::string>();
  const std::string me = station.value_or("");
  const bool held_by_other = o.locked_by && *o.locked_by != me;
  // The operation is checked before the holder, so an unknown one fails even when another station
  // has the lock.
  if (op != "take" && op != "release" && op != "refresh") return "opération de verrou inconnue : " + op;
  if (held_by_other) {
    out.status = "conflict";
    out.message = "verrouillée par " + *o.locked_by;
    // The answer names the holder, so that the caller can show who has the order. The lock itself
    // is left as it was.
    out.current = json{{"lock", *o.locked_by}};
    return std::nullopt;
  }
  if (op == "release") o.locked_by.reset();
  else o.locked_by = me;
  return std::nullopt;
}

Fail apply_order_field(ShopData& d, Id id, const std::string& key, const json& v,
                       const std::optional<std::string>& station, RowOutcome& out) {
  Order& o = d.orders.at(id);
  if (key == "state" || key == "stateQuiet") return set_order_state(d, o, key, v);
  if (key == "tracking") {
    if (auto f = need_string(v, key)) return f;
    o.tracking = v.get<std::string>();
    return std::nullopt;
  }
  if (key == "lock") return set_order_lock(o, key, v, station, out);
  return "champ inconnu : " + key;
}

Fail set_customer_groups(const ShopData& d, Customer& c, const json& v) {
  if (!v.is_array()) return "groupes invalides";
  // The new list is gathered apart and assigned only once every group is known and the default one
  // is among them. For a customer whose default is 3, [3, 5] is accepted, while [4, 5] and an
  // empty list are refused.
  std::vector<Id> groups;
  for (const auto& g : v) {
    auto gid = as_id(g);
    if (!gid || !d.groups.contains(*gid)) return "groupe inconnu";
    groups.push_back(*gid);
  }
  if (std::find(groups.begin(), groups.end(), c.default_group_id) == groups.end())
    return "le groupe par défaut du client doit rester";
  c.group_ids = groups;
  return std::nullopt;
}

// The customer's text field a key names (the caller has checked the key).
std::string& customer_text_field(Customer& c, const std::string& key) {
  if (key == "email") return c.email;
  if (key == "firstname") return c.firstname;
  if (key == "lastname") return c.lastname;
  return c.company;
}

Fail apply_customer_field(ShopData& d, Id id, const std::string& key, const json& v) {
  Customer& c = d.customers.at(id);
  if (key == "groups") return set_customer_groups(d, c, v);
  if (key == "newsletter" || key == "active") {
    if (auto f = need_bool(v, key)) return f;
    (key == "newsletter" ? c.newsletter : c.active) = v.get<bool>();
    return std::nullopt;
  }
  if (key == "email" || key == "firstname" || key == "lastname" || key == "company") {
    if (auto f = need_string(v, key)) return f;
    customer_text_field(c, key) = v.get<std::string>();
    return std::nullopt;
  }
  return "champ inconnu : " + key;
}

// Every customer is moved to the replacement before the group is erased, so that no customer is
// left pointing at it. `deleted` reports to the writer that the row's object is gone.
Fail delete_group_into(ShopData& d, Id id, const json& v, bool& deleted) {
  if (d.groups.at(id).system) return "groupe système : il reste";
  auto into = as_id(v);
  if (!into || *into == id || !d.groups.contains(*into)) return "groupe de remplacement invalide";
  for (auto& [cid, c] : d.customers) {
    // The number of erased elements tells whether the customer was a member. Deleting 4 into 3
    // turns the groups [1, 4] with default 4 into [1, 3] with default 3.
    const bool member = std::erase(c.group_ids, id) > 0;
    if (c.default_group_id == id) c.default_group_id = *into;
    // The replacement is added for former members and for customers whose default it is, so the
    // default stays among their groups. The search keeps it from being listed twice.
    if ((member || c.default_group_id == *into) &&
        std::find(c.group_ids.begin(), c.group_ids.end(), *into) == c.group_ids.end())
      c.group_ids.push_back(*into);
  }
  d.groups.erase(id);
  deleted = true;
  return std::nullopt;
}

Fail apply_group_field(ShopData& d, Id id, const std::string& key, const json& v, bool& deleted) {
  CustomerGroup& g = d.groups.at(id);
  if (key == "groupName" || key == "groupReduction") {
    // The name accepts any text, while the reduction must also read as a decimal; both end up in
    // text members, so one assignment serves the two.
    if (auto f = key == "groupName" ? need_string(v, key) : need_decimal(v, key)) return f;
    (key == "groupName" ? g.name : g.reduction) = v.get<std::string>();
    return std::nullopt;
  }
  if (key == "groupTaxIncluded" || key == "groupShowPrices") {
    if (auto f = need_bool(v, key)) return f;
    (key == "groupTaxIncluded" ? g.tax_included : g.show_prices) = v.get<bool>();
    return std::nullopt;
  }
  if (key == "groupDelete") return delete_group_into(d, id, v, deleted);
  return "champ inconnu : " + key;
}

Fail delete_cart_rule(ShopData& d, Id id, const std::string& key, RowOutcome& out, bool& deleted) {
  if (key != "cartRuleDelete") return "champ inconnu : " + key;
  const CartRule& r = d.cart_rules.at(id);
  const std::string now = now_text();
  // Dates of the form "YYYY-MM-DD HH:MM:SS" sort as text in the order of time, so "2025-02-01
  // 00:00:00" is later than "2025-01-31 23:59:59". An empty end or one starting with "0000" does
  // not count as still valid.
  const bool valid = !r.to.empty() && r.to.compare(0, 4, "0000") != 0 && r.to > now;
  if (!r.order_ids.empty() || valid) {
    out.status = "conflict";
    // Use by an order is reported ahead of validity when both hold. Either one keeps the rule in
    // place, and the answer carries its code.
    out.message = !r.order_ids.empty() ? "code utilisé par " + std::to_string(r.order_ids.size()) + " commande(s)"
                                       : "code encore valide";
    out.current = json{{"cartRuleDelete", r.code}};
    return std::nullopt;
  }
  d.cart_rules.erase(id);
  deleted = true;
  return std::nullopt;
}

// The product's decimal text field a key names (the caller has checked the key).
std::string& product_decimal_field(Product& p, const std::string& key) {
  if (key == "price") return p.price;
  if (key == "weight") return p.weight;
  return p.wholesale_price;
}

Fail set_product_name(const ShopData& d, Product& p, const std::string& key, const json& v) {
  if (auto f = need_string(v, key)) return f;
  // The empty name is refused here as well as at creation, so a product keeps a name in the
  // default language.
  if (v.get<std::string>().empty()) return "le nom ne peut pas être vide";
  p.texts[d.default_language()].name = v.get<std::string>();
  return std::nullopt;
}

Fail set_manufacturer(const ShopData& d, Product& p, const json& v) {
  // Null and the id 0 both remove the manufacturer; any other id must be a known one.
  if (v.is_null()) {
    p.manufacturer_id = 0;
    return std::nullopt;
  }
  auto m = as_id(v);
  if (!m || (*m != 0 && !d.manufacturers.contains(*m))) return "fabricant inconnu";
  p.manufacturer_id = *m;
  return std::nullopt;
}

Fail set_categories(const ShopData& d, Product& p, const json& v) {
  if (!v.is_array() || v.empty()) return "catégories invalides";
  std::vector<Id> ids;
  for (const auto& c : v) {
    auto cid = as_id(c);
    if (!cid || !d.categories.contains(*cid)) return "catégorie inconnue";
    ids.push_back(*cid);
  }
  // The list replaces the old one whole. If the default category was 7 and [4, 9] is sent, the
  // default becomes 4, the first of the list.
  p.category_ids = ids;
  // The default category must stay among the product's categories.
  if (std::find(ids.begin(), ids.end(), p.category_id) == ids.end()) p.category_id = ids.front();
  return std::nullopt;
}

Fail set_default_category(const ShopData& d, Product& p, const json& v) {
  // A decimal id in text, as the catalog writes it; the default joins the
  // product's categories when it is not among them.
  auto cid = v.is_string() ? parse_u64(v.get<std::string>()) : as_id(v);
  if (!cid || !d.categories.contains(*cid)) return "catégorie par défaut inconnue";
  p.category_id = *cid;
  if (std::find(p.category_ids.begin(), p.category_ids.end(), *cid) == p.category_ids.end())
    p.category_ids.push_back(*cid);
  return std::nullopt;
}

Fail set_tax_rules_group(const ShopData& d, Product& p, const std::string& text) {
  auto g = parse_u64(text);
  if (!g) return "groupe de taxes invalide";
  // Group 0 is accepted without being in the list, since 0 is the value of a product that has no
  // tax rules group.
  bool known = *g == 0;
  for (const auto& t : d.tax_rules_groups) known = known || t.id == *g;
  if (!known) return "groupe de taxes inconnu";
  p.tax_rules_group_id = *g;
  return std::nullopt;
}

// One of the product's extra fields (the caller has checked it exists).
Fail set_extra_field(const ShopData& d, Product& p, const std::string& key, const json& v) {
  if (is_flag_field(key)) {
    if (auto f = need_bool(v, key)) return f;
    // The extra fields are kept as text, so a boolean is stored as the word "true" or "false".
    p.extra[key] = v.get<bool>() ? "true" : "false";
    return std::nullopt;
  }
  if (auto f = need_string(v, key)) return f;
  p.extra[key] = v.get<std::string>();
  if (key == "taxRulesGroup")
    if (auto f = set_tax_rules_group(d, p, p.extra[key])) return f;
  // The location exists twice, among the extra fields and as a member of its own; writing both
  // keeps them equal.
  if (key == "location") p.location = p.extra[key];
  return std::nullopt;
}

// Turns a copy of a product into a fresh draft: new combination ids, no
// pictures, the name suffix, and stock and barcodes left behind.
void prepare_duplicate(ShopData& d, Product& p, const json& v) {
  // Works on a copy that is not in the shop yet, so the source product stays as it is. Only the
  // counter for combination ids in `d` moves.
  p.images.clear();
  for (auto& c : p.combinations) {
    // Without new ids the copy's combinations would share those of the source, and ids are how
    // combinations are addressed.
    c.id = d.next_combination_id++;
    c.image_ids.clear();
  }
  const std::string suffix = str_or(v, "nameSuffix", "");
  // The suffix goes on the name in every language. The reference is kept from the source unless
  // the row gives another.
  for (auto& [lang, t] : p.texts) t.name += suffix;
  p.reference = str_or(v, "reference", p.reference);
  // A copy stays offline until the merchant checks it, and neither
  // stock nor barcodes are copied.
  p.active = false;
  p.quantity = 0;
  p.ean13.clear();
  for (auto& c : p.combinations) {
    c.quantity = 0;
    c.ean13.clear();
  }
}

// Addresses are compared as exact text, so two spellings of one address count as two pictures.
bool has_image_url(const Product& p, const std::string& url) {
  return std::any_of(p.images.begin(), p.images.end(), [&](const Image& i) { return i.url == url; });
}

// Position, cover mark and address are carried over and only the id is new. `p` must be another
// object than the source, because the loop appends to p.images while it reads the source's list.
void copy_images_of(ShopData& d, Product& p, Id source) {
  for (const auto& img : d.products.at(source).images) {
    Image copy = img;
    copy.id = d.next_image_id++;
    p.images.push_back(copy);
  }
}

// An imported product's pictures, by address, the first one as cover.
Fail add_imported_images(ShopData& d, Product& p, const json& list) {
  if (!list.is_array()) return "images invalides";
  for (const auto& url : list) {
    if (!url.is_string()) return "image sans url";
    // Compared as text: clang finds no usable string == json overload here.
    const std::string address = url.get<std::string>();
    // Pictures added earlier in this loop are seen too: the list a, b, a gives a at position 1 as
    // cover and b at position 2.
    if (has_image_url(p, address)) continue;
    Image image;
    image.id = d.next_image_id++;
    image.position = static_cast<std::uint32_t>(p.images.size() + 1);
    image.cover = p.images.empty();
    image.url = address;
    p.images.push_back(image);
  }
  return std::nullopt;
}

// The undo of a creation. A key that holds nothing is answered as a conflict, whereas a key whose
// product has gone by another way is a failure. `id` receives the product's id, which the row did
// not know.
Fail delete_created_product(ShopData& d, const std::optional<std::string>& key, Id& id, bool& deleted,
                            RowOutcome& out) {
  if (!key) return "clientKey manquant";
  auto it = d.created_by_key.find(*key);
  if (it == d.created_by_key.end() || it->second.entity != "product" || it->second.ids.empty())
    return nothing_under(out, "create", *key);
  id = it->second.ids.front();
  if (!d.products.contains(id)) return "produit déjà supprimé : " + std::to_string(id);
  d.products.erase(id);
  // With the key forgotten, the same deletion sent again ends in nothing_under, and the key is
  // free for a new creation.
  d.created_by_key.erase(it);
  deleted = true;
  return std::nullopt;
}

// Keys that are unknown or belong to another kind of object are passed over, so repeating a
// deletion changes nothing. One key may remove several pictures, as an entry copied from another
// product made one for each of the source's.
void delete_images_by_key(ShopData& d, Product& p, const json& keys) {
  for (const auto& k : keys) {
    if (!k.is_string()) continue;  // an image without a key cannot be addressed
    auto it = d.created_by_key.find(k.get<std::string>());
    if (it == d.created_by_key.end() || it->second.entity != "image") continue;
    for (Id img : it->second.ids) std::erase_if(p.images, [&](const Image& i) { return i.id == img; });
    d.created_by_key.erase(it);
  }
}

// The image ids one creation entry makes; nothing when its address is
// already the product's. std::nullopt in the Fail slot means success.
Fail new_image_ids(ShopData& d, const Product& p, const json& e, std::vector<Id>& made) {
  if (e.contains("fromProduct")) {
    auto src = as_id(e["fromProduct"]);
    if (!src || !d.products.contains(*src)) return "produit source introuvable";
    // Copying from a product reserves one id for each of its pictures; create_images then builds
    // the pictures.
    const std::size_t count = d.products.at(*src).images.size();
    for (std::size_t i = 0; i < count; ++i) made.push_back(d.next_image_id++);
    return std::nullopt;
  }
  if (!e.contains("url") || !e["url"].is_string()) return "image sans url";
  // An address the product was already given is not fetched twice.
  if (!has_image_url(p, e["url"].get<std::string>())) made.push_back(d.next_image_id++);
  return std::nullopt;
}

Fail create_images(ShopData& d, Product& p, const json& list, RowOutcome& out) {
  if (!list.is_array()) return "images invalides";
  // All keys are checked before the first picture is made, because a picture without a key could
  // not be removed by an undo.
  for (const auto& e : list)
    if (!client_key_of(e)) return "image sans clientKey";
  bool held = false;
  // When the list was sent before, `f` is empty and `held` is true, so the function returns
  // success with the conflict already in `out`.
  if (auto f = created_list(d, out, "images", "image", p.id, list, held); f || held) return f;
  for (const auto& e : list) {
    const bool known_url = !e.contains("fromProduct") && e.contains("url") && e["url"].is_string() &&
                           has_image_url(p, e["url"].get<std::string>());
    std::vector<Id> made;
    if (auto f = new_image_ids(d, p, e, made)) return f;
    // No key is recorded for an address the product already has, so undoing this entry does not
    // remove the earlier picture.
    if (known_url) continue;
    for (Id img : made) {
      Image image;
      image.id = img;
      image.position = static_cast<std::uint32_t>(p.images.size() + 1);
      // Positions count from 1, and the first picture of a product without any becomes its cover.
      image.cover = p.images.empty();
      if (e.contains("url") && e["url"].is_string()) image.url = e["url"].get<std::string>();
      p.images.push_back(image);
    }
    // Every entry was checked for its key above.
    if (auto key = client_key_of(e)) d.created_by_key[*key] = CreatedByKey{"image", made, p.id};
  }
  return std::nullopt;
}

// The combination's text field a key names (the caller has checked the key).
std::string& combination_text_field(Combination& c, const std::string& k) {
  if (k == "reference") return c.reference;
  if (k == "ean13") return c.ean13;
  return c.price_impact;
}

Fail set_combination_ids(Combination& c, const std::string& k, const json& x) {
  if (!x.is_array()) return "valeur invalide pour " + k;
  // The ids are read into a local list first, so an unreadable element leaves the combination's
  // present list as it was.
  std::vector<Id> ids;
  for (const auto& e : x) {
    auto id = as_id(e);
    if (!id) return "valeur invalide pour " + k;
    ids.push_back(*id);
  }
  (k == "attributeIds" ? c.attribute_ids : c.image_ids) = ids;
  return std::nullopt;
}

Fail apply_combination_field(Combination& c, const std::string& k, const json& x) {
  if (k == "reference" || k == "ean13" || k == "priceImpact") {
    if (!x.is_string()) return "valeur invalide pour " + k;
    combination_text_field(c, k) = x.get<std::string>();
    return std::nullopt;
  }
  if (k == "quantity") {
    auto q = as_int(x);
    if (!q) return "quantité invalide";
    c.quantity = *q;
    return std::nullopt;
  }
  if (k == "default") {
    if (!x.is_boolean()) return "valeur invalide pour default";
    c.is_default = x.get<bool>();
    return std::nullopt;
  }
  if (k == "attributeIds" || k == "imageIds") return set_combination_ids(c, k, x);
  // A creation draft carries its clientKey among the fields, so that name and "id" are let through
  // without writing anything. Any other unknown name is refused.
  if (k != "clientKey" && k != "id") return "champ de déclinaison inconnu : " + k;
  return std::nullopt;
}

Fail apply_combo(Combination& c, const json& set) {
  for (auto it = set.begin(); it != set.end(); ++it)
    if (auto f = apply_combination_field(c, it.key(), it.value())) return f;
  return std::nullopt;
}

Fail create_combinations(ShopData& d, Product& p, const json& list, RowOutcome& out) {
  if (!list.is_array()) return "déclinaisons invalides";
  bool held = false;
  if (auto f = created_list(d, out, "combinations", "combination", p.id, list, held); f || held) return f;
  for (const auto& draft : list) {
    auto key = client_key_of(draft);
    if (!key) return "déclinaison sans clientKey";
    Combination c;
    c.id = d.next_combination_id++;
    if (auto f = apply_combo(c, draft)) return f;
    // A new default takes the mark from the others before it joins the list, so that two
    // combinations do not both carry it.
    if (c.is_default)
      for (auto& other : p.combinations) other.is_default = false;
    p.combinations.push_back(c);
    d.created_by_key[*key] = CreatedByKey{"combination", {c.id}, p.id};
  }
  return std::nullopt;
}

// Runs in two passes: the first finds and compares every combination, the second writes. If the
// second of three differs from what the caller expects, none of the three is changed.
Fail update_combinations(Product& p, const json& list, bool forced, RowOutcome& out) {
  if (!list.is_array()) return "déclinaisons invalides";
  json current = json::array();
  bool conflict = false;
  for (const auto& u : list) {
    auto cid = u.is_object() && u.contains("id") ? as_id(u["id"]) : std::nullopt;
    auto it = std::find_if(p.combinations.begin(), p.combinations.end(),
                           [&](const Combination& c) { return cid && c.id == *cid; });
    if (it == p.combinations.end()) return "déclinaison introuvable";
    json now = combination_json(*it, p.id);
    // The present state of each combination in the list is collected, not only of those that
    // differ, so the conflict answer follows the list sent.
    current.push_back(now);
    // An entry without "expect" is not compared, and a forced request skips the comparison for all
    // of them.
    if (!forced && u.contains("expect") && u["expect"].is_object() && !values_equal(now, u["expect"])) conflict = true;
  }
  if (conflict) {
    out.status = "conflict";
    out.current = json{{"combinations", current}};
    return std::nullopt;
  }
  for (const auto& u : list) {
    // Every id was found in the pass above.
    const auto cid = as_id(u["id"]);
    auto it = std::find_if(p.combinations.begin(), p.combinations.end(),
                           [&](const Combination& c) { return cid && c.id == *cid; });
    if (u.contains("set") && u["set"].is_object())
      if (auto f = apply_combo(*it, u["set"])) return f;
  }
  return std::nullopt;
}

// Like the pictures, combinations are deleted by the client key that made them, and a key that is
// not known is passed over. This makes a repeated deletion harmless to the rest of the row.
Fail delete_combinations(ShopData& d, Product& p, const json& keys) {
  if (!keys.is_array()) return "déclinaisons invalides";
  for (const auto& k : keys) {
    if (!k.is_string()) continue;
    auto it = d.created_by_key.find(k.get<std::string>());
    if (it == d.created_by_key.end() || it->second.entity != "combination") continue;
    for (Id cid : it->second.ids) std::erase_if(p.combinations, [&](const Combination& c) { return c.id == cid; });
    d.created_by_key.erase(it);
  }
  return std::nullopt;
}

// Deletes by explicit id or by the key that created the category, the id going first when both are
// given. An unknown id is a failure, while a key that holds nothing is a conflict, since that may
// be a repeated undo.
Fail delete_category(ShopData& d, const json& v, const std::optional<std::string>& key, Id& id, bool& deleted,
                     RowOutcome& out) {
  std::optional<Id> target;
  if (v.contains("categoryId")) {
    target = as_id(v["categoryId"]);
  } else if (key) {
    // The undo of a creation: the category its key made.
    auto made = created_under(d, "category", *key);
    if (!made || !d.categories.contains(*made)) return nothing_under(out, "categoryCreate", *key);
    target = made;
  }
  if (!target || !d.categories.contains(*target)) return "catégorie introuvable";
  const Category& c = d.categories.at(*target);
  // Categories above depth 2 are the frame of the tree and are kept, as are those that still have
  // children.
  if (c.is_root || c.parent_id == 0 || c.depth < 2) return "catégorie racine ou d'accueil : elle reste";
  for (const auto& [cid, other] : d.categories)
    if (other.parent_id == *target) return "la catégorie a des sous-catégories";
  // Copied because `c` refers into the map and is gone after the erase, while the parent is still
  // needed to renumber the remaining children.
  const Id parent = c.parent_id;
  for (auto& [pid, p] : d.products) {
    std::erase(p.category_ids, *target);
    // A product that had the category as its default falls back on the parent. Deleting 9 under 4
    // turns the categories [9, 5] with default 9 into [5, 4] with default 4. A product that had it
    // only as a further category just loses it.
    if (p.category_id == *target) {
      p.category_id = parent;
      if (std::find(p.category_ids.begin(), p.category_ids.end(), parent) == p.category_ids.end())
        p.category_ids.push_back(parent);
    }
  }
  d.categories.erase(*target);
  place_among_siblings(d, parent, std::nullopt, 0);
  if (key) d.created_by_key.erase(*key);
  id = *target;
  deleted = true;
  return std::nullopt;
}

// A new specific price under its client key (the caller has checked the key is free).
Fail create_specific_price(ShopData& d, Id product_id, const json& v, const std::optional<std::string>& key) {
  SpecificPrice s;
  s.id = d.next_id_after("specific_price");
  // The row's own product serves when the value names none or an unreadable one, so the existence
  // check has to come after this choice.
  s.product_id = v.contains("productId") ? as_id(v["productId"]).value_or(product_id) : product_id;
  if (!d.products.contains(s.product_id)) return "produit introuvable";
  s.reduction = str_or(v, "reduction", s.reduction);
  s.reduction_type = str_or(v, "reductionType", s.reduction_type);
  if (s.reduction_type != "percentage" && s.reduction_type != "amount") return "type de réduction inconnu";
  if (v.contains("reductionTax") && v["reductionTax"].is_boolean()) s.reduction_tax = v["reductionTax"].get<bool>();
  s.fixed_price = str_or(v, "fixedPrice", s.fixed_price);
  s.from = str_or(v, "from", "");
  s.to = str_or(v, "to", "");
  // An absent or unreadable group or country becomes 0 and the quantity 1, which are the defaults
  // of the record.
  s.group_id = v.contains("groupId") ? as_id(v["groupId"]).value_or(0) : 0;
  s.country_id = v.contains("countryId") ? as_id(v["countryId"]).value_or(0) : 0;
  s.from_quantity = v.contains("fromQuantity") ? as_id(v["fromQuantity"]).value_or(1) : 1;
  if (v.contains("campaign") && v["campaign"].is_string()) s.campaign = v["campaign"].get<std::string>();
  // The key is kept in the price itself and not in created_by_key; BulkWriter::specific_price
  // searches the prices for it.
  s.client_key = key;
  d.specific_prices[s.id] = s;
  return std::nullopt;
}

}  // namespace

// Sends one field of a row to the function for its entity. `id` is a reference because creations,
// and deletions by key, write into it the id of the object they made or removed. An empty Fail can
// still mean a conflict, which is then in `out`.
Fail BulkWriter::apply(Id& id, const std::string& key, const json& v, RowOutcome& out) {
  if (entity_ == "product") {
    // Creation and specific prices come before the lookup: a new product has no id to find yet,
    // and a specific price may name its product itself.
    if (key == "create") return product_create(id, v, out);
    if (key == "specificPrice") return specific_price(id, v, out);
    auto it = d_.products.find(id);
    if (it == d_.products.end()) return "produit introuvable : " + std::to_string(id);
    if (key == "images") return product_images(it->second, v, out);
    if (key == "combinations") return product_combinations(it->second, v, out);
    return apply_product_field(it->second, key, v);
  }
  if (entity_ == "category") {
    if (key == "categoryCreate") return category_create(id, v, out);
    return apply_category_field(d_, id, key, v);
  }
  if (entity_ == "order") return apply_order_field(d_, id, key, v, station_, out);
  if (entity_ == "customer") return apply_customer_field(d_, id, key, v);
  if (entity_ == "group") {
    if (key == "groupCreate") return group_create(id, v, out);
    return apply_group_field(d_, id, key, v, deleted_);
  }
  if (entity_ == "cart_rule") return delete_cart_rule(d_, id, key, out, deleted_);
  return "entité inconnue";
}

// Also used by product_create on a product that is not in the shop yet, so it must work on `p`
// alone and not look the product up by id.
Fail BulkWriter::apply_product_field(Product& p, const std::string& key, const json& v) {
  if (key == "price" || key == "wholesalePrice" || key == "weight") {
    if (auto f = need_decimal(v, key)) return f;
    product_decimal_field(p, key) = v.get<std::string>();
  } else if (key == "quantity") {
    auto q = as_int(v);
    if (!q) return "quantité invalide";
    p.quantity = *q;
  } else if (key == "reference" || key == "ean13") {
    if (auto f = need_string(v, key)) return f;
    (key == "reference" ? p.reference : p.ean13) = v.get<std::string>();
  } else if (key == "name") {
    return set_product_name(d_, p, key, v);
  } else if (key == "active") {
    if (auto f = need_bool(v, key)) return f;
    p.active = v.get<bool>();
  } else if (key == "manufacturer") {
    return set_manufacturer(d_, p, v);
  } else if (key == "categories") {
    return set_categories(d_, p, v);
  } else if (key == "defaultCategory") {
    return set_default_category(d_, p, v);
  } else if (key == "texts") {
    return apply_texts(p.texts, v);
  } else if (p.extra.contains(key)) {
    // Only names already present in `extra` are accepted, which is how a misspelt field gets
    // refused. A new product therefore needs its default extra fields before its values are
    // applied.
    return set_extra_field(d_, p, key, v);
  } else {
    return "champ inconnu : " + key;
  }
  return std::nullopt;
}

Fail BulkWriter::product_create(Id& id, const json& v, RowOutcome& out) {
  auto key = client_key_of(v);
  if (is_deletion(v)) return delete_created_product(d_, key, id, deleted_, out);
  if (!v.is_object() || !key) return "création invalide : clientKey manquant";
  // The assignment inside the answer also gives the row the id of the product made earlier, as if
  // it had just been created.
  if (auto made = created_under(d_, "product", *key)) return already_created(out, "create", *key, {{"id", id = *made}});
  // Reached when the key belongs to another kind of object: creating here would overwrite that
  // entry and lose its undo.
  if (d_.created_by_key.contains(*key)) return "clé déjà utilisée : " + *key;
  Product p;
  Id source = 0;
  if (v.contains("duplicateOf")) {
    auto src = as_id(v["duplicateOf"]);
    if (!src || !d_.products.contains(*src)) return "produit source introuvable";
    source = *src;
    p = d_.products.at(source);
    prepare_duplicate(d_, p, v);
  } else {
    p.texts[d_.default_language()].name = str_or(v, "name", "");
    if (p.texts[d_.default_language()].name.empty()) return "création invalide : nom manquant";
    // Starting values only: the members applied further down, such as categories or taxRulesGroup,
    // can replace them.
    p.category_id = 2;
    p.category_ids = {2};
    p.tax_rules_group_id = 1;
    p.extra = default_extra_fields();
  }
  // Set after the copy, since a duplicate still carries the id of its source at this point.
  p.id = d_.next_id_after("product");
  // Further members are ordinary fields of the new product.
  for (auto it = v.begin(); it != v.end(); ++it) {
    // These names steer the creation and are not product fields. For a duplicate, "reference" is
    // skipped too because prepare_duplicate has taken it. Other members win over the copied
    // values, so a "name" replaces the suffixed one in the default language.
    static const std::set<std::string> control = {"clientKey", "duplicateOf", "nameSuffix", "images"};
    if (control.contains(it.key()) || (source != 0 && it.key() == "reference")) continue;
    if (auto f = apply_product_field(p, it.key(), it.value())) return f;
  }
  // "images" has two forms: true copies the pictures of a duplicate's source, while a product made
  // from nothing takes a list of addresses.
  if (source != 0 && v.contains("images") && v["images"] == json(true)) {
    copy_images_of(d_, p, source);
  } else if (source == 0 && v.contains("images")) {
    if (auto f = add_imported_images(d_, p, v["images"])) return f;
  }
  p.date_upd = now_text();
  id = p.id;
  // The product enters the shop only after every field and picture was accepted, so a refused
  // creation leaves neither a product nor a key behind.
  d_.products[id] = std::move(p);
  d_.created_by_key[*key] = CreatedByKey{"product", {id}, id};
  return std::nullopt;
}

Fail BulkWriter::product_images(Product& p, const json& v, RowOutcome& out) {
  if (!v.is_object()) return "images invalides";
  // A value does one thing: when both members are present, "delete" is carried out and "create" is
  // not read.
  if (v.contains("delete")) {
    if (!v["delete"].is_array()) return "images invalides";
    delete_images_by_key(d_, p, v["delete"]);
  } else if (v.contains("create")) {
    if (auto f = create_images(d_, p, v["create"], out)) return f;
  } else {
    return "images invalides";
  }
  // Removing the cover picture would leave the product without one, so the first remaining picture
  // takes its place.
  if (!p.images.empty() && std::none_of(p.images.begin(), p.images.end(), [](const Image& i) { return i.cover; }))
    p.images.front().cover = true;
  return std::nullopt;
}

Fail BulkWriter::product_combinations(Product& p, const json& v, RowOutcome& out) {
  if (!v.is_object()) return "déclinaisons invalides";
  // One operation per value, the first found in this order. Only updates look at forced_, as they
  // alone compare expected values.
  if (v.contains("create")) return create_combinations(d_, p, v["create"], out);
  if (v.contains("update")) return update_combinations(p, v["update"], forced_, out);
  if (v.contains("delete")) return delete_combinations(d_, p, v["delete"]);
  return "déclinaisons invalides";
}

Fail BulkWriter::specific_price(Id product_id, const json& v, RowOutcome& out) {
  if (!v.is_object()) return "prix spécifique invalide";
  auto key = client_key_of(v);
  // Returns a pointer into the map, valid until that price is erased, or null when there is no key
  // or no price holds it.
  auto by_key = [&]() -> SpecificPrice* {
    if (!key) return nullptr;
    for (auto& [id, s] : d_.specific_prices)
      if (s.client_key && *s.client_key == *key) return &s;
    return nullptr;
  };
  if (is_deletion(v)) {
    if (!key) return "prix spécifique introuvable : ";
    SpecificPrice* s = by_key();
    if (!s) return nothing_under(out, "specificPrice", *key);
    d_.specific_prices.erase(s->id);
    return std::nullopt;
  }
  if (v.contains("update")) {
    SpecificPrice* s = by_key();
    if (!s) return "prix spécifique introuvable : " + key.value_or("");
    json now{{"from", s->from}, {"to", s->to}};
    // The comparison covers the two dates, the only members an update can change. On a difference
    // the present dates are returned and nothing is written.
    if (v.contains("expect") && v["expect"].is_object() && !values_equal(now, v["expect"])) {
      out.status = "conflict";
      out.current = json{{"specificPrice", now}};
      return std::nullopt;
    }
    s->from = str_or(v["update"], "from", s->from);
    s->to = str_or(v["update"], "to", s->to);
    return std::nullopt;
  }
  if (!key) return "prix spécifique sans clientKey";
  // Unlike deletion and update, a creation needs a key that no price holds; a held one gets the
  // answer of a repeated request.
  if (const SpecificPrice* held = by_key()) return already_created(out, "specificPrice", *key, {{"id", held->id}});
  return create_specific_price(d_, product_id, v, key);
}

Fail BulkWriter::category_create(Id& id, const json& v, RowOutcome& out) {
  auto key = client_key_of(v);
  if (is_deletion(v)) return delete_category(d_, v, key, id, deleted_, out);
  if (!key) return "catégorie sans clientKey";
  if (auto made = created_under(d_, "category", *key))
    return already_created(out, "categoryCreate", *key, {{"id", id = *made}});
  // An absent parentId means category 2, but one that is present and unreadable is refused instead
  // of falling back on it.
  auto parent = v.contains("parentId") ? as_id(v["parentId"]) : std::optional<Id>(2);
  if (!parent || !d_.categories.contains(*parent)) return "catégorie parente introuvable";
  std::string name = str_or(v, "name", "");
  if (name.empty()) return "catégorie sans nom";
  Category c;
  c.id = d_.next_id_after("category");
  c.parent_id = *parent;
  c.depth = d_.category_depth(*parent);
  // The new category goes after its siblings, one past the highest position: 0, 1 and 4 give 5,
  // and the first child gets 0.
  std::uint32_t position = 0;
  for (const auto& [cid, other] : d_.categories)
    if (other.parent_id == *parent) position = std::max(position, other.position + 1);
  c.position = position;
  // Only the JSON value false creates an inactive category; anything else, or no member at all,
  // leaves it active.
  c.active = !v.contains("active") || v["active"] != json(false);
  // Each language of the shop starts with the plain name, and the texts then replace it where they
  // give another. The reverse order would wipe out translated names.
  for (const auto& l : d_.languages) c.texts[l.id].name = name;
  if (v.contains("texts") && v["texts"].is_object())
    for (auto l = v["texts"].begin(); l != v["texts"].end(); ++l)
      if (auto lang = parse_u64(l.key())) read_category_texts(c.texts[*lang], l.value());
  id = c.id;
  d_.categories[id] = c;
  d_.created_by_key[*key] = CreatedByKey{"category", {id}, 0};
  return std::nullopt;
}

Fail BulkWriter::group_create(Id& id, const json& v, RowOutcome& out) {
  auto key = client_key_of(v);
  if (!key) return "groupe sans clientKey";
  if (is_deletion(v)) {
    auto it = d_.created_by_key.find(*key);
    if (it == d_.created_by_key.end() || it->second.entity != "group" || it->second.ids.empty())
      return nothing_under(out, "groupCreate", *key);
    id = it->second.ids.front();
    for (auto& [cid, c] : d_.customers)
      if (c.default_group_id != id) std::erase(c.group_ids, id);
    d_.groups.erase(id);
    d_.created_by_key.erase(it);
    deleted_ = true;
    return std::nullopt;
  }
  // Group keys are made of the second of the preview: a group of another
  // name under the same key is another creation.
  if (auto made = created_under(d_, "group", *key); made && d_.groups.contains(*made))
    return already_created(out, "groupCreate", *key, {{"id", id = *made}, {"name", d_.groups.at(*made).name}});
  // A key whose group was removed through groupDelete also arrives here: the group no longer
  // exists, so a new one is made and the key points to it from then on.
  CustomerGroup g;
  g.id = d_.next_id_after("group");
  g.name = str_or(v, "name", "");
  if (g.name.empty()) return "groupe sans nom";
  g.reduction = str_or(v, "reduction", "0.00");
  if (v.contains("taxIncluded") && v["taxIncluded"].is_boolean()) g.tax_included = v["taxIncluded"].get<bool>();
  if (v.contains("showPrices") && v["showPrices"].is_boolean()) g.show_prices = v["showPrices"].get<bool>();
  id = g.id;
  d_.groups[id] = g;
  // Recorded last, once the group is stored, so a creation refused for its missing name leaves the
  // key free for another try.
  d_.created_by_key[*key] = CreatedByKey{"group", {id}, 0};
  return std::nullopt;
}

}  // namespace tavo_fakeshop
