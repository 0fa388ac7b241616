// Untyped values (nlohmann::json) to and from documents, and their writing
// with this writer's number forms.

#include <nlohmann/json.hpp>

#include "json_internal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_base::json {

// Converts nlohmann::json values to and from the flat entry array of a Document, and writes them
// as compact text. ValueBuilder appends a value before its children, and each entry's next index
// leads past its whole subtree. In the other direction, to_untyped follows first_child and
// next_sibling and copies what it finds into a new value. UntypedKind puts these conversions
// behind the Kind interface, so an untyped value can be read and written where a kind is expected.
class ValueBuilder {
 public:
  explicit ValueBuilder(Document& doc) : doc_(doc) {}

  // Appends the value and everything below it. For [1,[2]] the entries are the outer array at 0, 1
  // at 1, the inner array at 2 and 2 at 3; their next indices are 4, 2, 4 and 4.
  void add(const nlohmann::json& value) {
    const auto index = static_cast<std::uint32_t>(doc_.entries_.size());
    doc_.entries_.emplace_back();
    // Looks the entry up afresh at each use, because nested calls append to entries_ and may move
    // its elements, leaving a held reference dangling.
    auto entry = [&]() -> Document::Entry& { return doc_.entries_[index]; };
    switch (value.type()) {
      case nlohmann::json::value_t::boolean:
        entry().type = Type::Bool;
        entry().v.b = value.get<bool>();
        break;
      case nlohmann::json::value_t::number_unsigned:
        entry().type = Type::Unsigned;
        entry().v.u = value.get<std::uint64_t>();
        break;
      case nlohmann::json::value_t::number_integer: {
        const auto i = value.get<std::int64_t>();
        // Non-negative integers are stored as Unsigned whichever way the source held them, so 5 is
        // always Unsigned and Signed is left for values such as -3.
        if (i >= 0) {
          entry().type = Type::Unsigned;
          entry().v.u = static_cast<std::uint64_t>(i);
        } else {
          entry().type = Type::Signed;
          entry().v.i = i;
        }
        break;
      }
      case nlohmann::json::value_t::number_float:
        entry().type = Type::Float;
        entry().v.d = value.get<double>();
        break;
      case nlohmann::json::value_t::string: string(index, value.get_ref<const std::string&>()); break;
      case nlohmann::json::value_t::array:
        entry().type = Type::Array;
        entry().count = static_cast<std::uint32_t>(value.size());
        for (const auto& element : value) add(element);
        break;
      case nlohmann::json::value_t::object:
        entry().type = Type::Object;
        // Counts members, not entries: {"a":1} has a count of 1 although a key and a value entry
        // follow.
        entry().count = static_cast<std::uint32_t>(value.size());
        for (const auto& [key, member] : value.items()) {
          const auto key_index = static_cast<std::uint32_t>(doc_.entries_.size());
          doc_.entries_.emplace_back();
          string(key_index, key);
          // A key has no children, so its next sibling is the value placed right after it.
          // to_untyped relies on this pairing.
          doc_.entries_[key_index].next = key_index + 1;
          add(member);
        }
        break;
      // Null lands here, and so do binary and discarded values, which have no JSON form.
      default: entry().type = Type::Null; break;
    }
    doc_.entries_[index].next = static_cast<std::uint32_t>(doc_.entries_.size());
  }

 private:
  void string(std::uint32_t index, const std::string& text) {
    auto& e = doc_.entries_[index];
    e.type = Type::String;
    e.in_arena = true;
    // Stores an offset and a length, not a pointer, so the entry stays valid when arena_ grows.
    // The offset must be taken before the text is appended.
    e.v.s = {static_cast<std::uint32_t>(doc_.arena_.size()), static_cast<std::uint32_t>(text.size())};
    doc_.arena_ += text;
  }

  Document& doc_;
};

Document Document::from_value(const nlohmann::json& value) {
  Document doc;
  // The root becomes entry 0. Strings are copied into the arena, so the document doesn't depend on
  // the value afterwards.
  ValueBuilder(doc).add(value);
  return doc;
}

nlohmann::json to_untyped(Node node) {
  switch (node.type()) {
    case Type::Null: return nullptr;
    case Type::Bool: return node.boolean();
    case Type::Unsigned: return node.unsigned_value();
    case Type::Signed: return node.signed_value();
    case Type::Float: return node.float_value();
    case Type::String: return std::string(node.string());
    case Type::Array: {
      auto out = nlohmann::json::array();
      Node child = node.first_child();
      // The count ends the loop; the sibling fetched after the last element is never read.
      for (std::size_t k = 0; k < node.size(); ++k) {
        out.push_back(to_untyped(child));
        child = child.next_sibling();
      }
      return out;
    }
    case Type::Object: {
      auto out = nlohmann::json::object();
      Node child = node.first_child();
      for (std::size_t k = 0; k < node.size(); ++k) {
        // Each member takes two siblings, key then value. Stepping on from the value skips its
        // whole subtree to reach the next key.
        Node value = child.next_sibling();
        out[std::string(child.string())] = to_untyped(value);  // a repeated key keeps its last value
        child = value.next_sibling();
      }
      return out;
    }
  }
  return nullptr;
}

// Recurses through the value and appends to out without spaces. Object members follow the
// iteration order of nlohmann::json, which by default is sorted by key.
void write_untyped(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_unsigned: append_unsigned(out, value.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_integer: append_signed(out, value.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_float: append_double(out, value.get<double>()); break;
    case nlohmann::json::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write_untyped(out, element);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        detail::write_map_key(out, first, key);
        write_untyped(out, member);
      }
      out += '}';
      break;
    }
    // Binary and discarded values are written as null too, in line with ValueBuilder.
    default: out += "null"; break;
  }
}

namespace {
class UntypedKind final : public Kind {
 public:
  // Accepts a node of any type and reports no error. The out pointer must refer to an
  // nlohmann::json.
  bool read(Reader&, Node n, void* out) const override {
    *static_cast<nlohmann::json*>(out) = to_untyped(n);
    return true;
  }
  void write(std::string& out, const void* value) const override {
    write_untyped(out, *static_cast<const nlohmann::json*>(value));
  }
  // With "unknown", TypeScript code has to check the value's type before using it.
  std::string typescript(TypeScript&) const override { return "unknown"; }
};
}  // namespace

const Kind& KindOf<nlohmann::json>::get() {
  // One shared instance, created on first use and kept until the program ends, so callers may hold
  // the reference.
  static const UntypedKind kind;
  return kind;
}

std::expected<nlohmann::json, std::string> parse_untyped(std::string_view text) {
  auto doc = Document::parse(text, false);
  if (!doc) return std::unexpected(std::move(doc.error()));
  // The result owns copies of its strings, so it outlives both the local document and the input
  // text.
  return to_untyped(doc->root());
}

}  // namespace tavo_base::json
