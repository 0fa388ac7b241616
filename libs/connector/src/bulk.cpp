/*
 * Describes the JSON of a bulk edit in both directions. Requests have hand-written kinds that
 * leave out optional entries and refuse to be read, while the answer's types use declarative
 * tables. Writing a BulkRequest writes its rows as one entry of the request object.
 */
#include "tavo_connector/bulk.hpp"

#include "tavo_base/json.hpp"

namespace tavo_connector {

namespace json = tavo_base::json;

namespace {

// Requests travel one way: the module reads them, the application never does.
class WriteOnlyKind : public json::Kind {
 public:
  // Keeps a view, not a copy, so the name must outlive the kind; both subclasses pass string
  // literals, which last as long as the program.
  explicit WriteOnlyKind(std::string_view name) : name_(name) {}
  // Stores nothing: the target pointer is ignored and the reader gets a failure such as "BulkRow
  // is written, never read", placed at the node's end.
  bool read(json::Reader& r, json::Node n, void*) const override {
    return r.fail(std::string(name_) + " is written, never read", n.end_offset());
  }
  // Requests go to the shop, never to the page.
  std::string typescript(json::TypeScript&) const override { return "never"; }

 private:
  std::string_view name_;
};

class BulkRowKind final : public WriteOnlyKind {
 public:
  BulkRowKind() : WriteOnlyKind("BulkRow") {}
  void write(std::string& out, const void* value) const override {
    // The pointer carries no type of its own, so this cast holds only for a real BulkRow; the
    // tavo_json_kind overload below pairs type and kind.
    const auto& row = *static_cast<const BulkRow*>(value);
    json::ObjectWriter object(out);
    json::write_unsigned_entry(object, "id", row.id);
    json::write_entry(object, "set", row.set);
    // An empty expectation and a false force leave no key behind, so a plain row has just "id" and
    // "set"; "set" is written even when empty.
    if (!row.expect.empty()) json::write_entry(object, "expect", row.expect);
    if (row.force) json::write_bool_entry(object, "force", true);
    object.finish();
  }
};

class BulkRequestKind final : public WriteOnlyKind {
 public:
  BulkRequestKind() : WriteOnlyKind("BulkRequest") {}
  void write(std::string& out, const void* value) const override {
    const auto& request = *static_cast<const BulkRequest*>(value);
    json::ObjectWriter object(out);
    json::write_text_entry(object, "entity", request.entity);
    json::write_entry(object, "rows", request.rows);
    // Tests whether a station is present, not its text: a present but empty one is still written.
    if (request.station) json::write_text_entry(object, "station", *request.station);
    object.finish();
  }
};

}  // namespace

const json::Kind& tavo_json_kind(const BulkRow*) {
  static const BulkRowKind kind;
  return kind;
}

const json::Kind& tavo_json_kind(const BulkRequest*) {
  static const BulkRequestKind kind;
  return kind;
}

const json::Kind& tavo_json_kind(const RowStatus*) {
  // Only texts are given, no enumerators, so they pair with RowStatus by position; keep both in
  // the same order.
  static const json::UnitEnum<RowStatus> kind{json::TypeName{"RowStatus"}, {"ok", "conflict", "error"}};
  return kind;
}

const json::Kind& tavo_json_kind(const RowResult*) {
  static const json::Record<RowResult> kind{
      "RowResult", json::field("id", &RowResult::id), json::field("status", &RowResult::status),
      json::defaulted("message", &RowResult::message), json::defaulted("current", &RowResult::current)};
  return kind;
}

const json::Kind& tavo_json_kind(const BulkResponse*) {
  static const json::Record<BulkResponse> kind{"BulkResponse", json::field("results", &BulkResponse::results),
                                               json::defaulted("rows", &BulkResponse::rows)};
  return kind;
}

}  // namespace tavo_connector
