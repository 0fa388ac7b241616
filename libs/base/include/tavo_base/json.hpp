#pragma once
// Typed JSON reading and writing with the protocol's own error texts.
//
// Every record, unit enumeration and kind-tagged enumeration is described
// once, by a short declaration, and that one description serves reading (in
// object or array form), writing (keys in declaration order) and the error
// texts. The header of the type declares the hook; its source file defines
// it:
//
//   // header
//   struct Condition { std::string field; std::string op; std::string value; };
//   const tavo_base::json::Kind& tavo_json_kind(const Condition*);
//
//   // source
//   namespace json = tavo_base::json;
//   const json::Kind& tavo_json_kind(const Condition*) {
//     static const json::Record<Condition> kind{"Condition",
//         json::field("field", &Condition::field),        // required
//         json::field("op", &Condition::op),
//         json::defaulted("value", &Condition::value)};   // absent: as T{} holds it
//     return kind;
//   }
//
// A field whose member is a std::optional is optional (absent or null: none;
// the array form still needs an element unless the field is defaulted). A
// third argument gives the field another kind than its member type's, e.g.
// json::decimal_text() for an optional decimal that also takes "".
//
//   enum class Format { Fec, Csv, Sage, Ebp, Pennylane };   // names in order
//   const json::Kind& tavo_json_kind(const Format*);
//   ... static const json::UnitEnum<Format> kind{json::TypeName{"AccountingFormat"},
//                                               {"fec", "csv", "sage", "ebp", "pennylane"}};
//
//   struct GroupEdit {                      // tagged by "kind"
//     struct Create { std::string name; ... };
//     struct Delete { std::uint64_t id; std::uint64_t replacement; };
//     std::variant<Create, Delete> variant;  // alternatives in declaration order
//   };
//   ... static const json::Tagged<GroupEdit> kind{"GroupEdit",
//         json::variant<GroupEdit::Create>("create", json::field("name", &GroupEdit::Create::name), ...),
//         json::variant<GroupEdit::Delete>("delete", json::field("id", &GroupEdit::Delete::id), ...)};
//
// A variant given no fields is either a unit variant (an empty struct) or
// carries a declared record's fields (json::variant<StockOp>("stock")).
// Structs nested in the enumeration take no default member initialisers
// (g++ then cannot default-construct the variant); they are value-initialised.
//
// Reading:  json::read_text<T>(text)  — stored documents and shop answers:
//                                       repeated declared keys fail, errors
//                                       end with " at line {} column {}";
//           json::read_value<T>(text or nlohmann::json) — command arguments and
//                                       untyped values: a repeated key keeps
//                                       its last value, keys are visited in
//                                       byte order, errors carry no position.
// Writing:  json::write(value) compact; json::pretty(text) with two spaces.
// Command arguments: tavo_base/json_args.hpp.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_base/decimal.hpp"

namespace tavo_base::json {

// ---------------------------------------------------------------------------
// Parsed documents

enum class Type : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

// How a document is read. Value: as an untyped value holds it (each key once,
// with its last value, in byte order; no positions). Text: straight from the
// text (keys in text order, repeats kept, positions in errors).
enum class Mode : std::uint8_t { Value, Text };

class Document;
class TypeScript;
struct WrittenScan;

// A view of one value inside a Document; valid while the Document lives.
class Node {
 public:
  Node() = default;
  Type type() const;
  bool is_null() const { return type() == Type::Null; }
  bool boolean() const;
  std::uint64_t unsigned_value() const;
  std::int64_t signed_value() const;
  double float_value() const;
  std::string_view string() const;
  // Elements of an array, members of an object.
  std::size_t size() const;
  // Children in text order; for an object, key and value alternate.
  Node first_child() const;
  Node next_sibling() const;
  // Byte offsets of the value in its text (0 when built from a value).
  std::size_t begin_offset() const;
  std::size_t end_offset() const;
  bool valid() const { return doc_ != nullptr; }
  const Document* document() const { return doc_; }
  std::uint32_t index() const { return index_; }

