/*
 * Builds the data a fake shop starts with. seed_data picks the variant from a text: the
 * hand-written demo, the bare reference lists, or a generated shop of a given size. All variants
 * start from reference_lists, and later steps refer to its ids for languages, categories, groups,
 * states and carriers. Products must exist before orders, and orders before invoices, since each
 * step reads what the previous one stored. Apart from order dates, which follow the current day,
 * the content is fixed and repeated runs give the same data.
 */
#include "tavo_fakeshop/seed.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace tavo_fakeshop {
namespace {

// The name is copied into the meta title before it is moved away; swapping these lines would leave
// the title with a moved-from string. The 160 limit on the meta description counts bytes, and
// accented letters take two of them in UTF-8.
ProductText text(std::string name, std::string short_desc, std::string link) {
  ProductText t;
  t.meta_title = name;
  t.name = std::move(name);
  t.description_short = std::move(short_desc);
  t.meta_description = t.description_short.substr(0, 160);
  t.link_rewrite = std::move(link);
  return t;
}

// Text keys 1 and 2 are the language ids that reference_lists gives to French and English. The
// depth is not derived from the parent, so the caller has to pass the parent's depth plus one.
Category category(Id id, Id parent, std::uint32_t depth, std::uint32_t position, std::string fr, std::string en,
                  bool active = true, bool root = false) {
  Category c;
  c.id = id;
  c.parent_id = parent;
  c.depth = depth;
  c.position = position;
  c.active = active;
  c.is_root = root;
  c.texts[1] = CategoryText{fr, "<p>Rayon " + fr + "</p>", fr, "", ""};
  c.texts[2] = CategoryText{en, "", en, "", ""};
  return c;
}

// Ids in these lists are referred to by number throughout the seed, so renumbering one means
// following it into products, customers and orders. The braced rows fill struct members by
// position; two swapped booleans would still compile.
void reference_lists(ShopData& d) {
  d.languages = {{1, "fr", "Français (French)"}, {2, "en", "English (English)"}};
  d.categories[1] = category(1, 0, 0, 0, "Racine", "Root", true, true);
  d.categories[2] = category(2, 1, 1, 0, "Accueil", "Home", true, true);
  d.categories[3] = category(3, 2, 2, 0, "Maison", "House");
  d.categories[4] = category(4, 3, 3, 0, "Cuisine", "Kitchen");
  d.categories[5] = category(5, 2, 2, 1, "Jardin", "Garden");
  // The same name under another parent: only a path tells them apart.
  d.categories[6] = category(6, 5, 3, 0, "Cuisine", "Outdoor kitchen");
  // Category 9 further down is the inactive one; the generated products do not use it.
  d.categories[7] = category(7, 2, 2, 2, "Vêtements", "Clothes");
  d.categories[8] = category(8, 7, 3, 0, "T-shirts & Polos", "T-shirts & polos");
  d.categories[9] = category(9, 2, 2, 3, "Soldes d'été", "Summer sale", false);
  d.categories[3].has_image = true;
  d.manufacturers = {{1, "Dupont & Fils"}, {2, "L'Atelier Éco"}, {3, "Maison \"Belle Époque\""}};
  d.tax_rules_groups = {{1, "FR Taux standard (20%)", "20.000"},
                        {2, "FR Taux réduit (5.5%)", "5.500"},
                        {3, "FR Taux intermédiaire (10%)", "10.000"}};
  d.attribute_groups = {
      {1, "Taille", false, {{1, "S", ""}, {2, "M", ""}, {3, "L", ""}, {4, "XL", ""}}},
      {2,
       "Couleur",
       true,
       {{10, "Rouge", "#E84C3D"}, {11, "Bleu", "#5D9CEC"}, {12, "Noir", "#434A54"}, {13, "Blanc", ""}}},
  };
  // Ids have gaps (no 9 or 11), so a state must be looked up by id and not by its position in the
  // list.
  d.order_states = {
      {1, "En attente du paiement par chèque", "#4169E1", false, false, false, true, false},
      {2, "Paiement accepté", "#32CD32", true, false, false, true, false},
      {3, "En cours de préparation", "#FF8C00", true, false, false, true, false},
      {4, "Expédié", "#8A2BE2", true, true, false, true, false},
      {5, "Livré", "#108510", true, true, true, true, true},
      {6, "Annulé", "#DC143C", false, false, false, true, true},
      {7, "Remboursé", "#ec2e15", true, false, false, true, true},
      {8, "Erreur de paiement", "#8f0621", false, false, false, true, false},
      {10, "En attente de virement bancaire", "", false, false, false, true, false},
      {12, "Paiement à distance accepté", "#32CD32", true, false, false, false, false},
  };
  d.carriers = {{1, "Retrait en magasin"}, {2, "Colissimo"}, {3, "Chronopost"}, {4, "Mondial Relay"}};
  d.countries = {{8, "France"}, {3, "Belgique"}, {19, "Suisse"}, {1, "Allemagne"}, {17, "Royaume-Uni"}};
  d.groups[1] = {1, "Visiteur", "0.00", true, true, true};
  d.groups[2] = {2, "Invité", "0.00", true, true, true};
  d.groups[3] = {3, "Client", "0.00", true, true, true};
  d.groups[4] = {4, "Professionnels", "10.00", false, true, false};
  d.groups[5] = {5, "VIP « Or »", "5.00", true, true, false};
  d.accounting.shop_country = "FR";
}

}  // namespace

