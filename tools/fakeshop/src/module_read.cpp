// The companion module's read resources.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "module.hpp"

namespace tavo_fakeshop {
namespace {

// The text member's key depends on the entry: "detail" for the Admin API, "message" for the other
// one. module_read sends its 404 and 400 answers through here, so a connector finds the text in
// one place per entry.
ModuleAnswer error_answer(Dialect dialect, int status, const std::string& message) {
  json body;
  body[dialect == Dialect::AdminApi ? "detail" : "message"] = message;
  return {status, body};
}

// Parameter names differ between the two entries; a name of the other
// entry is refused so that a connector using the wrong one is noticed.
struct Query {
  // Held by reference, so a Query must not outlive the Params it was built from; module_read keeps
  // both for the length of one call.
  const Params& params;
  Dialect dialect;

  std::optional<std::string> get(const std::string& name) const { return param(params, name); }
  std::string after_name() const { return dialect == Dialect::AdminApi ? "afterId" : "after_id"; }
  std::string wrong_after_name() const { return dialect == Dialect::AdminApi ? "after_id" : "afterId"; }
};

// `after` is an exclusive bound: a page starts at the first id greater than it, so the default 0
// starts with id 1. `limit` holds the page size used when the request names none, before the caps
// in read_paging.
struct Paging {
  Id after = 0;
  std::size_t limit = 100;
};

// Returns the text of a 400 answer, or nullopt once `out` is ready. On an error `out` may be half
// filled (`after` is stored before `limit` is parsed), so callers leave at once and don't use it.
std::optional<std::string> read_paging(const Query& q, const ShopConfig& cfg, const ListSize& list_size, Paging& out) {
  if (q.get(q.wrong_after_name())) return "paramètre inconnu : " + q.wrong_after_name();
  if (auto a = q.get(q.after_name())) {
    auto v = parse_u64(*a);
    if (!v) return q.after_name() + " invalide : " + *a;
    out.after = *v;
  }
  if (auto l = q.get("limit")) {
    auto v = parse_u64(*l);
    if (!v) return "limit invalide : " + *l;
    // limit=0 is accepted and means the same as no limit: the default of 100 stays.
    if (*v > 0) out.limit = *v;
  }
  // The order of these three steps matters. The configured cap and `fewer` can only shrink the
  // page, while `more` is added last and may take it past max_page. With limit=500, max_page=200,
  // fewer=50 and more=3 the limit goes 500, 200, 50, 53.
  out.limit = std::min<std::size_t>(out.limit, cfg.max_page);
  if (list_size.fewer) out.limit = std::min<std::size_t>(out.limit, *list_size.fewer);
  if (list_size.more) out.limit += *list_size.more;
  return std::nullopt;
}

// One keyset page over an id-ordered map.
template <typename Map, typename Row>
json keyset_page(const Map& map, const Paging& paging, Row row) {
  json items = json::array();
  // upper_bound skips the cursor's own row, so sending back nextAfterId neither repeats a row nor
  // depends on that row still existing.
  auto it = map.upper_bound(paging.after);
  // Stays empty when no row is accepted; nextAfterId is then null rather than an echo of the
  // cursor.
  std::optional<Id> last;
  for (; it != map.end() && items.size() < paging.limit; ++it) {
    // `row` appends to `items` and returns true, or leaves `items` untouched and returns false. A
    // refused row uses up none of the limit: with ids 1 to 5, limit 2 and row 2 refused, the page
    // holds 1 and 3 and `last` is 3.
    if (!row(it->second, items)) continue;
    last = it->first;
  }
  bool more = false;
  // hasMore must mean that a later row passes the filter, not just that the map goes on; otherwise
  // a reader would fetch a last page that is empty. Each probe builds its row in a throwaway
  // array, and the walk can reach the end of the map when the filter refuses all that is left.
  for (auto rest = it; rest != map.end(); ++rest) {
    json probe = json::array();
    if (row(rest->second, probe)) {
      more = true;
      break;
    }
  }
  json page;
  page["items"] = std::move(items);
  // Set on the last page too, so a reader has to stop on hasMore and not on a null cursor.
  page["nextAfterId"] = last ? json(*last) : json(nullptr);
  page["hasMore"] = more;
  return page;
}

// The asked ids and `extra` products after the last of them: a module that
// answers for products nobody asked about.
std::vector<Id> with_unasked_ids(const ShopData& d, std::vector<Id> ids, std::uint32_t extra) {
  // The empty check is also what allows the dereference below: max_element of an empty range is
  // its end.
  if (extra == 0 || ids.empty()) return ids;
  // Starts after the greatest id asked, wherever it stands in the list, so an added id can't be
  // one already asked. For ids 7,3 with extra=2 and products 3, 7, 8, 12 the result is 7,3,8,12.
  // Fewer are added when the catalogue ends first.
  auto it = d.products.upper_bound(*std::max_element(ids.begin(), ids.end()));
  for (; it != d.products.end() && extra > 0; ++it, --extra) ids.push_back(it->first);
  return ids;
}

// Keeps the order of the request, unlike a keyset page, which is in id order. Ids without a
// product are reported in missingIds instead of failing the whole request.
json products_by_ids(const ShopData& d, const std::vector<Id>& ids) {
  json items = json::array();
  json missing = json::array();
  std::set<Id> seen;
  for (Id id : ids) {
    // Tested before the lookup, so a repeated id gives one row, or one entry in missingIds, at its
    // first position.
    if (!seen.insert(id).second) continue;
    auto it = d.products.find(id);
    if (it == d.products.end()) missing.push_back(id);
    else items.push_back(product_row(d, it->second));
  }
  // The same paging members as keyset_page, with values that end the reading, so both kinds of
  // answer can be read by the same loop.
  return json{{"items", items}, {"nextAfterId", nullptr}, {"hasMore", false}, {"missingIds", missing}};
}

// Answers only the extra fields of the asked products, under "extra", next to the tax rules
// groups. Unknown products are left out without a missing list, unlike products_by_ids.
json product_fields(const ShopData& d, const ShopConfig& cfg, const std::vector<Id>& ids,
                    const std::string& fields_text) {
  std::vector<std::string> asked;
  std::size_t start = 0;
  // Splits on commas and drops empty pieces. The bound is <= because a trailing comma leaves start
  // equal to the size, where substr still gives an empty string. "a,,b" gives "a" at 0, nothing at
  // 2, then "b" at 3.
  while (start <= fields_text.size()) {
    auto comma = fields_text.find(',', start);
    std::string f = fields_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!f.empty()) asked.push_back(f);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The configured fields are listed whole, whatever the request asked for; only the values below
  // follow the request.
  json fields = cfg.extra_fields;
  json groups = json::array();
  for (const auto& g : d.tax_rules_groups) groups.push_back(named_ref(g.id, g.name));
  json items = json::array();
  for (Id id : ids) {
    auto it = d.products.find(id);
    if (it == d.products.end()) continue;
    json values = json::object();
    for (const auto& f : asked) {
      // A field outside the configuration is ignored without an error. A configured one that the
      // product has no value for is left out of `values`, so a reader must expect absent keys and
      // even an empty object.
      if (std::find(cfg.extra_fields.begin(), cfg.extra_fields.end(), f) == cfg.extra_fields.end()) continue;
      auto v = it->second.extra.find(f);
      if (v != it->second.extra.end()) values[f] = v->second;
    }
    items.push_back(json{{"id", id}, {"values", values}});
  }
  return json{{"extra", json{{"fields", fields}, {"taxRulesGroups", groups}, {"items", items}}}};
}

// An unknown id gives a body with an "error" member. texts_body treats that as an ordinary body,
// so it goes out with status 200, not as a 400 or 404.
json category_texts(const ShopData& d, Id id) {
  auto it = d.categories.find(id);
  if (it == d.categories.end()) return json{{"error", "catégorie introuvable"}};
  json languages = json::array();
  json texts = json::object();
  for (const auto& l : d.languages) {
    languages.push_back(language_json(l));
    // A language without stored text gets a default CategoryText, so `texts` has a key for each
    // shop language and the reader needs no fallback. The keys are the language ids written as
    // text, since JSON object keys are strings.
    CategoryText t;
    auto tt = it->second.texts.find(l.id);
    if (tt != it->second.texts.end()) t = tt->second;
    texts[std::to_string(l.id)] = json{{"name", t.name},
                                       {"description", t.description},
                                       {"metaTitle", t.meta_title},
                                       {"metaDescription", t.meta_description},
                                       {"linkRewrite", t.link_rewrite}};
  }
  return json{{"id", id}, {"languages", languages}, {"texts", texts}, {"hasImage", it->second.has_image}};
}

// Serves the change log after `cursor`, or asks for a rebuild through `resync`. A cursor equal to
// purged_through can still be served, because only entries above it are needed: with
// purged_through 10 and change_head 50, cursors 10 to 50 are served while 9 and 51 get resync with
// nextCursor 50.
json changes_page(const ShopData& d, Id cursor, std::size_t limit) {
  // A cursor below the purge point, or beyond anything this shop ever wrote
  // (the shop was reset), cannot be served: the reader must rebuild.
  if (cursor < d.purged_through || cursor > d.change_head)
    return json{{"changes", json::array()}, {"nextCursor", d.change_head}, {"resync", true}, {"hasMore", false}};
  json changes = json::array();
  // A binary search, so `changes` must stay sorted by id. It lands on the first entry strictly
  // above the cursor, which makes the cursor the last change already read.
  auto it =
      std::upper_bound(d.changes.begin(), d.changes.end(), cursor, [](Id c, const ChangeEntry& e) { return c < e.id; });
  Id next = cursor;
  for (; it != d.changes.end() && changes.size() < limit; ++it) {
    // Each op other than Delete goes out as "upsert", so the reader has to fetch the entity again
    // to learn what changed.
    changes.push_back(json{{"id", it->id},
                           {"entity", it->entity},
                           {"entityId", it->entity_id},
                           {"op", it->op == ChangeOp::Delete ? "delete" : "upsert"}});
    next = it->id;
  }
  // An empty page moves the cursor to change_head, which may lie above the last entry kept in the
  // log. The range check at the top already ensures cursor <= change_head, so the max yields the
  // head here.
  if (changes.empty()) next = std::max(cursor, d.change_head);
  return json{{"changes", changes}, {"nextCursor", next}, {"resync", false}, {"hasMore", it != d.changes.end()}};
}

// Takes the page by value and adds two members to it, so the list of asked ids and the keyset page
// of orders_body leave with the same reference lists.
json order_states_and_carriers(const ShopData& d, json page) {
  json states = json::array();
  for (const auto& s : d.order_states) states.push_back(order_state_json(s));
  json carriers = json::array();
  for (const auto& c : d.carriers) carriers.push_back(named_ref(c.id, c.name));
  page["states"] = states;
  page["carriers"] = carriers;
  return page;
}

// Whole days between the date text and now, for the "days" filter.
bool within_days(const std::string& date, std::uint32_t days) {
  // 0 stands for no filter; orders_body also passes 0 when the parameter is missing or can't be
  // parsed.
  if (days == 0) return true;
  std::string now = now_text();
  std::tm tm{};
  // If the current time can't be parsed the filter is dropped and the order passes.
  if (!strptime(now.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return true;
  // timegm and gmtime_r both work in UTC, so the text is shifted by whole multiples of 86400
  // seconds with no effect from the machine's time zone or daylight saving. Using mktime for one
  // half would move the cut.
  std::time_t t = timegm(&tm) - (static_cast<std::time_t>(days) * 86400);
  std::tm cut{};
  gmtime_r(&t, &cut);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &cut);
  // Plain text comparison follows time order because the format is fixed in width with the largest
  // unit first. The limit is to the second, not to midnight: with days=1 an order 23 hours old
  // passes and one 25 hours old doesn't.
  return date >= buf;
}

// The group list that customers_body attaches both to a keyset page and to an answer by ids, so
// readers can resolve a customer's group ids.
json group_refs(const ShopData& d) {
  json groups = json::array();
  for (const auto& [id, g] : d.groups) {
    json r = named_ref(g.id, g.name);
    r["reduction"] = g.reduction;  // extra members that readers skip
    groups.push_back(r);
  }
  return groups;
}

// The invoice's number, as the shop names its PDF: the accounting one, or
// the shop's own form of it for an order the accounting period leaves out.
std::string invoice_number(const ShopData& d, Id id) {
  // The accounting entry wins when there is one; the form below is only the fallback.
  for (const auto& invoice : d.accounting.invoices)
    if (invoice.order_id == id) return invoice.number;
  std::string digits = std::to_string(id);
  // Pads to six digits: order 42 becomes FA000042. Longer ids are kept whole, and the size test is
  // needed because 6 - digits.size() is unsigned and would wrap to a huge count.
  return "FA" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

// Whether the order has a document of `type`, and the document's name.
bool order_has_document(const ShopData& d, Id id, const Order& o, const std::string& type, std::string& name) {
  // Stays false for a type that isn't one of the three, so order_pdf reports such orders as
  // missing instead of failing.
  bool has = false;
  if (type == "invoice") {
    has = o.has_invoice;
    // `name` is filled even when the order has no invoice; it means something only when the
    // function returns true.
    name = invoice_number(d, id);
  } else if (type == "delivery") {
    has = o.has_delivery;
    name = "bon-de-livraison-" + o.reference;
  } else if (type == "slip") {
    // The loop doesn't stop at the first match: an order with several slips gets the number of the
    // last one in the list.
    for (const auto& s : d.accounting.slips) {
      if (s.order_id != id) continue;
      has = true;
      name = s.number;
    }
  }
  return has;
}

// Picks the orders from `ids` or from a period, then builds one merged PDF and, with split=1, one
// PDF per order as well. It has no error path: what can't be served ends up in `missing`.
json order_pdf(const ShopData& d, const Params& q) {
  std::vector<Id> ids;
  // A list that can't be parsed counts as empty, which lets the period below take over when one is
  // given.
  if (auto s = param(q, "ids")) ids = parse_id_list(*s).value_or(std::vector<Id>{});
  std::string type = param(q, "type").value_or("invoice");
  bool split = param(q, "split").value_or("0") == "1";
  auto from = param(q, "from");
  auto to = param(q, "to");
  // Explicit ids win; the period is used only without them and only when both bounds are present.
  if (ids.empty() && from && to) {
    for (const auto& [id, o] : d.orders) {
      // The first ten characters are the day, so an order placed late on the `to` day is still
      // included. With the full text, "day time" would sort after the bare day.
      std::string day = o.date.substr(0, 10);
      if (day >= *from && day <= *to) ids.push_back(id);
    }
  }
  json documents = json::array();
  json missing = json::array();
  std::vector<std::string> all_lines;
  for (Id id : ids) {
    auto it = d.orders.find(id);
    std::string name;
    // The end test must come first, as it guards the dereference of `it`. An unknown order and an
    // order without this document are both reported as missing.
    const bool has = it != d.orders.end() && order_has_document(d, id, it->second, type, name);
    if (!has) {
      missing.push_back(id);
      continue;
    }
    const Order& o = it->second;
    std::vector<std::string> lines = {"Commande " + o.reference + " du " + o.date, o.firstname + " " + o.lastname,
                                      "Total : " + o.total_paid + " EUR"};
    all_lines.insert(all_lines.end(), lines.begin(), lines.end());
    if (split) documents.push_back(json{{"name", name}, {"orderId", id}, {"pdf", pdf_base64(name, lines)}});
  }
  json answer;
  // With nothing to print the answer is an empty string, not a PDF without content. The merged
  // file is sent even when split is asked.
  answer["pdf"] = all_lines.empty() ? std::string() : pdf_base64("Documents " + type, all_lines);
  // null says that no split was asked; an empty array says it was, but no order had the document.
  answer["documents"] = split ? documents : json(nullptr);
  answer["missing"] = missing;
  return answer;
}

// Resolves state ids to names by a scan of order_states. A state that no longer exists leaves the
// name empty, and the entry is kept.
json order_history_json(const ShopData& d, const Order& o) {
  json history = json::array();
  for (const auto& h : o.history) {
    std::string name;
    for (const auto& s : d.order_states)
      if (s.id == h.state_id) name = s.name;
    history.push_back(json{{"stateId", h.state_id}, {"name", name}, {"date", h.date}, {"emailed", h.emailed}});
  }
  return history;
}

// Mixes stored order data with fixed sample values keyed on the order id, so that the same id
// gives the same answer for the same data. An unknown id gives an "error" body with status 200.
json order_detail(const ShopData& d, Id id) {
  auto it = d.orders.find(id);
  if (it == d.orders.end()) return json{{"error", "commande introuvable"}};
  const Order& o = it->second;
  json lines = json::array();
  for (const auto& l : o.lines) lines.push_back(order_line_json(d, o, l));
  json history = order_history_json(d, o);
  // May be end() when the customer doesn't exist; each later use of `c` tests for that and falls
  // back to null or an empty string.
  auto c = d.customers.find(o.customer_id);
  std::string carrier;
  for (const auto& cr : d.carriers)
    if (cr.id == o.carrier_id) carrier = cr.name;
  // Added here and not in order_history_json. It follows the emailed flag: entries that were
  // emailed get an empty employee, the others a fixed name.
  for (auto& entry : history) entry["employee"] = entry["emailed"].get<bool>() ? "" : "Marie (boutique)";
  // Only the name, the company and the country come from the data. The same object serves as
  // delivery and invoice address.
  const json address = {{"name", o.firstname + " " + o.lastname},
                        {"company", c == d.customers.end() ? "" : c->second.company},
                        {"lines", json::array({"12 rue de l'Église", "75004 Paris", o.country})},
                        {"phone", "01 23 45 67 89"},
                        {"vatNumber", ""}};
  json documents = json::array();
  if (o.has_invoice) {
    // The number here is 100000 plus the id, so order 7 shows FA100007. It is built apart from
    // invoice_number, which names the PDF.
    documents.push_back(
        json{{"type", "invoice"}, {"number", "FA" + std::to_string(100000 + o.id)}, {"amount", o.total_paid}});
  }
  if (o.has_delivery) {
    documents.push_back(
        json{{"type", "delivery"}, {"number", "LI" + std::to_string(100000 + o.id)}, {"amount", o.total_paid}});
  }
  std::uint64_t customer_orders = 0;
  // Counts this order too, so the result is at least 1.
  for (const auto& [other_id, other] : d.orders) customer_orders += other.customer_id == o.customer_id ? 1 : 0;
  json messages = json::array();
  // Odd ids get one public and one private message, even ids none, which covers both the filled
  // and the empty list.
  if (o.id % 2 == 1) {
    messages.push_back(json{{"from", o.firstname + " " + o.lastname},
                            {"date", o.date},
                            {"private", false},
                            {"employee", nullptr},
                            {"text", "Merci de laisser le colis chez la gardienne."}});
    messages.push_back(json{{"from", "Marie (boutique)"},
                            {"date", o.date},
                            {"private", true},
                            {"employee", "Marie (boutique)"},
                            {"text", "Client prévenu par téléphone."}});
  }
  // has_invoice decides whether money shows as received: without it paidReal is "0.00" and
  // `payments` is empty, while `paid` still carries the order's total. Order 1 alone has a note,
  // and order 4 alone has a null invoice address.
  return json{{"order", order_row(d, o)},
              {"lines", lines},
              {"customer", c == d.customers.end() ? json(nullptr) : customer_row(c->second)},
              {"totals", json{{"products", o.total_paid},
                              {"discounts", "0.00"},
                              {"shipping", o.total_shipping},
                              {"wrapping", "0.00"},
                              {"paidTaxExcl", o.total_paid},
                              {"paid", o.total_paid},
                              {"paidReal", o.has_invoice ? o.total_paid : "0.00"}}},
              {"payments", o.has_invoice ? json::array({json{{"method", o.payment},
                                                             {"transactionId", "TX-" + std::to_string(o.id)},
                                                             {"date", o.date},
                                                             {"amount", o.total_paid}}})
                                         : json::array()},
              {"history", history},
              {"messages", messages},
              {"note", o.id == 1 ? "Client fidèle : offrir un échantillon." : ""},
              {"customerOrders", customer_orders},
              {"customerSince", c == d.customers.end() ? "" : c->second.since},
              {"delivery", address},
              {"invoice", o.id == 4 ? json(nullptr) : address},
              {"carrier", carrier},
              {"documents", documents},
              {"totalShipping", o.total_shipping},
              {"address", json{{"name", o.firstname + " " + o.lastname},
                               {"address1", "12 rue de l'Église"},
                               {"postcode", "75004"},
                               {"city", "Paris"},
                               {"country", o.country}}}};
}

// An order counts as valid once its state is a paid one.
bool order_valid(const ShopData& d, const Order& o) {
  // The flag comes from the state table, not from the order itself. An order whose state isn't in
  // the table counts as not valid.
  for (const auto& s : d.order_states)
    if (s.id == o.state_id) return s.paid;
  return false;
}

// Gathers the customer's orders by a walk over all orders, as no index by customer is used here.
// An unknown id gives an "error" body with status 200.
json customer_detail(const ShopData& d, Id id) {
  auto it = d.customers.find(id);
  if (it == d.customers.end()) return json{{"error", "client introuvable"}};
  const Customer& c = it->second;
  json orders = json::array();
  std::uint64_t valid_orders = 0;
  long spent_cents = 0;
  std::string last_order;
  for (const auto& [oid, o] : d.orders) {
    if (o.customer_id != id) continue;
    const bool valid = order_valid(d, o);
    // Added before the validity test: each order of the customer is listed, but only valid ones
    // feed the count, the total and the last date.
    orders.push_back(json{{"id", oid},
                          {"reference", o.reference},
                          {"date", o.date},
                          {"stateId", o.state_id},
                          {"totalPaid", o.total_paid},
                          {"valid", valid}});
    if (!valid) continue;
    valid_orders += 1;
    // Summed in whole cents so that rounding errors don't build up. lround is needed because
    // "19.99" times 100 can land just under 1999, which a plain cast would cut to 1998. std::stod
    // throws on text that isn't a number, so total_paid must hold one.
    spent_cents += std::lround(std::stod(o.total_paid) * 100);
    // Dates are compared as text. The empty start value sorts before any date and is what goes out
    // when there is no valid order.
    last_order = std::max(last_order, o.date);
  }
  char spent[32];
  // %02ld keeps the leading zero of the cents: 1905 gives 19.05, not 19.5.
  std::snprintf(spent, sizeof spent, "%ld.%02ld", spent_cents / 100, spent_cents % 100);
  json groups = json::array();
  // Ids of groups that don't exist are dropped from `groups`, while defaultGroupId goes out below
  // as stored.
  for (Id g : c.group_ids) {
    auto group = d.groups.find(g);
    if (group != d.groups.end()) groups.push_back(named_ref(g, group->second.name));
  }
  json addresses = json::array();
  // Guests have no address book, so their list stays empty. For the others the last digit of the
  // phone, and of the VAT number when there is a company, is id % 10: customer 12 gets 2.
  if (!c.guest) {
    addresses.push_back(json{{"alias", "Domicile"},
                             {"name", c.firstname + " " + c.lastname},
                             {"company", c.company},
                             {"lines", json::array({"12 rue de l'Église", "75004 Paris", "France"})},
                             {"phone", "01 23 45 67 8" + std::to_string(id % 10)},
                             {"vatNumber", c.company.empty() ? "" : "FR0012345678" + std::to_string(id % 10)}});
  }
  return json{{"id", c.id},
              {"firstname", c.firstname},
              {"lastname", c.lastname},
              {"company", c.company},
              {"email", c.email},
              {"since", c.since},
              {"guest", c.guest},
              {"active", c.active},
              {"validOrders", valid_orders},
              {"totalSpent", spent},
              {"lastOrder", last_order},
              {"orders", orders},
              {"note", id == 1 ? "Préfère être livré le matin." : ""},
              {"groups", groups},
              {"defaultGroupId", c.default_group_id},
              {"newsletter", c.newsletter},
              {"optin", c.newsletter},
              {"birthday", id == 1 ? "1980-05-14" : ""},
              {"addresses", addresses}};
}

// Two answers in one: id 0 lists all rules, another id gives one rule with its orders and carts.
// id_param returns 0 for a missing or unreadable id, so such a request gets the list too.
json cart_rules(const ShopData& d, Id id) {
  if (id == 0) {
    json items = json::array();
    for (const auto& [rid, r] : d.cart_rules) items.push_back(cart_rule_json(r));
    return json{{"items", items}};
  }
  auto it = d.cart_rules.find(id);
  if (it == d.cart_rules.end()) return json{{"error", "code promo introuvable"}};
  const CartRule& rule = it->second;
  json orders = json::array();
  for (Id oid : rule.order_ids) {
    auto o = d.orders.find(oid);
    // The rule keeps bare order ids; those without an order are skipped.
    if (o == d.orders.end()) continue;
    // `discount` is the rule's discount_total, the same on each row, not the share of that order.
    orders.push_back(json{{"id", oid},
                          {"reference", o->second.reference},
                          {"date", o->second.date},
                          {"customerId", o->second.customer_id},
                          {"customer", o->second.firstname + " " + o->second.lastname},
                          {"email", o->second.email},
                          {"stateId", o->second.state_id},
                          {"totalPaid", o->second.total_paid},
                          {"discount", rule.discount_total}});
  }
  json carts = json::array();
  for (const RuleCart& cart : rule.carts) {
    auto c = d.customers.find(cart.customer_id);
    // Customer id 0 marks a cart without a customer. Both that case and an id with no customer
    // behind it give an empty name and email, with customerId sent as stored.
    const bool known = cart.customer_id != 0 && c != d.customers.end();
    carts.push_back(json{{"id", cart.id},
                         {"date", cart.date},
                         {"customerId", cart.customer_id},
                         {"customer", known ? c->second.firstname + " " + c->second.lastname : ""},
                         {"email", known ? c->second.email : ""},
                         {"products", cart.products},
                         {"orderId", cart.order_id ? json(*cart.order_id) : json(nullptr)}});
  }
  return json{{"rule", cart_rule_json(rule)}, {"orders", orders}, {"carts", carts}};
}

// Whether the order's day is within [from, to]; an empty bound is open.
bool in_period(const Order& o, const std::string& from, const std::string& to) {
  // Cut to the day so that both bounds include their whole day.
  const std::string day = o.date.substr(0, 10);
  return (from.empty() || day >= from) && (to.empty() || day <= to);
}

// One row per customer who bought the product, built in two passes: the orders are first added up
// by customer, then joined with the customer records.
json customers_by_product(const ShopData& d, const Params& q) {
  Id product = parse_u64(param(q, "product").value_or("0")).value_or(0);
  // 0 means every combination of the product, and is also the result of a missing or unreadable
  // value.
  Id attribute = parse_u64(param(q, "attribute").value_or("0")).value_or(0);
  std::string from = param(q, "from").value_or("");
  std::string to = param(q, "to").value_or("");
  bool valid = param(q, "valid").value_or("0") == "1";
  struct Bought {
    std::uint64_t orders = 0;
    std::int64_t quantity = 0;
    // Points into d.orders, so it holds only while the shop data is left unchanged, as it is for
    // this call.
    const Order* last = nullptr;
    std::string article;
  };
  std::map<Id, Bought> bought;
  for (const auto& [oid, o] : d.orders) {
    if (!in_period(o, from, to) || (valid && !order_valid(d, o))) continue;
    // Reset for each order, so an order with several matching lines counts once while its
    // quantities add up: two lines of 2 and 3 give orders 1, quantity 5.
    bool counted = false;
    for (const auto& l : o.lines) {
      if (l.product_id != product || (attribute != 0 && l.attribute_id != attribute)) continue;
      // The entry is created only once a line matches, and `last` is set right after, so `last` is
      // never null in the loop that writes the rows.
      Bought& entry = bought[o.customer_id];
      entry.quantity += l.quantity;
      if (!counted) entry.orders += 1;
      counted = true;
      // The <= settles equal dates in favour of the order met later, which has the higher id, and
      // within one order lets the last matching line give the article name.
      if (!entry.last || entry.last->date <= o.date) {
        entry.last = &o;
        entry.article = l.name;
      }
    }
  }
  json items = json::array();
  for (const auto& [cid, b] : bought) {
    auto c = d.customers.find(cid);
    // Orders can outlive their customer record; such buyers are left out.
    if (c == d.customers.end()) continue;
    items.push_back(json{{"customerId", cid},
                         {"name", c->second.firstname + " " + c->second.lastname},
                         {"email", c->second.email},
                         {"orders", b.orders},
                         {"quantity", b.quantity},
                         {"lastOrderId", b.last->id},
                         {"lastOrderReference", b.last->reference},
                         {"lastOrderDate", b.last->date},
                         {"productName", b.article},
                         {"defaultGroupId", c->second.default_group_id},
                         {"newsletter", c->second.newsletter}});
  }
  return json{{"items", items}};
}

// Whether a specific price passes the promos filters: the asked products
// (none: all) and the asked campaign (none: all).
bool price_listed(const SpecificPrice& s, const std::set<Id>* ids, const std::optional<std::string>& campaign) {
  // A null pointer means no filter, while an empty set is a filter that nothing passes. promos
  // relies on this difference.
  if (ids && !ids->contains(s.product_id)) return false;
  // With a campaign asked, a price that has none is refused.
  return !campaign || (s.campaign && *s.campaign == *campaign);
}

// Sends the matching prices along with all groups and countries, and sums the prices up by
// campaign label when no filter is given.
json promos(const ShopData& d, const Params& q) {
  json groups = json::array();
  for (const auto& [id, g] : d.groups) groups.push_back(named_ref(id, g.name));
  json countries = json::array();
  for (const auto& c : d.countries) countries.push_back(named_ref(c.id, c.name));
  json prices = json::array();
  json campaigns = json::array();
  auto ids_text = param(q, "ids");
  auto campaign = param(q, "campaign");
  std::set<Id> ids;
  // A list that can't be parsed leaves `ids` empty, but the filter stays on because ids_text is
  // set, so no price is returned rather than all of them.
  if (ids_text)
    for (Id id : parse_id_list(*ids_text).value_or(std::vector<Id>{})) ids.insert(id);
  struct Agg {
    std::uint64_t count = 0;
    std::string from, to;
    std::set<Id> groups, countries;
  };
  std::map<std::string, Agg> by_label;
  // by_label is sorted by text; this list keeps the labels in the order they are first met, which
  // is the order the campaigns are sent in.
  std::vector<std::string> order;
  for (const auto& [id, s] : d.specific_prices) {
    if (!price_listed(s, ids_text ? &ids : nullptr, campaign)) continue;
    prices.push_back(specific_price_json(s));
    if (!s.campaign) continue;
    auto [it, fresh] = by_label.try_emplace(*s.campaign);
    // The bounds have to start from a real price. A default Agg has empty ones, which would read
    // as open and never narrow.
    if (fresh) {
      order.push_back(*s.campaign);
      it->second.from = s.from;
      it->second.to = s.to;
    }
    Agg& a = it->second;
    a.count += 1;
    // The campaign's period is the widest of its prices, and an empty bound is open, so it wins
    // and stays: starts of May then March give March, a price without a start makes it empty, and
    // a later April leaves it empty. The end works the same way with the latest date.
    if (s.from.empty() || (!a.from.empty() && s.from < a.from)) a.from = s.from;
    if (s.to.empty() || (!a.to.empty() && s.to > a.to)) a.to = s.to;
    a.groups.insert(s.group_id);
    a.countries.insert(s.country_id);
  }
  // Left out of filtered answers, where the counts and periods would cover only the prices that
  // passed.
  if (!ids_text && !campaign) {
    for (const auto& label : order) {
      const Agg& a = by_label[label];
      campaigns.push_back(json{{"label", label},
                               {"count", a.count},
                               {"from", a.from},
                               {"to", a.to},
                               {"groupIds", json(std::vector<Id>(a.groups.begin(), a.groups.end()))},
                               {"countryIds", json(std::vector<Id>(a.countries.begin(), a.countries.end()))}});
    }
  }
  return json{{"campaigns", campaigns}, {"groups", groups}, {"countries", countries}, {"prices", prices}};
}

// Both ends include their day. Unlike in in_period, an empty bound is not open here: an empty `to`
// lets no dated document through.
json accounting(const ShopData& d, const std::string& from, const std::string& to) {
  auto in = [&](const std::string& date) {
    std::string day = date.substr(0, 10);
    return day >= from && day <= to;
  };
  json invoices = json::array();
  for (const auto& doc : d.accounting.invoices)
    if (in(doc.date)) invoices.push_back(document_json(doc));
  json slips = json::array();
  for (const auto& doc : d.accounting.slips)
    if (in(doc.date)) slips.push_back(document_json(doc));
  json payments = json::array();
  for (const auto& p : d.accounting.payments)
    if (in(p.date)) payments.push_back(payment_json(p));
  return json{
      {"shopCountry", d.accounting.shop_country}, {"invoices", invoices}, {"slips", slips}, {"payments", payments}};
}

// The Admin API wraps these answers in a member "data"; the product
// fields answer carries its own member "extra" on both entries.
bool wrapped_in_data(const std::string& resource) {
  // Compared with the full "tavo_" names, not with the Admin API paths. A resource that isn't
  // listed keeps a bare body on both entries.
  static const std::set<std::string> wrapped = {"tavo_order",      "tavo_accounting", "tavo_customer",
                                                "tavo_cart_rules", "tavo_customers",  "tavo_texts"};
  return wrapped.contains(resource);
}

// The read resources' bodies. Each returns the message of a 400 answer, or
// fills `body`; the dispatcher below stays a flat table of names.
using ReadError = std::optional<std::string>;

// nullopt covers both an absent parameter and one that can't be parsed. Where the parameter is
// optional, callers test q.get first so that only the second case becomes an error. An empty text
// gives an empty list, not an error.
std::optional<std::vector<Id>> ids_of(const Query& q, const std::string& name) {
  auto text = q.get(name);
  if (!text) return std::nullopt;
  return parse_id_list(*text);
}

// Three forms: ids with fields, ids alone, or a keyset page. Once `ids` is present the paging
// parameters aren't read at all, not even to refuse a wrong name.
ReadError products_body(const ShopData& d, const ShopConfig& cfg, const Query& q, const ListSize& list_size,
                        json& body) {
  if (q.get("ids")) {
    auto ids = ids_of(q, "ids");
    if (!ids) return "ids invalides";
    if (auto fields = q.get("fields")) body = product_fields(d, cfg, *ids, *fields);
    else body = products_by_ids(d, with_unasked_ids(d, *ids, list_size.more.value_or(0)));
    return std::nullopt;
  }
  Paging paging;
  if (auto err = read_paging(q, cfg, list_size, paging)) return err;
  // No row is refused, so hasMore is simply whether a product is left after the page.
  body = keyset_page(d.products, paging, [&](const Product& p, json& items) {
    items.push_back(product_row(d, p));
    return true;
  });
  return std::nullopt;
}

// Not paged: the whole tree goes out in one answer, in id order.
json categories_body(const ShopData& d) {
  json items = json::array();
  for (const auto& [id, c] : d.categories) items.push_back(category_row(c, d));
  return json{{"items", items}};
}

// The products' combinations and images go out as two flat lists, which is why each row is built
// with the product's id. Unknown products are skipped, and all attribute groups are sent whatever
// the products use.
ReadError combinations_body(const ShopData& d, const Query& q, json& body) {
  auto ids = ids_of(q, "products");
  if (!ids) return "paramètre products manquant ou invalide";
  json groups = json::array();
  for (const auto& g : d.attribute_groups) groups.push_back(attribute_group_json(g));
  json combos = json::array();
  json images = json::array();
  for (Id id : *ids) {
    auto it = d.products.find(id);
    if (it == d.products.end()) continue;
    for (const auto& c : it->second.combinations) combos.push_back(combination_json(c, id));
    for (const auto& img : it->second.images) images.push_back(image_json(img, id));
  }
  body = json{{"groups", groups}, {"combinations", combos}, {"images", images}};
  return std::nullopt;
}

ReadError texts_body(const ShopData& d, const Query& q, json& body) {
  // `category` wins over `ids`, and its answer has another shape: one category with its texts
  // keyed by language.
  if (auto cat = q.get("category")) {
    auto id = parse_u64(*cat);
    if (!id) return "category invalide";
    body = category_texts(d, *id);
    return std::nullopt;
  }
  auto ids = ids_of(q, "ids");
  if (!ids) return "paramètre ids manquant ou invalide";
  json languages = json::array();
  for (const auto& l : d.languages) languages.push_back(language_json(l));
  json items = json::array();
  for (Id id : *ids) {
    auto it = d.products.find(id);
    if (it == d.products.end()) continue;
    // One row per product and language, so 2 products in a shop with 3 languages give 6 rows.
    for (const auto& l : d.languages) items.push_back(product_texts(d, it->second, l.id));
  }
  body = json{{"languages", languages}, {"items", items}};
  return std::nullopt;
}

json manufacturers_body(const ShopData& d) {
  json items = json::array();
  for (const auto& [id, name] : d.manufacturers) items.push_back(named_ref(id, name));
  return json{{"items", items}};
}

ReadError changes_body(const ShopData& d, const ShopConfig& cfg, const Query& q, const ListSize& list_size,
                       json& body) {
  // A missing cursor becomes an empty text, which parse_u64 refuses, so the parameter is required;
  // a reader starting from nothing has to send 0.
  auto cursor = parse_u64(q.get("cursor").value_or(""));
  if (!cursor) return "cursor invalide";
  // Softer than read_paging: a limit that can't be parsed falls back to 1000 instead of giving a
  // 400. The caps then apply in turn, so no limit with max_page=250 and fewer=20 gives 20. `more`
  // isn't used for changes.
  std::size_t limit = parse_u64(q.get("limit").value_or("0")).value_or(0);
  if (limit == 0) limit = 1000;
  limit = std::min<std::size_t>(limit, cfg.max_page);
  if (list_size.fewer) limit = std::min<std::size_t>(limit, *list_size.fewer);
  body = changes_page(d, *cursor, limit);
  return std::nullopt;
}

ReadError orders_body(const ShopData& d, const ShopConfig& cfg, const Query& q, const ListSize& list_size, json& body) {
  if (q.get("ids")) {
    auto ids = ids_of(q, "ids");
    if (!ids) return "ids invalides";
    json items = json::array();
    for (Id id : *ids) {
      // Unknown ids are dropped without a missing list; the reader has to compare the ids it asked
      // for with the rows.
      auto it = d.orders.find(id);
      if (it != d.orders.end()) items.push_back(order_row(d, it->second));
    }
    body = order_states_and_carriers(d, json{{"items", items}, {"nextAfterId", nullptr}, {"hasMore", false}});
    return std::nullopt;
  }
  Paging paging;
  if (auto err = read_paging(q, cfg, list_size, paging)) return err;
  // A missing or unreadable value gives 0, which turns the filter off.
  auto days = static_cast<std::uint32_t>(parse_u64(q.get("days").value_or("0")).value_or(0));
  // The date is tested before the push: keyset_page doesn't take back what a refused row has
  // added. Since it also probes for hasMore with this function, old orders at the end of the map
  // don't announce another page.
  body = order_states_and_carriers(d, keyset_page(d.orders, paging, [&](const Order& o, json& items) {
                                     if (!within_days(o.date, days)) return false;
                                     items.push_back(order_row(d, o));
                                     return true;
                                   }));
  return std::nullopt;
}

// The lines of all asked orders form one flat list, in the order of the ids. Unknown orders add
// nothing.
ReadError order_lines_body(const ShopData& d, const Query& q, json& body) {
  auto ids = ids_of(q, "ids");
  if (!ids) return "paramètre ids manquant ou invalide";
  json items = json::array();
  for (Id id : *ids) {
    auto it = d.orders.find(id);
    if (it == d.orders.end()) continue;
    for (const auto& l : it->second.lines) items.push_back(order_line_json(d, it->second, l));
  }
  body = json{{"items", items}};
  return std::nullopt;
}

ReadError accounting_body(const ShopData& d, const Query& q, json& body) {
  auto from = q.get("from");
  auto to = q.get("to");
  // Checks only that both bounds are there. Their form isn't checked, and accounting compares them
  // as plain text.
  if (!from || !to) return "période manquante";
  body = accounting(d, *from, *to);
  return std::nullopt;
}

ReadError customers_body(const ShopData& d, const ShopConfig& cfg, const Query& q, const ListSize& list_size,
                         json& body) {
  // The tests run in a fixed order and the first parameter found decides: groups, product, ids,
  // then paging. For the first two its presence is enough, whatever the value.
  if (q.get("groups")) {
    json groups = json::array();
    for (const auto& [id, g] : d.groups) groups.push_back(group_row(g));
    body = json{{"groups", groups}};
    return std::nullopt;
  }
  if (q.get("product")) {
    body = customers_by_product(d, q.params);
    return std::nullopt;
  }
  if (q.get("ids")) {
    auto ids = ids_of(q, "ids");
    if (!ids) return "ids invalides";
    json items = json::array();
    for (Id id : *ids) {
      auto it = d.customers.find(id);
      if (it != d.customers.end()) items.push_back(customer_row(it->second));
    }
    body = json{{"items", items}, {"nextAfterId", nullptr}, {"hasMore", false}, {"groups", group_refs(d)}};
    return std::nullopt;
  }
  Paging paging;
  if (auto err = read_paging(q, cfg, list_size, paging)) return err;
  body = keyset_page(d.customers, paging, [&](const Customer& c, json& items) {
    items.push_back(customer_row(c));
    return true;
  });
  // Added after the page is built, to match the member that the answer by ids carries.
  body["groups"] = group_refs(d);
  return std::nullopt;
}

// A missing or unreadable id becomes 0 instead of an error. cart_rules takes that as a request for
// the list; the detail resources look 0 up like any other id.
Id id_param(const Query& q) { return parse_u64(q.get("id").value_or("0")).value_or(0); }

}  // namespace

json meta_json(const ShopData& d, const ShopConfig& cfg) {
  std::uint64_t combinations = 0;
  // Combinations live inside their products, so their count is a sum and not the size of a map.
  for (const auto& [id, p] : d.products) combinations += p.combinations.size();
  json counts{{"product", static_cast<std::uint64_t>(d.products.size())},
              {"category", static_cast<std::uint64_t>(d.categories.size())},
              {"combination", combinations},
              {"order", static_cast<std::uint64_t>(d.orders.size())},
              {"customer", static_cast<std::uint64_t>(d.customers.size())}};
  // changeCursor is the current head of the change log, the value tavo_changes takes as `cursor`
  // to return only what is written later.
  return json{{"moduleVersion", cfg.module_version},
              {"apiVersion", cfg.api_version},
              {"psVersion", cfg.ps_version},
              {"phpVersion", cfg.php_version},
              {"shopIds", json::array({1})},
              {"capabilities", cfg.capabilities},
              {"counts", counts},
              {"changeCursor", d.change_head},
              {"thumbnailType", cfg.thumbnail_type}};
}

// Expects the full "tavo_" name; resource_from_admin_path gives it for an Admin API path. A new
// resource needs a branch here, its name in is_module_resource and resource_from_admin_path, and
// an entry in wrapped_in_data if the Admin API wraps it.
ModuleAnswer module_read(ShopContext& ctx, const ShopConfig& cfg, const std::string& resource, const Params& query,
                         Dialect dialect, const ListSize& list_size) {
  const Query q{query, dialect};
  // The whole body is built inside the callback, as values that hold no reference to the shop data
  // once it returns. The return type has to be spelled out because a braced return can't be
  // deduced.
  return ctx.store.with([&](ShopData& d) -> ModuleAnswer {
    json body;
    ReadError err;
    // The builders without an error case leave `err` empty and go straight on to the 200 answer.
    if (resource == "tavo_meta") body = meta_json(d, cfg);
    else if (resource == "tavo_products") err = products_body(d, cfg, q, list_size, body);
    else if (resource == "tavo_categories") body = categories_body(d);
    else if (resource == "tavo_combinations") err = combinations_body(d, q, body);
    else if (resource == "tavo_texts") err = texts_body(d, q, body);
    else if (resource == "tavo_manufacturers") body = manufacturers_body(d);
    else if (resource == "tavo_changes") err = changes_body(d, cfg, q, list_size, body);
    else if (resource == "tavo_orders") err = orders_body(d, cfg, q, list_size, body);
    else if (resource == "tavo_order_lines") err = order_lines_body(d, q, body);
    else if (resource == "tavo_order_pdf") body = order_pdf(d, query);
    else if (resource == "tavo_order") body = order_detail(d, id_param(q));
    else if (resource == "tavo_accounting") err = accounting_body(d, q, body);
    else if (resource == "tavo_customer") body = customer_detail(d, id_param(q));
    else if (resource == "tavo_cart_rules") body = cart_rules(d, id_param(q));
    else if (resource == "tavo_customers") err = customers_body(d, cfg, q, list_size, body);
    else if (resource == "tavo_promos") body = promos(d, query);
    else return error_answer(dialect, 404, "ressource inconnue : " + resource);
    // Must come before the wrapping, so that an error keeps its message at the top level. The
    // "error" bodies of the detail resources aren't errors here and are wrapped like the rest.
    if (err) return error_answer(dialect, 400, *err);
    if (dialect == Dialect::AdminApi && wrapped_in_data(resource)) body = json{{"data", std::move(body)}};
    return {200, std::move(body)};
  });
}

// The path must match exactly, with no slash before or after; anything else gives nullopt. Dashes
// in the path become underscores in the resource name.
std::optional<std::string> resource_from_admin_path(const std::string& path) {
  static const std::map<std::string, std::string> names = {{"meta", "tavo_meta"},
                                                           {"products", "tavo_products"},
                                                           {"categories", "tavo_categories"},
                                                           {"combinations", "tavo_combinations"},
                                                           {"texts", "tavo_texts"},
                                                           {"manufacturers", "tavo_manufacturers"},
                                                           {"changes", "tavo_changes"},
                                                           {"orders", "tavo_orders"},
                                                           {"order-lines", "tavo_order_lines"},
                                                           {"order-pdf", "tavo_order_pdf"},
                                                           {"order", "tavo_order"},
                                                           {"accounting", "tavo_accounting"},
                                                           {"customer", "tavo_customer"},
                                                           {"cart-rules", "tavo_cart_rules"},
                                                           {"customers", "tavo_customers"},
                                                           {"promos", "tavo_promos"},
                                                           {"bulk", "tavo_bulk"}};
  auto it = names.find(path);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// Holds the same names as the values of resource_from_admin_path, so the two lists have to change
// together.
bool is_module_resource(const std::string& name) {
  static const std::set<std::string> names = {
      "tavo_meta",     "tavo_products",   "tavo_categories",  "tavo_combinations", "tavo_texts", "tavo_manufacturers",
      "tavo_changes",  "tavo_orders",     "tavo_order_lines", "tavo_order_pdf",    "tavo_order", "tavo_accounting",
      "tavo_customer", "tavo_cart_rules", "tavo_customers",   "tavo_promos",       "tavo_bulk"};
  return names.contains(name);
}

// Accepts digits only, over the whole text. from_chars takes no leading space or plus sign, and no
// minus for an unsigned type; a value too large for 64 bits comes back as an error code. The `ptr`
// test refuses leftovers such as "12x".
std::optional<std::uint64_t> parse_u64(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// One bad piece refuses the whole list, while empty pieces are skipped: "3,,5," gives 3 and 5, and
// "3,x" gives nullopt. An empty text is a valid empty list. Order and duplicates are kept, so
// callers that need unique ids must filter them.
std::optional<std::vector<Id>> parse_id_list(const std::string& text) {
  std::vector<Id> ids;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) {
      auto v = parse_u64(piece);
      if (!v) return std::nullopt;
      ids.push_back(*v);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

}  // namespace tavo_fakeshop