 private:
  friend class Document;
  Node(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  const Document* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

class Document {
 public:
  // Parses one JSON value with nothing but blanks around it. Errors are the
  // reader's syntax texts with their position ("trailing characters at line 1
  // column 3"). The text is copied when `copy` is set; otherwise it must
  // outlive the document.
  static std::expected<Document, std::string> parse(std::string_view text, bool copy = true);
  static Document from_value(const nlohmann::json& value);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node root() const { return Node(this, 0); }
  std::string_view text() const { return {source_, source_size_}; }

  // Internal layout, public for the reader's and Node's use.
  struct Entry {
    Type type = Type::Null;
    bool in_arena = false;
    std::uint32_t count = 0;  // children of an array or object (members count once)
    std::uint32_t next = 0;   // index just past this value's subtree
    std::uint32_t begin = 0;  // byte offsets in the text
    std::uint32_t end = 0;
    union {
      std::uint64_t u;
      std::int64_t i;
      double d;
      bool b;
      struct {
        std::uint32_t offset;
        std::uint32_t length;
      } s;
    } v{};
  };
  const Entry& entry(std::uint32_t index) const { return entries_[index]; }
  std::string_view string_at(const Entry& e) const {
    return {(e.in_arena ? arena_.data() : source_) + e.v.s.offset, e.v.s.length};
  }

 private:
  friend class Parser;
  friend class ValueBuilder;
  Document() = default;
  std::vector<Entry> entries_;
  std::string arena_;                          // strings that held escapes
  std::unique_ptr<std::string> owned_source_;  // stable address across moves
  const char* source_ = "";
  std::size_t source_size_ = 0;
};

inline Type Node::type() const { return doc_->entry(index_).type; }
inline bool Node::boolean() const { return doc_->entry(index_).v.b; }
inline std::uint64_t Node::unsigned_value() const { return doc_->entry(index_).v.u; }
inline std::int64_t Node::signed_value() const { return doc_->entry(index_).v.i; }
inline double Node::float_value() const { return doc_->entry(index_).v.d; }
inline std::string_view Node::string() const { return doc_->string_at(doc_->entry(index_)); }
inline std::size_t Node::size() const { return doc_->entry(index_).count; }
inline Node Node::first_child() const { return Node(doc_, index_ + 1); }
inline Node Node::next_sibling() const { return Node(doc_, doc_->entry(index_).next); }
inline std::size_t Node::begin_offset() const { return doc_->entry(index_).begin; }
inline std::size_t Node::end_offset() const { return doc_->entry(index_).end; }

// ---------------------------------------------------------------------------
// Reading and writing kinds

class Reader;

// How one C++ type is read and written. Records, enumerations and the
// built-in types each have one, reached through KindOf<T>::get().
class Kind {
 public:
  virtual ~Kind() = default;
  // `out` points to a value-initialised object of the kind's type.
  virtual bool read(Reader& reader, Node node, void* out) const = 0;
  virtual void write(std::string& out, const void* value) const = 0;
  // An optional kind takes null (and, as a record field, absence) as none.
  virtual bool optional() const { return false; }
  // The page's TypeScript type of the kind, as a type expression; the named
  // types it needs are declared in `ts` (tavo_base/json_typescript.hpp).
  virtual std::string typescript(TypeScript& ts) const = 0;
  // Steps over one value in the very form write() gives of some value of the
  // kind, which read() therefore takes. False when the text there is not in
  // that form, or when the kind cannot tell: the text may still read.
  virtual bool skip_written(WrittenScan& /*scan*/) const { return false; }
};

// One member of an object as the reader visits it.
struct Member {
  std::string_view key;
  Node key_node;
  Node value;
};

// The state of one read: its mode and its first error.
class Reader {
 public:
  explicit Reader(Mode mode) : mode_(mode) {}
  Mode mode() const { return mode_; }

  // The members of an object in visiting order: text order with repeats in
  // Text mode, byte order with each key's last value in Value mode.
  std::vector<Member> members(Node object) const;

  // Failures. Each records the message once (the first failure wins) and
  // returns false. `at` is the byte offset that the position names.
  bool fail(std::string message, std::size_t at);
  bool invalid_type(Node got, std::string_view expected);
  bool invalid_value(Node got, std::string_view expected);
  bool invalid_length(std::size_t length, std::string_view expected, std::size_t at);

  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }
  std::size_t offset() const { return offset_; }

  // While reading inside a buffered value (a tagged operation), every error
  // names the end of that value and array forms count "elements in sequence".
  struct Buffered {
    std::size_t end;
  };
  const std::optional<Buffered>& buffered() const { return buffered_; }
  void set_buffered(std::optional<Buffered> b) { buffered_ = b; }

 private:
  Mode mode_;
  bool failed_ = false;
  std::string message_;
  std::size_t offset_ = 0;
  std::optional<Buffered> buffered_;
};

// "null", "boolean `true`", "integer `-3`", "floating point `1.5`",
// "string \"a\"", "sequence", "map".
std::string describe(Node node);
// Shortest digits that read back, plain notation, ".0" when integral.
std::string float_text(double value);

template <class T, class = void>
struct KindOf {
  // Records and enumerations: the hook declared beside the type.
  static const Kind& get() { return tavo_json_kind(static_cast<const T*>(nullptr)); }
};

#define TAVO_JSON_BUILTIN(T)  \
  template <>                 \
  struct KindOf<T> {          \
    static const Kind& get(); \
  }
TAVO_JSON_BUILTIN(bool);
TAVO_JSON_BUILTIN(std::uint64_t);
TAVO_JSON_BUILTIN(std::uint32_t);
TAVO_JSON_BUILTIN(std::int64_t);
TAVO_JSON_BUILTIN(std::int32_t);
TAVO_JSON_BUILTIN(double);
TAVO_JSON_BUILTIN(std::string);
TAVO_JSON_BUILTIN(Decimal);
TAVO_JSON_BUILTIN(nlohmann::json);  // any value, kept as it is
#undef TAVO_JSON_BUILTIN

// Optional decimal text: absent, null and "" are none; other strings parse
// with the decimal parser's own message on failure. For std::optional<Decimal>.
const Kind& decimal_text();

namespace detail {
// The shared halves of the generic kinds; the templates only adapt storage.
bool read_optional(Reader& r, Node n, const Kind& inner, void* out, void* (*emplace)(void*));
void write_optional(std::string& out, const Kind& inner, const void* value);
bool skip_written_optional(WrittenScan& scan, const Kind& inner);
bool read_sequence(Reader& r, Node n, const Kind& element, void* out, void* (*append)(void*));
void write_sequence(std::string& out, const Kind& element, const void* first, std::size_t count, std::size_t stride);
bool skip_written_sequence(WrittenScan& scan, const Kind& element);
bool read_pair(Reader& r, Node n, const Kind& a, const Kind& b, void* first, void* second);
void write_pair(std::string& out, const Kind& a, const Kind& b, const void* first, const void* second);
// Maps: keys are texts, or unsigned integers written as decimal text.
bool read_map(Reader& r, Node n, bool numeric_keys, const Kind& value, void* out,
              void* (*slot)(void* map, std::string_view text_key, std::uint64_t number_key));
void write_map_key(std::string& out, bool& first, std::string_view key);
// TypeScript of the generic kinds.
std::string typescript_optional(TypeScript& ts, const Kind& inner);
std::string typescript_sequence(TypeScript& ts, const Kind& element);
std::string typescript_pair(TypeScript& ts, const Kind& a, const Kind& b);
std::string typescript_map(TypeScript& ts, const Kind& value);

template <class T>
class OptionalKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    return read_optional(r, n, KindOf<T>::get(), out,
                         [](void* o) -> void* { return &static_cast<std::optional<T>*>(o)->emplace(); });
  }
  void write(std::string& out, const void* value) const override {
    const auto& v = *static_cast<const std::optional<T>*>(value);
    write_optional(out, KindOf<T>::get(), v ? &*v : nullptr);
  }
  bool optional() const override { return true; }
  std::string typescript(TypeScript& ts) const override { return typescript_optional(ts, KindOf<T>::get()); }
  bool skip_written(WrittenScan& scan) const override { return skip_written_optional(scan, KindOf<T>::get()); }
};

template <class T>
class VectorKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    // Room for every element at once: a page of rows is not moved as it grows.
    if (n.type() == Type::Array) static_cast<std::vector<T>*>(out)->reserve(n.size());
    return read_sequence(r, n, KindOf<T>::get(), out,
                         [](void* o) -> void* { return &static_cast<std::vector<T>*>(o)->emplace_back(); });
  }
  void write(std::string& out, const void* value) const override {
    const auto& v = *static_cast<const std::vector<T>*>(value);
    write_sequence(out, KindOf<T>::get(), v.data(), v.size(), sizeof(T));
  }
  std::string typescript(TypeScript& ts) const override { return typescript_sequence(ts, KindOf<T>::get()); }
  bool skip_written(WrittenScan& scan) const override { return skip_written_sequence(scan, KindOf<T>::get()); }
};