// All values are texts, including the booleans and numbers. "location" is present though empty, so
// order_line_json reads it from here for seeded products and does not reach Product::location.
// "taxRulesGroup" mirrors tax_rules_group_id; the demo products that leave group 1 set both.
std::map<std::string, std::string> default_extra_fields() {
  return {{"upc", ""},
          {"isbn", ""},
          {"mpn", ""},
          {"supplierReference", ""},
          {"location", ""},
          {"width", "0.000000"},
          {"height", "0.000000"},
          {"depth", "0.000000"},
          {"minimalQuantity", "1"},
          {"lowStockThreshold", ""},
          {"lowStockAlert", "false"},
          {"outOfStock", "2"},
          {"visibility", "both"},
          {"availableForOrder", "true"},
          {"showPrice", "true"},
          {"onlineOnly", "false"},
          {"condition", "new"},
          {"onSale", "false"},
          {"availableDate", "0000-00-00"},
          {"taxRulesGroup", "1"},
          {"ecotax", "0.000000"}};
}

namespace {

// Gives a demo product everything a plain item needs, so that callers only override what makes
// theirs special. Defaults are tax group 1, a weight of 0.25, the home category next to its own,
// and the full set of extra fields.
Product product(Id id, std::string reference, std::string name, Id category_id, std::string price,
                std::string wholesale, std::int64_t quantity) {
  Product p;
  p.id = id;
  p.reference = std::move(reference);
  std::string link = "produit-" + std::to_string(id);
  // The name is copied, not moved, because the English text on the next line still needs it.
  p.texts[1] = text(name, "<p>" + name + " : une valeur sûre.</p>", link);
  p.texts[2] = text(name + " (EN)", "<p>" + name + "</p>", link);
  p.category_id = category_id;
  p.category_ids = {2, category_id};
  p.price = std::move(price);
  p.wholesale_price = std::move(wholesale);
  p.tax_rules_group_id = 1;
  p.quantity = quantity;
  p.weight = "0.250000";
  p.date_upd = "2025-06-01 09:30:00";
  p.extra = default_extra_fields();
  return p;
}

// The first image added becomes the cover, and positions start at 1. Both are read from the list
// before the push, so the push has to come after them.
void add_image(ShopData& d, Product& p, Id image_id) {
  Image img;
  img.id = image_id;
  img.position = static_cast<std::uint32_t>(p.images.size() + 1);
  img.cover = p.images.empty();
  p.images.push_back(img);
  // Keeps the next free id above every id handed in here: after image 42 it is 43. A lower id does
  // not pull it back.
  if (image_id >= d.next_image_id) d.next_image_id = image_id + 1;
}

// Each product covers a case of its own: combinations, an extra parent category, no tax, negative
// stock, very long or marked-up text, an inactive item, an empty reference. The gaps between ids
// are part of the data.
void demo_products(ShopData& d) {
  auto put = [&](Product p) { d.products[p.id] = std::move(p); };

  Product tshirt = product(1, "TS-ETE-01", "T-shirt « Été » coton bio", 8, "19.900000", "6.500000", 42);
  tshirt.manufacturer_id = 2;
  tshirt.ean13 = "3760123450012";
  add_image(d, tshirt, 1);
  add_image(d, tshirt, 2);
  Id combo = 1;
  // Three sizes by two colours give combinations 1 to 6, numbered size first, so combination 1 is
  // S in red and is the default. The ids used here are the attribute values of reference_lists.
  for (Id size : {1, 2, 3}) {
    for (Id colour : {10, 11}) {
      Combination c;
      c.id = combo++;
      c.reference = "TS-ETE-01-" + std::to_string(size) + "-" + std::to_string(colour);
      c.price_impact = size == 3 ? "2.000000" : "0.000000";
      // The cast to a signed type comes before the subtraction, so a small size in blue yields 3 -
      // 5 = -2, a negative stock, while a large one in red yields 9.
      c.quantity = static_cast<std::int64_t>(size * 3) - (colour == 11 ? 5 : 0);
      c.is_default = c.id == 1;
      c.attribute_ids = {size, colour};
      c.image_ids = colour == 10 ? std::vector<Id>{1} : std::vector<Id>{2};
      tshirt.combinations.push_back(c);
    }
  }
  // combo has already moved past the last id used, so the next combination gets 7.
  d.next_combination_id = combo;
  put(tshirt);

  Product mug = product(2, "MUG-001", "Mug \"L'Original\" 33 cl", 4, "9.900000", "2.100000", 120);
  mug.category_ids = {2, 3, 4};
  mug.manufacturer_id = 1;
  mug.extra["location"] = "A-01-03";
  add_image(d, mug, 3);
  put(mug);

  Product plancha = product(3, "PLA-60", "Plancha inox 60 cm", 6, "249.000000", "120.000000", 7);
  plancha.manufacturer_id = 1;
  plancha.weight = "12.500000";
  add_image(d, plancha, 4);
  put(plancha);

  Product gift = product(5, "CADEAU", "Carte cadeau", 2, "0.000000", "0.000000", 0);
  // Group 0 stands for no tax rule: tax_rate_of_group answers "0" for it, and the order line for
  // this product is priced without tax.
  gift.tax_rules_group_id = 0;
  gift.extra["taxRulesGroup"] = "0";
  put(gift);

  Product apron = product(8, "TAB-CUI", "Tablier de cuisine Dupont & Fils", 4, "24.500000", "8.000000", -3);
  apron.manufacturer_id = 1;
  put(apron);

  std::string long_text;
  // Forty repetitions make a description of several thousand bytes.
  for (int i = 0; i < 40; ++i)
    long_text += "Ce plaid en laine mérinos, tissé à la main dans les Vosges, apporte chaleur & douceur. ";
  Product plaid = product(13, "PLAID-MERINOS-XL",
                          "Plaid en laine mérinos tissé main dans les Vosges, grand format 180 × 220 cm, "
                          "coloris « gris perle » — édition limitée",
                          3, "189.000000", "75.000000", 4);
  // Replaces only the short description. The meta description was already derived by text() from
  // the default sentence and stays short.
  plaid.texts[1].description_short = "<p>" + long_text + "</p>";
  put(plaid);

  Product old = product(21, "OLD-21", "Ancien modèle (ne plus vendre)", 3, "5.000000", "1.000000", 0);
  old.active = false;
  put(old);

  Product bare = product(34, "", "Produit sans référence", 2, "12.000000", "0.000000", 1);
  bare.extra["condition"] = "used";
  put(bare);

  Product cushion = product(42, "COUS-4040", "Coussin déco 40×40", 3, "29.900000", "9.000000", 15);
  cushion.manufacturer_id = 3;
  add_image(d, cushion, 42);
  put(cushion);

  Product html = product(55, "BOUG-HTML", "Bougie <b>parfumée</b> « Figue & Cèdre »", 3, "14.990000", "4.200000", 60);
  html.texts[1].description_short = "<p>Notes de <b>figue</b> &amp; de cèdre &lt;3</p>";
  put(html);

  Product book = product(89, "LIV-CUI", "Livre « Cuisine d'été »", 4, "22.000000", "11.000000", 9);
  book.tax_rules_group_id = 2;
  book.extra["taxRulesGroup"] = "2";
  book.extra["isbn"] = "978-2-07-036822-8";
  put(book);

  Product oil = product(144, "HUILE-OLIVE-50", "Huile d'olive vierge extra 50 cl", 4, "8.450000", "4.100000", 200);
  oil.tax_rules_group_id = 2;
  oil.extra["taxRulesGroup"] = "2";
  put(oil);
}

// Percent rates as texts, for the groups the demo products carry: 0, 1 and 2. demo_sales parses
// the text back into a number and also stores it on the order line.
std::string tax_rate_of_group(Id group) {
  if (group == 2) return "5.5";
  if (group == 0) return "0";
  return "20";
}

// The calendar day is taken in UTC, a fixed 86400 seconds per day back from now, and the given
// time of day is simply appended. With 0 days the result can therefore lie later than the present
// moment.
std::string days_ago(int days, const char* time) {
  std::time_t t = std::time(nullptr) - (static_cast<std::time_t>(days) * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf) + " " + time;
}

Customer customer(Id id, std::string first, std::string last, std::string email, std::string company, Id group) {
  Customer c;
  c.id = id;
  c.firstname = std::move(first);
  c.lastname = std::move(last);
  c.email = std::move(email);
  c.company = std::move(company);
  c.default_group_id = group;
  c.group_ids = {group};
  // Everyone belongs to group 3, placed first: a customer of group 4 gets {3, 4}, one of group 3
  // just {3}.
  if (group != 3) c.group_ids.insert(c.group_ids.begin(), 3);
  // 1 + id % 9 stays between 1 and 9, so the single digit after the "0" always forms a valid day:
  // customer 1 gets the 2nd, customer 9 the 1st.
  c.since = "2024-03-0" + std::to_string(1 + (id % 9)) + " 10:00:00";
  return c;
}

// Needs demo_products to have run. Products and customers are fetched with operator[], which would
// silently insert an empty record for an unknown id, and an empty price cannot be parsed by
// std::stod.
void demo_sales(ShopData& d) {
  d.customers[1] = customer(1, "Jean", "Dupont", "jean.dupont@example.fr", "Dupont & Fils", 4);
  d.customers[2] = customer(2, "Éloïse", "D'Arcy", "eloise.darcy@example.fr", "", 3);
  d.customers[2].newsletter = true;
  d.customers[3] = customer(3, "François", "Müller", "f.muller@example.ch", "Müller \"Gastro\" SA", 5);
  d.customers[4] = customer(4, "Zoë", "Lefèvre", "zoe.lefevre@example.fr", "", 2);
  d.customers[4].guest = true;
  d.customers[5] = customer(5, "Ludovic", "O'Neil", "ludo.oneil@example.be", "", 3);
  d.customers[5].active = false;

  // Compact description of one order; the loop below derives names, prices, totals and history
  // from it. The lines are pairs of product id and quantity, and lock is the workstation holding
  // the order, if any.
  struct Spec {
    Id id, customer, state, carrier;
    std::string date, payment, tracking, country, iso;
    std::vector<std::pair<Id, std::int64_t>> lines;
    bool invoice, delivery;
    std::optional<std::string> lock;
  };
  // Order dates follow today's date, so that the recent-orders views of the
  // demo are never empty; the accounting period below stays fixed.
  std::vector<Spec> specs = {
      {1,
       1,
       5,
       2,
       days_ago(40, "10:12:00"),
       "Carte bancaire",
       "6A12345678901",
       "France",
       "FR",
       {{1, 2}, {2, 1}},
       true,
       true,
       {}},
      {2, 2, 4, 3, days_ago(33, "16:40:00"), "PayPal", "", "France", "FR", {{3, 1}}, true, true, {}},
      {3,
       3,
       2,
       2,
       days_ago(25, "08:05:00"),
       "Virement bancaire",
       "",
       "Suisse",
       "CH",
       {{8, 3}, {42, 2}},
       true,
       false,
       "Poste 2"},
      {4, 4, 1, 1, days_ago(5, "19:55:00"), "Chèque", "", "France", "FR", {{5, 1}}, false, false, {}},
      {5,
       1,
       3,
       4,
       days_ago(2, "11:30:00"),
       "Carte bancaire",
       "",
       "Belgique",
       "BE",
       {{55, 4}, {144, 6}},
       true,
       false,
       {}},
      {6,
       2,
       7,
       2,
       days_ago(30, "14:00:00"),
       "Carte bancaire",
       "6A99999999999",
       "France",
       "FR",
       {{89, 1}},
       true,
       true,
       {}},
  };
  for (const auto& s : specs) {
    Order o;
    o.id = s.id;
    char ref[16];
    // The order id selects the last letter: order 1 ends in B, order 6 in G. Ids above 25 would
    // run past Z.
    std::snprintf(ref, sizeof ref, "XKBKNABJ%c", static_cast<char>('A' + s.id));
    o.reference = ref;
    o.customer_id = s.customer;
    o.date = s.date;
    o.state_id = s.state;
    o.payment = s.payment;
    o.carrier_id = s.carrier;
    const Customer& c = d.customers[s.customer];
    o.firstname = c.firstname;
    o.lastname = c.lastname;
    o.email = c.email;
    o.country = s.country;
    o.country_iso = s.iso;
    o.tracking = s.tracking;
    o.has_invoice = s.invoice;
    o.has_delivery = s.delivery;
    o.locked_by = s.lock;
    o.total_shipping = s.carrier == 1 ? "0.00" : "6.90";
    // Same shipping fee as the text above, in cents; the two must change together. Carrier 1 is
    // pickup in the shop and costs nothing.
    long cents = s.carrier == 1 ? 0 : 690;
    for (auto [pid, qty] : s.lines) {
      const Product& p = d.products[pid];
      OrderLine line;
      line.product_id = pid;
      // Products with combinations are ordered in their first one; 0 means the product has none.
      line.attribute_id = p.combinations.empty() ? 0 : p.combinations.front().id;
      line.name = d.product_name(p);
      line.reference = p.reference;
      line.ean13 = p.ean13;
      line.quantity = qty;
      line.tax_rate = tax_rate_of_group(p.tax_rules_group_id);
      // Unit price tax included, rounded to the cent.
      double ht = std::stod(p.price);
      double rate = std::stod(line.tax_rate);
      // price * (100 + rate) gives cents directly: 19.90 at 20 % is 19.9 * 120 = 2388, so "23.88".
      // Rounding happens per unit, before multiplying by the quantity. Order 1 then totals 2 *
      // 2388 + 1188 + 690 = 6654, written "66.54".
      long unit = std::lround(ht * (100 + rate));  // cents
      char buf[32];
      std::snprintf(buf, sizeof buf, "%ld.%02ld", unit / 100, unit % 100);
      line.unit_price = buf;
      cents += unit * qty;
      o.lines.push_back(line);
    }
    char total[32];
    std::snprintf(total, sizeof total, "%ld.%02ld", cents / 100, cents % 100);
    o.total_paid = total;
    // Every order starts in state 1. An order that has moved on gets a second entry with the same
    // date, while order 4, still in state 1, keeps a single one.
    o.history.push_back({1, s.date, true});
    if (s.state != 1) o.history.push_back({s.state, s.date, true});
    Customer& cu = d.customers[s.customer];
    cu.orders += 1;
    // Comparing the texts is enough because year, month, day and time are zero-padded and run from
    // largest to smallest unit.
    cu.last_order = std::max(cu.last_order, s.date);
    d.orders[o.id] = std::move(o);
  }
  // Fixed amounts, not sums of the order totals above: changing an order line does not change
  // them.
  d.customers[1].spent = "512.30";
  d.customers[2].spent = "291.70";
  d.customers[3].spent = "110.70";
  d.customers[4].spent = "0.00";

  // The client key is derived from the id ("sp1", "sp2" and so on). As it is set on all of these
  // prices, specific_price_json also sends their "spec" text.
  auto sp = [&](Id id, Id product, std::string reduction, std::string type, std::string from, std::string to,
                std::optional<std::string> campaign, Id group = 0) {
    SpecificPrice s;
    s.id = id;
    s.product_id = product;
    s.reduction = std::move(reduction);
    s.reduction_type = std::move(type);
    s.from = std::move(from);
    s.to = std::move(to);
    s.campaign = std::move(campaign);
    s.group_id = group;
    s.client_key = "sp" + std::to_string(id);
    d.specific_prices[id] = std::move(s);
  };
  sp(1, 1, "0.200000", "percentage", "2025-07-01 00:00:00", "2025-07-31 23:59:59", "Soldes été");
  sp(2, 42, "0.200000", "percentage", "2025-07-01 00:00:00", "2025-07-31 23:59:59", "Soldes été");
  // The price without a period: both dates are empty, it belongs to no campaign, and it is limited
  // to customer group 4.
  sp(3, 2, "1.000000", "amount", "", "", std::nullopt, 4);
  sp(4, 13, "0.150000", "percentage", "2025-11-28 00:00:00", "2025-12-01 23:59:59", "Black Friday & Co");

  auto rule = [&](Id id, std::string code, std::string name, std::string from, std::string to, std::string percent,
                  std::vector<Id> orders, std::vector<RuleCart> carts) {
    CartRule r;
    r.id = id;
    r.code = std::move(code);
    r.name = std::move(name);
    r.from = std::move(from);
    r.to = std::move(to);
    r.reduction_percent = std::move(percent);
    r.order_ids = std::move(orders);
    r.carts = std::move(carts);
    d.cart_rules[id] = std::move(r);
  };
  rule(1, "BIENVENUE10", "Bienvenue -10 %", "2024-01-01 00:00:00", "2030-12-31 23:59:59", "10.00", {}, {});
  // Left in a visitor's cart, never ordered.
  rule(2, "NOEL2024", "Noël « 2024 »", "2024-12-01 00:00:00", "2024-12-26 00:00:00", "15.00", {},
       {{11, 0, "2024-12-20 18:42:00", 2, std::nullopt}});
  // Reads the date of order 6, so the order loop has to come first.
  rule(3, "ETE2025", "Été & soleil", "2025-06-01 00:00:00", "2025-08-31 23:59:59", "5.00", {6},
       {{12, 2, d.orders[6].date, 1, Id{6}}});
  d.cart_rules[3].discount_total = "1.80";
  d.cart_rules[3].quantity = 97;
  // Ends on the all-zero date, which together with the empty order and cart lists makes it the
  // code that was never used and has no end.
  rule(4, "VIDE", "Code sans fin", "2024-01-01 00:00:00", "0000-00-00 00:00:00", "0.00", {}, {});
}

// Copies customer and order details out of the order, so the document does not change if the order
// does later. It creates one tax line at 20 %; callers with another rate replace the lines
// afterwards.
AccountingDocument invoice(Id id, std::string number, std::optional<Id> seq, std::string date, const Order& o,
                           std::string base, std::string tax, std::string total) {
  AccountingDocument doc;
  doc.id = id;
  doc.number = std::move(number);
  doc.sequence = seq;
  doc.date = std::move(date);
  doc.order_id = o.id;
  doc.order_reference = o.reference;
  doc.customer_id = o.customer_id;
  doc.customer_name = o.firstname + " " + o.lastname;
  doc.country = o.country_iso;
  doc.payment = o.payment;
  // base is copied here and moved into the tax line below; the order of these two statements
  // matters.
  doc.total_tax_excl = base;
  doc.total_tax_incl = std::move(total);
  doc.lines = {{"20.000", std::move(base), std::move(tax)}};
  return doc;
}

// Refers to orders 1, 2, 3 and 6, so demo_sales must run before it. The corrections further down
// address invoices by position and depend on the order of these pushes.
void demo_accounting(ShopData& d) {
  auto& a = d.accounting;
  // One invoice number (FA000103) is missing from the sequence on purpose.
  a.invoices.push_back(invoice(1, "FA000101", 101, "2025-01-05 10:15:00", d.orders[1], "50.00", "10.00", "60.00"));
  a.invoices.push_back(invoice(2, "FA000102", 102, "2025-01-12 16:45:00", d.orders[2], "207.50", "41.50", "249.00"));
  a.invoices.push_back(invoice(3, "FA000104", 104, "2025-01-20 08:10:00", d.orders[3], "100.00", "20.00", "120.00"));
  // Dated before FA000104 although its number is higher, so sorting by date and sorting by number
  // give different results.
  a.invoices.push_back(invoice(4, "FA000105", 105, "2025-01-15 14:05:00", d.orders[6], "20.85", "1.15", "22.00"));
  // This order holds the book taxed at 5.5 %: 20.85 * 0.055 rounds to 1.15, which adds up to
  // 22.00.
  a.invoices[3].lines = {{"5.500", "20.85", "1.15"}};
  a.invoices[2].vat_number = "CHE-123.456.789 TVA";
  a.invoices[0].shipping_tax_excl = "5.75";
  a.invoices[0].shipping_tax_incl = "6.90";
  // The totals have to include the shipping just set: 60.00 + 6.90 = 66.90, and 50.00 + 5.75 =
  // 55.75 before tax. The payment of order 1 below carries the same 66.90.
  a.invoices[0].total_tax_incl = "66.90";
  a.invoices[0].total_tax_excl = "55.75";
  // A discount of zero is still a stored value, so document_json sends the key for this invoice
  // and leaves it out for the others.
  a.invoices[1].discount_tax_excl = "0.00";
  a.invoices[1].discount_tax_incl = "0.00";
  // Slips are numbered apart from invoices, hence id 1 again. It has no sequence, which is sent as
  // null.
  AccountingDocument slip =
      invoice(1, "AV000001", std::nullopt, "2025-01-25 09:00:00", d.orders[6], "20.85", "1.15", "22.00");
  slip.lines = {{"5.500", "20.85", "1.15"}};
  a.slips.push_back(slip);
  a.payments = {
      {"2025-01-05 10:13:00", "66.90", "Carte bancaire", d.orders[1].reference, "ch_3Q8x", 1, "Jean Dupont"},
      {"2025-01-12 16:41:00", "249.00", "PayPal", d.orders[2].reference, "PAY-7XY", 2, "Éloïse D'Arcy"},
      {"2025-01-22 12:00:00", "120.00", "Virement bancaire", d.orders[3].reference, "", 3, "François Müller"},
  };
}

// The width is a minimum: 42 at width 6 gives "000042", while a number with more digits is printed
// whole.
std::string digits(std::uint64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llu", width, static_cast<unsigned long long>(n));
  return buf;
}

// Works on whole cents to avoid floating point: 1205 gives "12.05".
std::string cents_text(std::uint64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                static_cast<unsigned long long>(cents % 100));
  return buf;
}

}  // namespace

