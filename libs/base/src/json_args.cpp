// The argument frame of command calls.

#include "tavo_base/json_args.hpp"

#include <nlohmann/json.hpp>

#include "tavo_base/json_limits.hpp"

namespace tavo_base::json {

namespace {
// Yields null for any root that is not an object. find() treats null as having no keys, so a
// payload of [1] later reports a missing required key instead of a type error.
std::shared_ptr<const Document> object_document(Document doc) {
  if (doc.root().type() != Type::Object) return nullptr;
  return std::make_shared<const Document>(std::move(doc));
}
}  // namespace

// Construction never reports a failure itself. A parse error other than excessive depth leaves
// document_ null, so it surfaces on the first required read as a missing key, while optional reads
// see an absent value.
Args::Args(std::string_view command, std::string_view payload, bool raw_bytes)
    : command_(command), raw_bytes_(raw_bytes) {
  if (raw_bytes_) return;
  auto doc = Document::parse(payload, true);
  if (doc) {
    document_ = object_document(std::move(*doc));
  } else if (doc.error().starts_with(kDepthError)) {
    // Too deep to read is not the same as a missing key: say so.
    too_deep_ = std::move(doc.error());
  }
}

Args Args::from_untyped(std::string_view command, const nlohmann::json& payload) {
  Args args;
  args.command_ = command;
  args.document_ = object_document(Document::from_value(payload));
  return args;
}

// Keys and values are walked as alternating siblings, two steps per member, with root.size()
// bounding the walk. There is no early exit: for {"a":1,"b":2,"a":3}, looking up a passes 1 and
// returns 3.
std::optional<Node> Args::find(std::string_view key) const {
  if (!document_) return std::nullopt;
  const Node root = document_->root();
  std::optional<Node> found;
  Node child = root.first_child();
  for (std::size_t k = 0; k < root.size(); ++k) {
    Node value = child.next_sibling();
    if (child.string() == key) found = value;  // the last of repeated keys
    child = value.next_sibling();
  }
  return found;
}

bool Args::has(std::string_view key) const { return find(key).has_value(); }

std::string Args::wrap(std::string_view key, std::string_view inner) const {
  return invalid_args(key, command_, inner);
}

// Returns the error text, or nullopt on success. The bytes and depth checks must precede find(),
// which would otherwise report both cases as a missing key. A null value still goes to kind.read,
// unlike in read_optional.
std::optional<std::string> Args::read_required(std::string_view key, const Kind& kind, void* out) const {
  if (raw_bytes_) {
    return wrap(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  if (!too_deep_.empty()) return wrap(key, too_deep_);
  auto node = find(key);
  if (!node) return wrap(key, "command " + command_ + " missing required key " + std::string(key));
  Reader reader(Mode::Value);
  if (kind.read(reader, *node, out)) return std::nullopt;
  return wrap(key, reader.message());
}

std::optional<std::string> Args::read_optional(std::string_view key, const Kind& kind, void* out,
                                               void* (*emplace)(void*)) const {
  if (raw_bytes_) {
    return wrap(key, "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  if (!too_deep_.empty()) return wrap(key, too_deep_);
  auto node = find(key);
  // An absent key and an explicit null both succeed without calling emplace, leaving out
  // untouched.
  if (!node || node->type() == Type::Null) return std::nullopt;
  Reader reader(Mode::Value);
  // emplace runs before the read, so a failed read has already altered out.
  if (kind.read(reader, *node, emplace(out))) return std::nullopt;
  return wrap(key, reader.message());
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += inner;
  return out;
}

std::string protocol_error_json(std::string_view message) {
  std::string out;
  append_string(out, message);
  return out;
}

std::string app_error_json(const tavo_core::AppError& error) { return error.to_json(); }

}  // namespace tavo_base::json