template <class A, class B>
class PairKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    auto& p = *static_cast<std::pair<A, B>*>(out);
    return read_pair(r, n, KindOf<A>::get(), KindOf<B>::get(), &p.first, &p.second);
  }
  void write(std::string& out, const void* value) const override {
    const auto& p = *static_cast<const std::pair<A, B>*>(value);
    write_pair(out, KindOf<A>::get(), KindOf<B>::get(), &p.first, &p.second);
  }
  std::string typescript(TypeScript& ts) const override {
    return typescript_pair(ts, KindOf<A>::get(), KindOf<B>::get());
  }
};

template <class K, class V>
class MapKind final : public Kind {
  static_assert(std::is_same_v<K, std::string> || std::is_same_v<K, std::uint64_t>,
                "map keys are texts or unsigned integers");

 public:
  bool read(Reader& r, Node n, void* out) const override {
    return read_map(r, n, std::is_same_v<K, std::uint64_t>, KindOf<V>::get(), out,
                    [](void* m, std::string_view text_key, std::uint64_t number_key) -> void* {
                      auto& map = *static_cast<std::map<K, V>*>(m);
                      if constexpr (std::is_same_v<K, std::string>) {
                        (void)number_key;
                        auto& slot = map[std::string(text_key)];
                        slot = V{};  // a repeated key keeps its later value
                        return &slot;
                      } else {
                        (void)text_key;
                        auto& slot = map[number_key];
                        slot = V{};
                        return &slot;
                      }
                    });
  }
  void write(std::string& out, const void* value) const override {
    const auto& map = *static_cast<const std::map<K, V>*>(value);
    out += '{';
    bool first = true;
    for (const auto& [k, v] : map) {
      if constexpr (std::is_same_v<K, std::string>) {
        write_map_key(out, first, k);
      } else {
        write_map_key(out, first, std::to_string(k));
      }
      KindOf<V>::get().write(out, &v);
    }
    out += '}';
  }
  std::string typescript(TypeScript& ts) const override { return typescript_map(ts, KindOf<V>::get()); }
};
}  // namespace detail