ShopData empty_data() {
  ShopData d;
  reference_lists(d);
  return d;
}

// The order of the calls is fixed: sales copy names and prices from the products, and accounting
// copies from the orders.
ShopData demo_data() {
  ShopData d = empty_data();
  demo_products(d);
  demo_sales(d);
  demo_accounting(d);
  return d;
}

namespace {

// All values derive from the index, so the same count gives the same catalogue. Various moduli
// spread the special cases: no EAN on every third product, an image on every fourth, another tax
// group on every tenth, an inactive one every thirteenth.
void generate_products(ShopData& d, std::uint64_t count) {
  static const char* const kWords[] = {"Chaise", "Lampe",  "Vase",  "Panier", "Bol",     "Carafe",
                                       "Tapis",  "Miroir", "Cadre", "Nappe",  "Théière", "Couteau"};
  static const char* const kAdjectives[] = {"en chêne", "« rétro »", "émaillé",     "d'été",
                                            "& co",     "bleu nuit", "zéro déchet", "XXL"};
  static const Id kLeafCategories[] = {3, 4, 5, 6, 7, 8};
  // Starts 1000 above the highest existing id, or at 1000 in an empty shop. Generated ids thus run
  // 1000 to 1005, then 1007.
  Id product_id = d.products.empty() ? 1000 : d.products.rbegin()->first + 1000;
  const std::string date = "2025-05-10 12:00:00";
  const auto default_extras = default_extra_fields();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Every seventh id is skipped, so ids have gaps as on a shop that deleted products.
    if (i % 7 == 6) ++product_id;
    Product p;
    p.id = product_id++;
    p.reference = "GEN-" + digits(p.id, 6);
    // Words and adjectives repeat after 12 * 8 = 96 products; the running number keeps names
    // distinct.
    std::string name = std::string(kWords[i % 12]) + " " + kAdjectives[(i / 12) % 8] + " n°" + std::to_string(i + 1);
    std::string link = "gen-" + std::to_string(p.id);
    ProductText fr;
    fr.name = name;
    fr.link_rewrite = link;
    p.texts[1] = fr;
    ProductText en;
    en.name = name;
    en.link_rewrite = link;
    p.texts[2] = std::move(en);
    // Cycles through categories 3 to 8, all of which reference_lists creates.
    p.category_id = kLeafCategories[i % 6];
    p.category_ids = {2, p.category_id};
    std::uint64_t cents = (i * 37) % 50000;  // zero prices happen
    // Two decimals plus four zeros match the six-decimal prices of the demo: index 100 gives 3700
    // cents, so "37.000000", with a wholesale price of "12.330000".
    p.price = cents_text(cents) + "0000";
    p.wholesale_price = cents_text(cents / 3) + "0000";
    p.tax_rules_group_id = i % 10 == 0 ? 2 : 1;
    // Ranges from -5 to 44; the cast to signed must precede the subtraction.
    p.quantity = static_cast<std::int64_t>(i % 50) - 5;  // some negative stock
    // Three digits and ten more make the 13 of an EAN: index 1 gives "3761000000001".
    p.ean13 = i % 3 == 0 ? "" : "376" + digits(1000000000ULL + i, 10);
    p.weight = "1.000000";
    p.active = i % 13 != 0;
    p.date_upd = date;
    p.manufacturer_id = 1 + i % 3;
    p.extra = default_extras;
    if (i % 4 == 0) {
      Image img;
      img.id = d.next_image_id++;
      img.position = 1;
      img.cover = true;
      p.images.push_back(img);
    }
    d.products.emplace(p.id, std::move(p));
  }
}

