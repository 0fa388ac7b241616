// TypeScript declarations of the JSON kinds.

#include "tavo_base/json_typescript.hpp"

#include "tavo_base/json.hpp"

namespace tavo_base::json {

// Builds TypeScript type expressions by walking kinds, while named kinds leave their declarations
// in the shared TypeScript object on the way. A kind returns the text to use where it is
// referenced: an inline expression, or a name whose declaration is stored once. A named kind first
// calls reserve, then visits its members, then calls define with the finished text. When the walk
// is over, text() joins the declarations in the order their names were reserved.
std::string TypeScript::type_of(const Kind& kind) { return kind.typescript(*this); }

// Returns true just for the first caller of a name, who must then call define. A later call by the
// same owner is an ordinary reuse; one by another owner is noted in clashes_, and the first
// declaration stands.
bool TypeScript::reserve(std::string_view name, const Kind* owner) {
  auto found = index_.find(name);
  if (found != index_.end()) {
    if (entries_[found->second].owner != owner) clashes_.push_back(std::string(name));
    return false;
  }
  index_.emplace(std::string(name), entries_.size());
  // The empty declaration holds the place, so a record is listed before the types its members
  // bring in.
  entries_.push_back({owner, {}});
  return true;
}

void TypeScript::define(std::string_view name, std::string declaration) {
  // The name must have been reserved, as the lookup result is used unchecked. Looking up the index
  // now also copes with entries added since reserve.
  entries_[index_.find(name)->second].declaration = std::move(declaration);
}

std::string TypeScript::decimal_text() {
  static constexpr std::string_view kName = "DecimalText";
  // A null owner makes repeated calls match each other, while a kind that uses the same name
  // counts as a clash.
  if (reserve(kName, nullptr)) {
    define(kName,
           "/** A decimal number written as text (\"12.5\", \"-3\"), never a JSON number. */\n"
           "export type DecimalText = string;\n");
  }
  return std::string(kName);
}

std::string TypeScript::text() const {
  std::string out;
  for (const Entry& entry : entries_) {
    if (!out.empty()) out += '\n';
    out += entry.declaration;
  }
  return out;
}

std::string typescript_literal(std::string_view text) {
  std::string out;
  append_string(out, text);  // JSON string literals are TypeScript ones
  return out;
}

namespace {

// A union or other compound expression needs parentheses before "[]".
bool needs_parentheses(std::string_view type) { return type.find(' ') != std::string_view::npos; }

}  // namespace

namespace detail {

std::string typescript_optional(TypeScript& ts, const Kind& inner) {
  std::string type = ts.type_of(inner);
  // Avoids "string | null | null" for nested optionals.
  if (inner.optional()) return type;  // already takes null
  return type + " | null";
}

std::string typescript_sequence(TypeScript& ts, const Kind& element) {
  std::string type = ts.type_of(element);
  // The test is just for a space: "string | null" gives "Array<string | null>", while "string"
  // gives "string[]".
  if (needs_parentheses(type)) return "Array<" + type + ">";
  return type + "[]";
}

std::string typescript_pair(TypeScript& ts, const Kind& a, const Kind& b) {
  return "[" + ts.type_of(a) + ", " + ts.type_of(b) + "]";
}

std::string typescript_map(TypeScript& ts, const Kind& value) { return "Record<string, " + ts.type_of(value) + ">"; }

}  // namespace detail

void RecordBase::typescript_members(TypeScript& ts, std::vector<std::string>& out) const {
  for (const Field& f : fields_) {
    if (f.presence == Presence::Flatten) {
      // A flattened field's kind must be a RecordBase. Its members join the same list, so they
      // appear directly in the enclosing type.
      static_cast<const RecordBase&>(*f.kind).typescript_members(ts, out);
      continue;
    }
    // What the page sends may leave out a field the reader does without;
    // what it receives always holds every field.
    const bool omittable = f.presence == Presence::Defaulted || f.kind->optional();
    // An optional text field "note" gives "note?: string | null" when sending and "note: string |
    // null" otherwise.
    const char* separator = ts.sending() && omittable ? "?: " : ": ";
    out.push_back(std::string(f.key) + separator + ts.type_of(*f.kind));
  }
}

std::string RecordBase::typescript(TypeScript& ts) const {
  // The name is reserved before the members are visited, so a record that contains itself gets its
  // name back instead of recursing forever.
  if (ts.reserve(name_, this)) {
    std::vector<std::string> members;
    typescript_members(ts, members);
    std::string declaration = "export interface " + name_ + " {\n";
    for (const std::string& member : members) declaration += "  " + member + ";\n";
    declaration += "}\n";
    ts.define(name_, std::move(declaration));
  }
  return name_;
}

std::string UnitEnumBase::typescript(TypeScript& ts) const {
  std::string type;
  for (std::string_view name : names_) {
    if (!type.empty()) type += " | ";
    type += typescript_literal(name);
  }
  // Without a type name the union is used inline, as in "a" | "b", and nothing is reserved.
  if (type_name_.empty()) return type;
  if (ts.reserve(type_name_, this)) {
    ts.define(type_name_, "export type " + std::string(type_name_) + " = " + type + ";\n");
  }
  return std::string(type_name_);
}

std::string TaggedBase::typescript(TypeScript& ts) const {
  if (ts.reserve(name_, this)) {
    std::string declaration = "export type " + name_ + " =";
    for (const Variant& v : variants_) {
      declaration += "\n  | { kind: " + typescript_literal(v.kind);
      std::vector<std::string> members;
      // A variant's fields are spread into its object type, as in { kind: "circle"; radius: number
      // }, so their record gets no interface from here. Without fields only kind remains.
      if (v.fields) v.fields->typescript_members(ts, members);
      for (const std::string& member : members) declaration += "; " + member;
      declaration += " }";
    }
    declaration += ";\n";
    ts.define(name_, std::move(declaration));
  }
  return name_;
}

}  // namespace tavo_base::json