template <class T>
struct KindOf<std::optional<T>> {
  static const Kind& get() {
    static const detail::OptionalKind<T> kind;
    return kind;
  }
};
template <class T>
struct KindOf<std::vector<T>> {
  static const Kind& get() {
    static const detail::VectorKind<T> kind;
    return kind;
  }
};
template <class A, class B>
struct KindOf<std::pair<A, B>> {
  static const Kind& get() {
    static const detail::PairKind<A, B> kind;
    return kind;
  }
};
template <class K, class V>
struct KindOf<std::map<K, V>> {
  static const Kind& get() {
    static const detail::MapKind<K, V> kind;
    return kind;
  }
};

// ---------------------------------------------------------------------------
// Records

enum class Presence : std::uint8_t { Required, Defaulted, Flatten };

template <class T, class M>
struct FieldSpec {
  std::string_view key;
  Presence presence;
  M T::* member;
  const Kind* kind;
};

// A field read by its member's kind: required, or optional for std::optional.
template <class T, class M>
FieldSpec<T, M> field(std::string_view key, M T::* member) {
  return {key, Presence::Required, member, &KindOf<M>::get()};
}
template <class T, class M>
FieldSpec<T, M> field(std::string_view key, M T::* member, const Kind& kind) {
  return {key, Presence::Required, member, &kind};
}
// A field that may be absent (object form) or missing at the end of the array
// form; it then keeps the value that T{} gives it.
template <class T, class M>
FieldSpec<T, M> defaulted(std::string_view key, M T::* member) {
  return {key, Presence::Defaulted, member, &KindOf<M>::get()};
}
template <class T, class M>
FieldSpec<T, M> defaulted(std::string_view key, M T::* member, const Kind& kind) {
  return {key, Presence::Defaulted, member, &kind};
}
// An embedded record whose keys are written (and read) at this record's level.
template <class T, class M>
FieldSpec<T, M> flatten(M T::* member) {
  return {{}, Presence::Flatten, member, &KindOf<M>::get()};
}