// The generated customers' first id and their number.
struct CustomerRange {
  Id first;
  Id count;
};

// Ids are handed out without gaps after the highest existing one, which lets generate_orders
// address customers as first plus an offset. A count of 0 returns an empty range.
CustomerRange generate_customers(ShopData& d, std::uint64_t count) {
  Id customer_id = d.customers.empty() ? 1 : d.customers.rbegin()->first + 1;
  static const char* const kFirst[] = {"Léa", "Hugo", "Chloé", "Noël", "Inès", "Jérôme", "Anaïs", "Loïc"};
  static const char* const kLast[] = {"Martin", "Bernard", "D'Almeida", "Lefèvre", "Dupont & Fils", "Rousseau"};
  const Id first = customer_id;
  for (std::uint64_t i = 0; i < count; ++i) {
    Customer c;
    c.id = customer_id++;
    c.firstname = kFirst[i % 8];
    c.lastname = kLast[(i / 8) % 6];
    c.email = "client" + std::to_string(c.id) + "@example.fr";
    c.newsletter = i % 5 == 0;
    // Every twentieth customer is a professional and belongs to groups 3 and 4; the others belong
    // to group 3 alone.
    c.default_group_id = i % 20 == 0 ? 4 : 3;
    c.group_ids = {3};
    if (c.default_group_id == 4) c.group_ids.push_back(4);
    c.since = "2024-02-01 09:00:00";
    d.customers.emplace(c.id, std::move(c));
  }
  return {first, customer_id - first};
}

