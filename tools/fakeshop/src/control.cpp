// The control API (/__ctl/...): lets a test or a demo reset the shop, change
// what kind of shop it plays, edit data behind the application's back,
// inject faults and read the request log. Never logged, never faulted.

#include <malloc.h>

#include <algorithm>

#include "module.hpp"
#include "records.hpp"
#include "signing.hpp"
#include "tavo_fakeshop/seed.hpp"

namespace tavo_fakeshop {
namespace {

using njson = nlohmann::json;

// Answers the control routes: handle_control parses the body once, picks a handler by path and
// method, and the handler returns the whole response. Shop data is read and changed inside
// store.with, the configuration goes through its holder, and faults, log and tokens each have
// their own mutex. The faults and their hit counters are parallel vectors, so code that changes
// one must change the other under the same lock. Refused input gives status 400 with a message.
HttpResponse ok_json(const njson& j) { return json_response(200, j.dump()); }

HttpResponse bad(const std::string& message) { return json_response(400, njson{{"message", message}}.dump()); }

// An empty body counts as {}, so handlers can look up optional fields without a special case. Only
// text that does not parse gives nullopt.
std::optional<njson> body_json(const HttpRequest& req) {
  if (req.body.empty()) return njson::object();
  try {
    return njson::parse(req.body);
  } catch (...) {
    return std::nullopt;
  }
}

// `count` combinations over the shop's first two attribute groups (at most
// the product of their value counts), the first one the default.
void add_combinations(ShopData& d, Product& p, std::uint64_t count) {
  // Combinations pair one value from each of two groups, so with fewer than two groups the product
  // stays without any.
  if (count == 0 || d.attribute_groups.size() < 2) return;
  std::uint64_t made = 0;
  for (const auto& size : d.attribute_groups[0].values) {
    for (const auto& colour : d.attribute_groups[1].values) {
      // The limit is tested before each creation. With groups of 3 and 2 values and a count of 4,
      // the first two values of the outer group are each paired with both inner values; a count of
      // 10 stops at 6.
      if (made == count) return;
      Combination c;
      // The counter belongs to the shop, not to the product, so ids do not repeat from one product
      // to the next.
      c.id = d.next_combination_id++;
      c.reference = p.reference + "-" + std::to_string(size.id) + "-" + std::to_string(colour.id);
      // Stock cycles through 0 to 6, so the first, eighth and fifteenth combinations have a
      // quantity of zero.
      c.quantity = static_cast<std::int64_t>(made % 7);
      c.is_default = made == 0;
      c.attribute_ids = {size.id, colour.id};
      p.combinations.push_back(std::move(c));
      ++made;
    }
  }
}

// Replaces the data first, then restores the starting configuration and empties faults, log and
// tokens. The mutexes are taken one after another and never together, which leaves no lock order
// to respect.
void reset(ShopContext& ctx, const std::string& seed) {
  ctx.store.replace(seed_data(seed));
  // The old data was freed in the arenas of the threads that had built and
  // changed it, and malloc keeps such pages: without handing them back,
  // every reset of a large seed left the process hundreds of megabytes
  // bigger, until the machine's memory reclaim stalled later requests.
  malloc_trim(0);
  ctx.config.set(ctx.initial_config);
  {
    std::lock_guard<std::mutex> g(ctx.faults_mutex);
    ctx.faults.clear();
    // The counters go together with the faults, because entry i of one vector belongs to entry i
    // of the other.
    ctx.fault_hits.clear();
  }
  {
    std::lock_guard<std::mutex> g(ctx.log_mutex);
    ctx.log.clear();
  }
  std::lock_guard<std::mutex> g(ctx.tokens_mutex);
  ctx.tokens.clear();
}

njson info_json(const ShopContext& ctx) {
  return njson{{"url", ctx.shop_url},
               {"webserviceKey", ctx.credentials.webservice_key},
               {"clientId", ctx.credentials.client_id},
               {"clientSecret", ctx.credentials.client_secret},
               {"control", ctx.server_root + "/__ctl"}};
}

HttpResponse ctl_info(ShopContext& ctx) {
  njson j = info_json(ctx);
  j["certificatePem"] = ctx.certificate_pem;
  // The signer must be set before this route is called: the pointer starts as null and is
  // dereferenced here.
  j["updatePublicKey"] = ctx.signer->public_key_base64();
  return ok_json(j);
}

HttpResponse ctl_cert(const ShopContext& ctx) {
  // The certificate is sent as plain PEM text, so the JSON content type that a response starts
  // with has to be replaced.
  HttpResponse r;
  r.content_type = "application/x-pem-file";
  r.body = ctx.certificate_pem;
  return r;
}

HttpResponse ctl_reset(ShopContext& ctx, njson& body) {
  std::string seed = "demo";
  // A seed that is not a string is turned into its JSON text, so the number 42 selects the seed
  // "42".
  if (body.contains("seed")) seed = body["seed"].is_string() ? body["seed"].get<std::string>() : body["seed"].dump();
  reset(ctx, seed);
  return ok_json(njson{{"ok", true}});
}

HttpResponse ctl_config(ShopContext& ctx, const HttpRequest& req, bool post, njson& body) {
  if (req.method == "GET") return ok_json(njson(ctx.config.get()));
  if (!post) return bad("GET ou POST");
  std::optional<std::string> error;
  // Merging inside edit() holds the configuration lock from reading to storing, so two
  // simultaneous posts cannot overwrite each other's settings. A refused post changes nothing.
  ctx.config.edit([&](ShopConfig& c) { error = merge_config(c, body); });
  if (error) return bad(*error);
  return ok_json(njson(ctx.config.get()));
}

HttpResponse ctl_edit(ShopContext& ctx, njson& body) {
  // The same write as the module's, forced: a merchant editing in the
  // back office does not know what the application expects.
  if (!body.contains("entity") || !body.contains("id")) return bad("entity et id requis");
  njson row{{"id", body["id"]}, {"set", body.value("set", njson::object())}, {"force", true}};
  // Deletion does not go through the bulk write; it erases the product here and ignores "set".
  if (body.value("delete", false)) {
    if (body["entity"] != "product") return bad("suppression : produits seulement");
    Id id = body["id"].get<Id>();
    bool done = ctx.store.with([&](ShopData& d) {
      // An unknown id returns before the change is recorded, so the change log gets no deletion
      // for a product that did not exist.
      if (!d.products.erase(id)) return false;
      d.record_change("product", id, ChangeOp::Delete);
      return true;
    });
    return done ? ok_json(njson{{"ok", true}}) : json_response(404, njson{{"message", "produit introuvable"}}.dump());
  }
  // The edit becomes a bulk request with a single row, and the status and body of the module's
  // answer are passed on unchanged.
  njson request{{"entity", body["entity"]}, {"rows", njson::array({row})}};
  if (body.contains("station")) request["station"] = body["station"];
  ModuleAnswer a = module_bulk(ctx, ctx.config.get(), request.dump(), Dialect::Webservice);
  return json_response(a.status, a.body.dump());
}

// Adds an entry to the change log without touching the entity itself or checking that it exists.
// Without "op" the entry is an upsert.
HttpResponse ctl_record_change(ShopContext& ctx, njson& body) {
  std::string op = body.value("op", "upsert");
  if (!body.contains("entity") || !body.contains("id") || (op != "upsert" && op != "delete"))
    return bad("entity, id et op (upsert ou delete) requis");
  Id cursor = ctx.store.with([&](ShopData& d) {
    return d.record_change(body["entity"].get<std::string>(), body["id"].get<Id>(),
                           op == "delete" ? ChangeOp::Delete : ChangeOp::Upsert);
  });
  return ok_json(njson{{"cursor", cursor}});
}

HttpResponse ctl_change_state(ShopContext& ctx) {
  // The three values are read in one store.with call so that they describe the same moment.
  return ok_json(ctx.store.with([](const ShopData& d) {
    return njson{{"head", d.change_head}, {"purgedThrough", d.purged_through}, {"count", d.changes.size()}};
  }));
}

HttpResponse ctl_purge(ShopContext& ctx, njson& body) {
  Id through = ctx.store.with([&](ShopData& d) {
    // Without "through" the purge goes up to the newest change, which covers the whole log.
    d.purge_changes_through(body.value("through", d.change_head));
    return d.purged_through;
  });
  return ok_json(njson{{"purgedThrough", through}});
}

HttpResponse ctl_generate(ShopContext& ctx, njson& body) {
  GeneratorSizes sizes{body.value("products", std::uint64_t{0}), body.value("orders", std::uint64_t{0}),
                       body.value("customers", std::uint64_t{0}), body.value("invoices", std::uint64_t{0})};
  const std::uint64_t combinations = body.value("combinations", std::uint64_t{0});
  ctx.store.with([&](ShopData& d) {
    // Remembers the largest product id before generating. If it is 20, upper_bound starts at the
    // first id above 20, so existing products get no extra combinations; this relies on generated
    // ids being larger than existing ones. An empty shop starts from 0.
    const Id last = d.products.empty() ? 0 : d.products.rbegin()->first;
    generate(d, sizes);
    for (auto it = d.products.upper_bound(last); it != d.products.end(); ++it) {
      add_combinations(d, it->second, combinations);
    }
  });
  return ok_json(njson{{"ok", true}});
}

HttpResponse ctl_attributes(ShopContext& ctx, njson& body) {
  // Stages large choices: values appended to the group `groupId`, or a new
  // group `name` when no such group exists. Value ids follow the largest one.
  if (!body.contains("values") || !body["values"].is_array()) return bad("values (liste de noms) requis");
  // All names are checked before the store is touched, so one bad entry cannot leave a group
  // partly filled.
  for (const auto& v : body["values"]) {
    if (!v.is_string()) return bad("values (liste de noms) requis");
  }
  njson group_answer = ctx.store.with([&](ShopData& d) {
    // Value ids are numbered across all groups. With groups 1 and 3 and a largest value id of 14,
    // a new group would get 4 and the first new value 15.
    Id next_value = 1;
    Id next_group = 1;
    for (const auto& g : d.attribute_groups) {
      next_group = std::max(next_group, g.id + 1);
      for (const auto& v : g.values) next_value = std::max(next_value, v.id + 1);
    }
    const Id wanted = body.value("groupId", Id{0});
    auto it = std::find_if(d.attribute_groups.begin(), d.attribute_groups.end(),
                           [&](const AttributeGroup& g) { return g.id == wanted; });
    // A new group takes the next free id, not the requested groupId, so callers should read the id
    // from the answer.
    if (it == d.attribute_groups.end()) {
      d.attribute_groups.push_back(
          {next_group, body.value("name", std::string("Groupe")), body.value("isColor", false), {}});
      // push_back may move the vector's storage and invalidate the iterator, so it is fetched
      // again.
      it = std::prev(d.attribute_groups.end());
    }
    for (const auto& v : body["values"]) it->values.push_back({next_value++, v.get<std::string>(), ""});
    return attribute_group_json(*it);
  });
  return ok_json(group_answer);
}

HttpResponse ctl_faults(ShopContext& ctx, const HttpRequest& req, bool post, njson& body) {
  if (req.method == "DELETE") {
    std::lock_guard<std::mutex> g(ctx.faults_mutex);
    ctx.faults.clear();
    ctx.fault_hits.clear();
    return ok_json(njson{{"ok", true}});
  }
  if (req.method == "GET") {
    std::lock_guard<std::mutex> g(ctx.faults_mutex);
    return ok_json(njson(ctx.faults));
  }
  if (!post) return bad("GET, POST ou DELETE");
  // The whole list is converted before the lock is taken: one invalid fault refuses the request
  // and none is added.
  std::vector<Fault> added;
  // A single fault object is wrapped in an array so that both forms share the loop.
  for (const auto& f : body.is_array() ? body : njson::array({body})) {
    Fault fault;
    if (auto err = fault_from_json(f, fault)) return bad(*err);
    added.push_back(fault);
  }
  std::lock_guard<std::mutex> g(ctx.faults_mutex);
  for (auto& f : added) {
    ctx.faults.push_back(std::move(f));
    // Each new fault starts with a zero counter at its own index.
    ctx.fault_hits.push_back(0);
  }
  return ok_json(njson{{"ok", true}});
}

HttpResponse ctl_log(ShopContext& ctx, const HttpRequest& req) {
  std::lock_guard<std::mutex> g(ctx.log_mutex);
  if (req.method == "DELETE") {
    ctx.log.clear();
    return ok_json(njson{{"ok", true}});
  }
  // The log is serialised while its lock is held, so no request can be appended halfway through.
  return ok_json(njson(ctx.log));
}

}  // namespace

void reset_shop(ShopContext& ctx, const std::string& seed) { reset(ctx, seed); }

// A flat table of routes: each handler owns one.
HttpResponse handle_control(ShopContext& ctx, const HttpRequest& req, const std::string& sub) {
  // The body is parsed before the route is chosen, so unreadable JSON gives 400 even on an unknown
  // path.
  auto body = body_json(req);
  if (!body) return bad("corps JSON illisible");
  const bool post = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
  if (sub == "/info" && req.method == "GET") return ctl_info(ctx);
  if (sub == "/cert" && req.method == "GET") return ctl_cert(ctx);
  if (sub == "/reset" && post) return ctl_reset(ctx, *body);
  if (sub == "/config") return ctl_config(ctx, req, post, *body);
  if (sub == "/edit" && post) return ctl_edit(ctx, *body);
  if (sub == "/changes" && post) return ctl_record_change(ctx, *body);
  if (sub == "/changes" && req.method == "GET") return ctl_change_state(ctx);
  if (sub == "/purge" && post) return ctl_purge(ctx, *body);
  if (sub == "/generate" && post) return ctl_generate(ctx, *body);
  if (sub == "/attributes" && post) return ctl_attributes(ctx, *body);
  if (sub == "/faults") return ctl_faults(ctx, req, post, *body);
  if (sub == "/log") return ctl_log(ctx, req);
  // A known path with an unsupported method also ends here with 404, except for the routes matched
  // by path alone, which deal with the method themselves.
  return json_response(404, njson{{"message", "route de contrôle inconnue : " + sub}}.dump());
}

}  // namespace tavo_fakeshop