class RecordBase : public Kind {
 public:
  struct Field {
    std::string_view key;
    Presence presence;
    const Kind* kind;
    std::size_t offset;
  };
  // `name` as the texts name it: "Options", "variant GroupEdit::Delete".
  RecordBase(std::string_view name, std::vector<Field> fields);

  bool read(Reader& r, Node n, void* out) const override;
  void write(std::string& out, const void* value) const override;
  // An interface named after the record, keys in declaration order.
  std::string typescript(TypeScript& ts) const override;
  // Every key in declaration order, as write() puts them.
  bool skip_written(WrittenScan& scan) const override;
  // The interface's members as "key: Type", flattened records' in place.
  void typescript_members(TypeScript& ts, std::vector<std::string>& out) const;

  // The record's keys and values without braces, after `first` entries.
  void write_fields(std::string& out, const void* value, bool& first) const;
  // The object form, passing over `skip_key` (the tag of a tagged value).
  bool read_object(Reader& r, Node object, void* out, std::string_view skip_key) const;
  // The array form from `count` elements starting at `first` inside `array`.
  bool read_elements(Reader& r, Node array, Node first, std::size_t count, void* out) const;

  const std::string& expected() const { return expected_; }
  const std::string& length_text() const { return length_text_; }
  std::size_t field_count() const { return fields_.size(); }

 private:
  std::string name_;         // "Options"
  std::string expected_;     // "struct Options"
  std::string length_text_;  // "struct Options with 3 elements"
  std::vector<Field> fields_;
  bool has_flatten_ = false;
  // Each field's key as write() puts it, after the "{" or "," before it:
  // what skip_written() compares. None when the written form is not checked
  // (a flattened record, a key the writer escapes).
  std::vector<std::string> written_keys_;
};

template <class T>
class Record final : public RecordBase {
 public:
  template <class... M>
  explicit Record(std::string_view name, FieldSpec<T, M>... specs) : RecordBase(name, make_fields(specs...)) {}

 private:
  template <class... M>
  static std::vector<Field> make_fields(FieldSpec<T, M>... specs) {
    const T probe{};
    const auto* base = reinterpret_cast<const char*>(&probe);
    return {Field{specs.key, specs.presence, specs.kind,
                  static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*specs.member)) - base)}...};
  }
};

// ---------------------------------------------------------------------------
// Unit enumerations: the values 0, 1, … of E bear the names in order.

// The name the page's types give a unit enumeration.
struct TypeName {
  std::string_view name;
};

class UnitEnumBase : public Kind {
 public:
  UnitEnumBase(TypeName type_name, std::vector<std::string_view> names);
  bool read(Reader& r, Node n, void* out) const override;
  void write(std::string& out, const void* value) const override;
  // A named union of the names' string literals; unnamed: the union itself.
  std::string typescript(TypeScript& ts) const override;
  std::string_view name(std::size_t index) const { return names_.at(index); }
  std::optional<std::size_t> index_of(std::string_view name) const;
  std::size_t size() const { return names_.size(); }

 protected:
  virtual void store(void* out, std::size_t index) const = 0;
  virtual std::size_t load(const void* value) const = 0;

 private:
  std::string_view type_name_;
  std::vector<std::string_view> names_;
};

template <class E>
class UnitEnum final : public UnitEnumBase {
  static_assert(std::is_enum_v<E>);

 public:
  UnitEnum(std::initializer_list<std::string_view> names) : UnitEnumBase({}, names) {}
  UnitEnum(TypeName type_name, std::initializer_list<std::string_view> names) : UnitEnumBase(type_name, names) {}

 private:
  void store(void* out, std::size_t index) const override { *static_cast<E*>(out) = static_cast<E>(index); }
  std::size_t load(const void* value) const override { return static_cast<std::size_t>(*static_cast<const E*>(value)); }
};