// Assigns orders to the given customers in turn, or all to the first existing customer when the
// range is empty. If the shop has none at all, customer id 0 is used and the name fields stay
// empty.
void generate_orders(ShopData& d, std::uint64_t count, CustomerRange customers) {
  // An empty catalogue must stop here, because the product choice below takes a remainder by its
  // size.
  if (count == 0 || d.products.empty()) return;
  // Gives the map's products an index. The pointers stay valid because nothing is added to or
  // removed from d.products while orders are built.
  std::vector<const Product*> catalog;
  catalog.reserve(d.products.size());
  for (const auto& [id, p] : d.products) catalog.push_back(&p);
  Id order_id = d.orders.empty() ? 1 : d.orders.rbegin()->first + 1;
  const Id fallback_customer = d.customers.empty() ? 0 : d.customers.begin()->first;
  std::map<Id, std::uint64_t> spent_cents;
  for (std::uint64_t i = 0; i < count; ++i) {
    Order o;
    o.id = order_id++;
    o.reference = "GEN" + digits(o.id, 6);
    o.customer_id = customers.count != 0 ? customers.first + (i % customers.count) : fallback_customer;
    auto cit = d.customers.find(o.customer_id);
    if (cit != d.customers.end()) {
      o.firstname = cit->second.firstname;
      o.lastname = cit->second.lastname;
      o.email = cit->second.email;
    }
    // Spread over the last 400 days, newest ids not necessarily newest dates.
    static const char* const kTimes[] = {"09:05:00", "11:40:00", "14:15:00", "18:30:00", "21:55:00"};
    // 37 and 400 share no factor, so 400 consecutive orders fall on 400 different days: order
    // index 0 is today, 1 is 37 days back, 11 only 7.
    o.date = days_ago(static_cast<int>((i * 37) % 400), kTimes[i % 5]);
    // State 5 is listed three times, so three orders in eight are delivered ones.
    static const Id kStates[] = {2, 3, 4, 5, 5, 5, 6, 10};
    o.state_id = kStates[i % 8];
    o.payment = i % 2 ? "Carte bancaire" : "PayPal";
    o.carrier_id = 1 + i % 4;
    o.country = "France";
    o.country_iso = "FR";
    o.tracking = o.state_id == 4 || o.state_id == 5 ? "6A" + digits(i, 11) : "";
    std::uint64_t cents = 0;
    for (std::uint64_t l = 0; l < 1 + i % 3; ++l) {
      // The steps 7 and 13 scatter the choice over the catalogue; in a very small one the same
      // product can appear on two lines of an order.
      const Product& p = *catalog[(i * 7 + l * 13) % catalog.size()];
      OrderLine line;
      line.product_id = p.id;
      line.name = d.product_name(p);
      line.reference = p.reference;
      line.ean13 = p.ean13;
      line.quantity = static_cast<std::int64_t>(1 + l);
      line.unit_price = "12.00";
      // Must agree with the "12.00" unit price above. Quantities rise with the line number, so an
      // order of three lines costs 1200 * (1 + 2 + 3) = 7200 cents, with no shipping added.
      cents += 1200 * (1 + l);
      o.lines.push_back(std::move(line));
    }
    o.total_paid = cents_text(cents);
    o.has_invoice = o.state_id != 10 && o.state_id != 6;
    o.has_delivery = o.state_id == 4 || o.state_id == 5;
    if (cit != d.customers.end()) {
      cit->second.orders += 1;
      if (o.date > cit->second.last_order) cit->second.last_order = o.date;
      // Sums stay in whole cents until all orders are done.
      spent_cents[o.customer_id] += cents;
    }
    d.orders.emplace(o.id, std::move(o));
  }
  // Only customers found above are in this map, so operator[] does not create new ones here.
  for (const auto& [id, cents] : spent_cents) d.customers[id].spent = cents_text(cents);
}