// The name of a unit enumeration's value, and the value of a name.
template <class E>
std::string_view enum_name(E value) {
  return static_cast<const UnitEnumBase&>(KindOf<E>::get()).name(static_cast<std::size_t>(value));
}
template <class E>
std::optional<E> enum_from_name(std::string_view name) {
  auto index = static_cast<const UnitEnumBase&>(KindOf<E>::get()).index_of(name);
  if (!index) return std::nullopt;
  return static_cast<E>(*index);
}

// ---------------------------------------------------------------------------
// Kind-tagged enumerations: T holds `std::variant<...> variant`, whose
// alternatives are the variants in declaration order.

template <class A, class... M>
struct VariantSpec {
  using type = A;
  std::string_view kind;
  std::tuple<FieldSpec<A, M>...> fields;
};

template <class A, class... M>
VariantSpec<A, M...> variant(std::string_view kind, FieldSpec<A, M>... fields) {
  return {kind, {fields...}};
}

class TaggedBase : public Kind {
 public:
  struct Variant {
    std::string_view kind;
    const RecordBase* fields;  // nullptr: a unit variant
  };
  bool read(Reader& r, Node n, void* out) const override;
  void write(std::string& out, const void* value) const override;
  // A union named after the enumeration, one member per variant.
  std::string typescript(TypeScript& ts) const override;
  const std::string& expected() const { return expected_; }

 protected:
  explicit TaggedBase(std::string_view name) : name_(name), expected_("internally tagged enum " + name_) {}
  void set_variants(std::vector<Variant> variants);
  // The enumeration's name and a variant's kind give "Enum::Kind".
  std::string variant_name(std::string_view kind) const;
  virtual void* emplace(void* out, std::size_t index) const = 0;
  virtual std::size_t index_of(const void* value) const = 0;
  virtual const void* alternative(const void* value) const = 0;
  std::vector<std::unique_ptr<RecordBase>> owned_;

 private:
  std::string name_;
  std::string expected_;
  std::vector<Variant> variants_;
  std::string names_list_;  // "one of `active`, `stock`, `value`"
};

template <class T>
class Tagged final : public TaggedBase {
  using V = decltype(T::variant);

 public:
  template <class... S>
  explicit Tagged(std::string_view name, S... specs) : TaggedBase(name) {
    static_assert(sizeof...(S) == std::variant_size_v<V>, "one variant per alternative, in order");
    std::vector<Variant> variants;
    add_all(variants, std::index_sequence_for<S...>{}, specs...);
    set_variants(std::move(variants));
  }

 private:
  template <std::size_t... I, class... S>
  void add_all(std::vector<Variant>& out, std::index_sequence<I...>, S... specs) {
    (add<I>(out, specs), ...);
  }
  template <std::size_t I, class A, class... M>
  void add(std::vector<Variant>& out, const VariantSpec<A, M...>& spec) {
    static_assert(std::is_same_v<A, std::variant_alternative_t<I, V>>, "variants in the order of the alternatives");
    if constexpr (sizeof...(M) > 0) {
      auto record =
          std::apply([&](auto... f) { return std::make_unique<Record<A>>("variant " + variant_name(spec.kind), f...); },
                     spec.fields);
      out.push_back({spec.kind, record.get()});
      owned_.push_back(std::move(record));
    } else if constexpr (std::is_empty_v<A>) {
      out.push_back({spec.kind, nullptr});
    } else {
      out.push_back({spec.kind, &static_cast<const RecordBase&>(KindOf<A>::get())});
    }
  }
  void* emplace(void* out, std::size_t index) const override {
    return emplace_at(*static_cast<T*>(out), index, std::make_index_sequence<std::variant_size_v<V>>{});
  }
  template <std::size_t... I>
  static void* emplace_at(T& t, std::size_t index, std::index_sequence<I...>) {
    void* result = nullptr;
    ((index == I ? (result = &t.variant.template emplace<I>(), true) : false) || ...);
    return result;
  }
  std::size_t index_of(const void* value) const override { return static_cast<const T*>(value)->variant.index(); }
  const void* alternative(const void* value) const override {
    return std::visit([](const auto& a) -> const void* { return &a; }, static_cast<const T*>(value)->variant);
  }
};

// ---------------------------------------------------------------------------
// Entry points

namespace detail {
// Each returns the error text, or nothing.
std::optional<std::string> read_text(std::string_view text, const Kind& kind, void* out);
std::optional<std::string> read_value_text(std::string_view text, const Kind& kind, void* out);
std::optional<std::string> read_value(const nlohmann::json& value, const Kind& kind, void* out);
std::optional<std::string> read_node(Node node, Mode mode, const Kind& kind, void* out);
bool is_written_form(std::string_view text, const Kind& kind);
}  // namespace detail

// Straight from text: stored documents, shop answers.
template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  T out{};
  if (auto error = detail::read_text(text, KindOf<T>::get(), &out)) return std::unexpected(std::move(*error));
  return out;
}
// Whether `text` is, byte for byte, what json::write gives of some T, so
// that read_text<T>(text) surely takes it: a check that builds no value.
// False says nothing either way (escaped strings, kinds that cannot tell):
// read the text to know.
template <class T>
bool is_written_form(std::string_view text) {
  return detail::is_written_form(text, KindOf<T>::get());
}
// From an untyped value, or from text parsed into one first.
template <class T, class J>
  requires std::same_as<J, nlohmann::json>
std::expected<T, std::string> read_value(const J& value) {
  T out{};
  if (auto error = detail::read_value(value, KindOf<T>::get(), &out)) return std::unexpected(std::move(*error));
  return out;
}
template <class T>
std::expected<T, std::string> read_value(std::string_view text) {
  T out{};
  if (auto error = detail::read_value_text(text, KindOf<T>::get(), &out)) return std::unexpected(std::move(*error));
  return out;
}
template <class T>
std::expected<T, std::string> read(Node node, Mode mode) {
  T out{};
  if (auto error = detail::read_node(node, mode, KindOf<T>::get(), &out)) return std::unexpected(std::move(*error));
  return out;
}

// Untyped values, parsed by the same parser (so "2.0", "1e3" and integers
// beyond 64 bits are floating point, as everywhere else).
std::expected<nlohmann::json, std::string> parse_untyped(std::string_view text);

// Compact JSON text.
template <class T>
std::string write(const T& value) {
  std::string out;
  KindOf<T>::get().write(out, &value);
  return out;
}
template <class T>
void write_to(std::string& out, const T& value) {
  KindOf<T>::get().write(out, &value);
}

// Two-space indentation, one member or element per line, ": " after keys,
// "[]" and "{}" for empty containers, no final newline. `compact` must be
// valid JSON as the writer produces it.
std::string pretty(std::string_view compact);

// Pieces of JSON text, for writers of their own.
void append_string(std::string& out, std::string_view text);  // quoted, escaped
void append_unsigned(std::string& out, std::uint64_t value);
void append_signed(std::string& out, std::int64_t value);
// Shortest form, ".0" when integral, exponent for very large or small values;
// null when not finite.
void append_double(std::string& out, double value);

// ---------------------------------------------------------------------------
// Entry writers: one object written entry by entry, for record writers that
// are not declared as a Record.

class ObjectWriter {
 public:
  // Writes "{" into `out`; finish() writes "}".
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  // Writes "," unless this is the first entry, then the quoted key and ":".
  void key(std::string_view key);
  void finish() { out_ += '}'; }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

void write_text_entry(ObjectWriter& object, std::string_view key, std::string_view value);
void write_optional_text_entry(ObjectWriter& object, std::string_view key, const std::optional<std::string>& value);
void write_unsigned_entry(ObjectWriter& object, std::string_view key, std::uint64_t value);
void write_unsigned32_entry(ObjectWriter& object, std::string_view key, std::uint32_t value);
void write_signed_entry(ObjectWriter& object, std::string_view key, std::int64_t value);
void write_bool_entry(ObjectWriter& object, std::string_view key, bool value);
void write_id_list_entry(ObjectWriter& object, std::string_view key, const std::vector<std::uint64_t>& ids);
void write_text_map_entry(ObjectWriter& object, std::string_view key, const std::map<std::string, std::string>& map);
// Any value with a kind (records, lists of records, enumerations).
template <class T>
void write_entry(ObjectWriter& object, std::string_view key, const T& value) {
  object.key(key);
  KindOf<T>::get().write(object.out(), &value);
}

}  // namespace tavo_base::json