void generate_invoices(ShopData& d, std::uint64_t count) {
  if (d.orders.empty()) return;
  auto order = d.orders.begin();
  for (std::uint64_t k = 0; k < count; ++k, ++order) {
    // Goes back to the first order once all have been used, so there can be more invoices than
    // orders. The check comes before the iterator is read, as the loop step may have reached the
    // end.
    if (order == d.orders.end()) order = d.orders.begin();
    const Id id = d.accounting.invoices.size() + 1;
    char date[32];
    // Days stay within 1 to 28 and minutes within 0 to 59, so every generated date is valid.
    std::snprintf(date, sizeof date, "2025-01-%02u 12:%02u:00", static_cast<unsigned>(1 + (k % 28)),
                  static_cast<unsigned>(k % 60));
    d.accounting.invoices.push_back(
        invoice(id, "FG" + std::to_string(100000 + k), std::nullopt, date, order->second, "50.00", "10.00", "60.00"));
  }
}

}  // namespace

// Adds to whatever the shop already holds, with ids continuing after the existing ones. Customers
// come before orders because their range is passed on, and products come first because order lines
// are drawn from them.
void generate(ShopData& d, const GeneratorSizes& sizes) {
  generate_products(d, sizes.products);
  const CustomerRange customers = generate_customers(d, sizes.customers);
  generate_orders(d, sizes.orders, customers);
  generate_invoices(d, sizes.invoices);
}

// "empty" gives the reference lists alone, and a plain decimal number gives a generated shop. Any
// other text falls back to the demo, including "12x", "-5" and numbers too large for 64 bits.
ShopData seed_data(const std::string& seed) {
  if (seed.empty() || seed == "demo") return demo_data();
  if (seed == "empty") return empty_data();
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), n);
  // from_chars stops at the first character that is not a digit, so the end pointer has to be
  // checked too; otherwise "12x" would count as 12.
  if (ec != std::errc() || ptr != seed.data() + seed.size()) return demo_data();
  ShopData d = empty_data();
  // The braces fill GeneratorSizes in declaration order: "100" sets its first three members to
  // 100, 50 and 25. Divisions round down, so a small number can leave some of them at 0.
  generate(d, {n, n / 2, n / 4});
  return d;
}

}  // namespace tavo_fakeshop
