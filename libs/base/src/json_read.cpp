// Typed reading: the built-in kinds, records, unit and tagged enumerations,
// and the texts of their failures.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "json_internal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_base::json {

// ---------------------------------------------------------------------------
// Descriptions of received values

namespace {

// Rust's debug form of a string: quotes, backslashes and control characters
// escaped with a backslash, other invisible characters as \u{…}.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one byte scanner, clearer as one loop.
void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  auto hex_escape = [&](std::uint32_t cp) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, cp, 16);
    (void)ec;
    out += "\\u{";
    out.append(buf, end);
    out += '}';
  };
  while (i < s.size()) {
    const unsigned char c = u[i];
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            hex_escape(c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    std::size_t len = utf8_sequence_length(u + i, s.size() - i);
    if (len == 0) {  // not from a parsed document; keep the byte
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const unsigned lead_bits = len == 2 ? 0x1F : 0x0F >> (len - 3);  // 2: 5 bits, 3: 4, 4: 3
    std::uint32_t cp = c & lead_bits;
    // Takes six bits from each further byte: E2 80 8B gives 2, then 0x80, then 0x200B, which the
    // next test finds invisible.
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (u[i + k] & 0x3F);
    const bool invisible = (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
                           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
    if (invisible) {
      hex_escape(cp);
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out += '"';
}

// Shortest digits of |value| and the position of the decimal point relative
// to them: value = 0.DIGITS × 10^point.
void shortest_digits(double value, std::string& digits, int& point) {
  // Asks for scientific form because it has one fixed shape: 1234.5 prints as 1.2345e+03, which
  // gives the digits 12345 and, from exponent 3, point 4. Zero gives the digit 0 and point 1. The
  // value must be finite, since "inf" and "nan" have no exponent to find.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const auto e = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  point = exponent + 1;
}

std::string names_list(const std::vector<std::string_view>& names) {
  // unknown_variant compares against this exact text to leave out "expected", so both places must
  // change together.
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string unknown_variant(std::string_view got, const std::string& list) {
  if (list == "there are no variants") return "unknown variant `" + std::string(got) + "`, " + list;
  return "unknown variant `" + std::string(got) + "`, expected " + list;
}

std::string elements_in_sequence(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace

// Plain decimal text, which describe() puts in its messages. Unlike append_double it does not
// switch to an exponent, so 1e21 comes out as a 1, 21 zeros and ".0". That ending tells a floating
// point 2.0 from the integer 2.
std::string float_text(double value) {
  if (value != value) return "NaN";
  if (value == std::numeric_limits<double>::infinity()) return "inf";
  if (value == -std::numeric_limits<double>::infinity()) return "-inf";
  std::string digits;
  int point = 0;
  shortest_digits(value, digits, point);
  std::string out = std::signbit(value) ? "-" : "";
  const int n = static_cast<int>(digits.size());
  // Three places for the point: 0.05 has digits 5 and point -1 and gets one zero after "0."; 300
  // has digits 3 and point 3 and is padded with two zeros; 12.5 has digits 125 and point 2 and is
  // split.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// The JSON form of a double. NaN and the infinities have no JSON number and become null, so they
// do not read back as numbers; -0.0 keeps its sign because signbit is tested before the zero case.
void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return;
  }
  std::string digits;
  int kk = 0;  // 10^(kk-1) <= |value| < 10^kk
  shortest_digits(value, digits, kk);
  const int length = static_cast<int>(digits.size());
  const int k = kk - length;  // exponent of the last digit
  // Whole numbers up to 16 digits stay plain: 1e15 has kk 16 and is written with its 15 zeros and
  // ".0", while 1e16 has kk 17 and goes to the exponent form.
  if (0 <= k && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (-5 < kk && kk <= 0) {
    // 0.00001 has kk -4 and still comes here; 0.000001 has kk -5 and is written as 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

std::string describe(Node node) {
  switch (node.type()) {
    case Type::Null: return "null";
    case Type::Bool: return node.boolean() ? "boolean `true`" : "boolean `false`";
    case Type::Unsigned: return "integer `" + std::to_string(node.unsigned_value()) + "`";
    case Type::Signed: return "integer `" + std::to_string(node.signed_value()) + "`";
    case Type::Float: return "floating point `" + float_text(node.float_value()) + "`";
    case Type::String: {
      std::string out = "string ";
      append_debug_string(out, node.string());
      return out;
    }
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "null";
}

// ---------------------------------------------------------------------------
// Reader

std::vector<Member> Reader::members(Node object) const {
  std::vector<Member> out;
  out.reserve(object.size());
  Node child = object.first_child();
  for (std::size_t k = 0; k < object.size(); ++k) {
    Node value = child.next_sibling();
    out.push_back({child.string(), child, value});
    child = value.next_sibling();
  }
  // Value mode mimics an untyped object, with keys in order and each held once:
  // {"b":1,"a":2,"b":3} gives a = 2 and b = 3. Text mode keeps the text's order and its
  // duplicates.
  if (mode_ == Mode::Value) {
    // Looks for a neighbour that is not strictly greater, which catches both disorder and
    // duplicates; input already in order skips the sort.
    const bool ordered = std::adjacent_find(out.begin(), out.end(), [](const Member& a, const Member& b) {
                           return a.key >= b.key;
                         }) == out.end();
    if (!ordered) {
      // Must be stable: the last of equal keys is kept below, and that has to be the last one in
      // the text.
      std::stable_sort(out.begin(), out.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
      // Of equal keys keep the last, as an untyped value holds them.
      std::vector<Member> unique;
      unique.reserve(out.size());
      for (std::size_t k = 0; k < out.size(); ++k) {
        if (k + 1 < out.size() && out[k + 1].key == out[k].key) continue;
        unique.push_back(out[k]);
      }
      out.swap(unique);
    }
  }
  return out;
}

// Keeps the first failure, so a later one on the way out cannot replace it. While a tagged value's
// fields are being read, the given offset gives way to the end of that value. Returns false so
// that readers can return the call directly.
bool Reader::fail(std::string message, std::size_t at) {
  if (failed_) return false;
  failed_ = true;
  message_ = std::move(message);
  offset_ = buffered_ ? buffered_->end : at;
  return false;
}

bool Reader::invalid_type(Node got, std::string_view expected) {
  // A container is reported at its opening bracket, a scalar just after its last byte.
  const bool container = got.type() == Type::Array || got.type() == Type::Object;
  return fail("invalid type: " + describe(got) + ", expected " + std::string(expected),
              container ? got.begin_offset() : got.end_offset());
}

bool Reader::invalid_value(Node got, std::string_view expected) {
  return fail("invalid value: " + describe(got) + ", expected " + std::string(expected), got.end_offset());
}

bool Reader::invalid_length(std::size_t length, std::string_view expected, std::size_t at) {
  return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected), at);
}

namespace {

// Calls fn(key, key_node, value) per member in the reader's visiting order;
// stops when fn returns false.
template <class F>
bool for_each_member(Reader& r, Node object, F&& fn) {
  // Text mode walks the entries without building a list and lets duplicates through, which is what
  // allows the callers to report duplicate fields.
  if (r.mode() == Mode::Text) {
    Node child = object.first_child();
    for (std::size_t k = 0; k < object.size(); ++k) {
      Node value = child.next_sibling();
      if (!fn(child.string(), child, value)) return false;
      child = value.next_sibling();
    }
    return true;
  }
  const std::vector<Member> members = r.members(object);
  return std::ranges::all_of(members, [&](const Member& m) { return fn(m.key, m.key_node, m.value); });
}

// ---------------------------------------------------------------------------
// Built-in kinds

template <class T>
class IntegerKind final : public Kind {
 public:
  explicit IntegerKind(const char* name) : name_(name) {}
  bool read(Reader& r, Node n, void* out) const override {
    auto& v = *static_cast<T*>(out);
    if (n.type() == Type::Unsigned) {
      // The bound is compared in 64 bits before narrowing: 4294967296 read as u32 fails here,
      // where a cast first would give 0.
      if (n.unsigned_value() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return r.invalid_value(n, name_);
      }
      v = static_cast<T>(n.unsigned_value());
      return true;
    }
    if (n.type() == Type::Signed) {
      const auto s = n.signed_value();
      // The parser makes signed entries for negative numbers only, so an unsigned target refuses
      // them without looking at the value.
      if constexpr (std::is_unsigned_v<T>) {
        return r.invalid_value(n, name_);
      } else {
        if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return r.invalid_value(n, name_);
        v = static_cast<T>(s);
        return true;
      }
    }
    // Floating point entries end here, even 2.0: an integer field takes no number written with a
    // fraction or exponent.
    return r.invalid_type(n, name_);
  }
  void write(std::string& out, const void* value) const override {
    const T v = *static_cast<const T*>(value);
    if constexpr (std::is_unsigned_v<T>) {
      append_unsigned(out, v);
    } else {
      append_signed(out, v);
    }
  }
  std::string typescript(TypeScript&) const override { return "number"; }
  bool skip_written(WrittenScan& scan) const override {
    if constexpr (std::is_unsigned_v<T>) {
      return skip_written_unsigned(scan, std::numeric_limits<T>::max());
    } else {
      return skip_written_signed(scan, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
  }

 private:
  const char* name_;
};

class BoolKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    if (n.type() != Type::Bool) return r.invalid_type(n, "a boolean");
    *static_cast<bool*>(out) = n.boolean();
    return true;
  }
  void write(std::string& out, const void* value) const override {
    out += *static_cast<const bool*>(value) ? "true" : "false";
  }
  std::string typescript(TypeScript&) const override { return "boolean"; }
  bool skip_written(WrittenScan& scan) const override { return skip_written_bool(scan); }
};

class StringKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    if (n.type() != Type::String) return r.invalid_type(n, "a string");
    // Copies the text, since the node's view points into the Document, which read_text drops on
    // return.
    static_cast<std::string*>(out)->assign(n.string());
    return true;
  }
  void write(std::string& out, const void* value) const override {
    append_string(out, *static_cast<const std::string*>(value));
  }
  std::string typescript(TypeScript&) const override { return "string"; }
  bool skip_written(WrittenScan& scan) const override { return skip_written_string(scan); }
};

class DoubleKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    auto& v = *static_cast<double*>(out);
    // Integers are accepted for a double too. Beyond 2^53 the conversion rounds, so
    // 9007199254740993 becomes 9007199254740992.
    switch (n.type()) {
      case Type::Unsigned: v = static_cast<double>(n.unsigned_value()); return true;
      case Type::Signed: v = static_cast<double>(n.signed_value()); return true;
      case Type::Float: v = n.float_value(); return true;
      default: return r.invalid_type(n, "f64");
    }
  }
  void write(std::string& out, const void* value) const override {
    append_double(out, *static_cast<const double*>(value));
  }
  std::string typescript(TypeScript&) const override { return "number"; }
};

}  // namespace

// These get() functions each return one shared instance, built on first use, which avoids
// depending on the start-up order of other statics. Reading changes no state in the kinds, so one
// instance serves all callers.
const Kind& KindOf<bool>::get() {
  static const BoolKind kind;
  return kind;
}
const Kind& KindOf<std::uint64_t>::get() {
  static const IntegerKind<std::uint64_t> kind("u64");
  return kind;
}
const Kind& KindOf<std::uint32_t>::get() {
  static const IntegerKind<std::uint32_t> kind("u32");
  return kind;
}
const Kind& KindOf<std::int64_t>::get() {
  static const IntegerKind<std::int64_t> kind("i64");
  return kind;
}
const Kind& KindOf<std::int32_t>::get() {
  static const IntegerKind<std::int32_t> kind("i32");
  return kind;
}
const Kind& KindOf<double>::get() {
  static const DoubleKind kind;
  return kind;
}
const Kind& KindOf<std::string>::get() {
  static const StringKind kind;
  return kind;
}
// ---------------------------------------------------------------------------
// Generic kinds

namespace detail {

// Null returns before emplace, so the destination keeps what it held; it must start empty for null
// to mean absent. Otherwise the value is created first and filled in place, so after a failure it
// may be left partly read.
bool read_optional(Reader& r, Node n, const Kind& inner, void* out, void* (*emplace)(void*)) {
  if (n.type() == Type::Null) return true;
  return inner.read(r, n, emplace(out));
}

// Appends an element, then reads into it before the next append, so a pointer that growth makes
// invalid is no longer in use. Nothing here clears out first, and on failure the elements so far
// remain.
bool read_sequence(Reader& r, Node n, const Kind& element, void* out, void* (*append)(void*)) {
  if (n.type() != Type::Array) return r.invalid_type(n, "a sequence");
  Node child = n.first_child();
  for (std::size_t k = 0; k < n.size(); ++k) {
    if (!element.read(r, child, append(out))) return false;
    child = child.next_sibling();
  }
  return true;
}

// Elements beyond what a fixed-size array form takes.
bool too_many_elements(Reader& r, Node array, Node extra, std::size_t count, std::size_t taken) {
  // The error depends on how the array is read. For [1,2,3] read as a pair, a buffered read
  // reports "invalid length 3, expected 2 elements in sequence"; Text mode reports trailing
  // characters at column 6, where the 3 stands; Value mode gives the full length and expects fewer
  // elements.
  if (r.buffered()) return r.invalid_length(count, elements_in_sequence(taken), array.end_offset());
  if (r.mode() == Mode::Text) return r.fail("trailing characters", extra.begin_offset() + 1);
  return r.invalid_length(count, "fewer elements in array", array.end_offset());
}

bool read_pair(Reader& r, Node n, const Kind& a, const Kind& b, void* first, void* second) {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  if (n.type() != Type::Array) return r.invalid_type(n, kExpected);
  if (n.size() == 0) return r.invalid_length(0, kExpected, n.end_offset());
  Node e = n.first_child();
  if (!a.read(r, e, first)) return false;
  if (n.size() == 1) return r.invalid_length(1, kExpected, n.end_offset());
  e = e.next_sibling();
  if (!b.read(r, e, second)) return false;
  if (n.size() > 2) return too_many_elements(r, n, e.next_sibling(), n.size(), 2);
  return true;
}

// Reads each member into the place that slot returns for its key. With numeric_keys the key text
// must be a plain unsigned 64-bit number; without it number_key is passed as 0. A duplicate key in
// Text mode calls slot again.
bool read_map(Reader& r, Node n, bool numeric_keys, const Kind& value, void* out,
              void* (*slot)(void* map, std::string_view text_key, std::uint64_t number_key)) {
  if (n.type() != Type::Object) return r.invalid_type(n, "a map");
  return for_each_member(r, n, [&](std::string_view key, Node key_node, Node v) {
    std::uint64_t number = 0;
    if (numeric_keys) {
      const char* first = key.data();
      const char* last = key.data() + key.size();
      if (key.empty() || (key[0] != '-' && (key[0] < '0' || key[0] > '9'))) {
        return r.fail("invalid value: expected key to be a number in quotes", key_node.end_offset());
      }
      // A negative integer gets its own message: "-5" is named as an integer where u64 is
      // expected, while "-0", "-x" and values below the signed range are reported as not being a
      // number in quotes.
      if (key[0] == '-') {
        std::int64_t negative = 0;
        auto [p, ec] = std::from_chars(first, last, negative);
        if (ec == std::errc() && p == last && negative != 0) {
          return r.fail("invalid value: integer `" + std::string(key) + "`, expected u64", key_node.end_offset());
        }
        return r.fail("invalid value: expected key to be a number in quotes", key_node.end_offset());
      }
      auto [p, ec] = std::from_chars(first, last, number);
      // Comparing p with last catches text after the digits, as in "12a". The last test refuses
      // leading zeros, so "7" and "07" cannot both name key 7; "0" alone passes.
      if (ec != std::errc() || p != last || (key.size() > 1 && key[0] == '0')) {
        return r.fail("invalid value: expected key to be a number in quotes", key_node.end_offset());
      }
    }
    return value.read(r, v, slot(out, key, number));
  });
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Records

RecordBase::RecordBase(std::string_view name, std::vector<Field> fields)
    : name_(name), expected_("struct " + name_), fields_(std::move(fields)) {
  if (fields_.size() > 64) std::abort();  // the presence mask holds 64 fields
  std::size_t count = 0;
  for (const auto& f : fields_) {
    if (f.presence == Presence::Flatten) {
      has_flatten_ = true;
    } else {
      ++count;
    }
  }
  length_text_ = expected_ + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  written_keys_ = written_keys(fields_);
}

// Accepts both forms of a record: an object by key or an array by position. The empty skip key
// means that no member is passed over.
bool RecordBase::read(Reader& r, Node n, void* out) const {
  switch (n.type()) {
    case Type::Object: return read_object(r, n, out, {});
    case Type::Array: return read_elements(r, n, n.first_child(), n.size(), out);
    default: return r.invalid_type(n, expected_);
  }
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the object form's rules read best in one place.
bool RecordBase::read_object(Reader& r, Node object, void* out, std::string_view skip_key) const {
  auto* base = static_cast<char*>(out);
  std::uint64_t seen = 0;
  const bool skipping = !skip_key.empty();
  // Keys mostly come in declaration order: the search starts after the
  // field last found.
  std::size_t after_last = 0;
  const bool ok = for_each_member(r, object, [&](std::string_view key, Node key_node, Node value) {
    if (skipping && key == skip_key) return true;
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      // Wraps around so that each field is tried once: with three fields and after_last 2 the
      // order is 2, 0, 1.
      const std::size_t i = after_last + k < fields_.size() ? after_last + k : after_last + k - fields_.size();
      const Field& f = fields_[i];
      if (f.presence == Presence::Flatten || f.key != key) continue;
      after_last = i + 1;
      const std::uint64_t bit = std::uint64_t{1} << i;
      // Reached in Text mode only, since Value mode has already dropped duplicates.
      if (seen & bit) return r.fail("duplicate field `" + std::string(key) + "`", key_node.end_offset());
      seen |= bit;
      return f.kind->read(r, value, base + f.offset);
    }
    return true;  // keys the record does not declare are skipped
  });
  if (!ok) return false;
  // Embedded records get the same object again and pick their own keys from it, since the pass
  // above ignores them. This comes before the check for missing fields, so a failure inside an
  // embedded record is reported ahead of a missing outer field. The kind of a Flatten field must
  // be a RecordBase, as the cast does not check.
  if (has_flatten_) {
    for (const Field& f : fields_) {
      if (f.presence != Presence::Flatten) continue;
      const auto& inner = static_cast<const RecordBase&>(*f.kind);
      if (!inner.read_object(r, object, base + f.offset, skip_key)) return false;
    }
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    // An absent field that is not required, or whose kind is optional, keeps the value the
    // destination came with.
    if (f.presence != Presence::Required || (seen >> i) & 1 || f.kind->optional()) continue;
    return r.fail("missing field `" + std::string(f.key) + "`", object.end_offset());
  }
  return true;
}

// Fills fields in declaration order from count elements starting at first, which lets TaggedBase
// pass an array without its tag. position counts fields and taken counts elements used. With a
// required, a defaulted and a required field but one element, the defaulted one is passed over and
// the error gives length 2.
bool RecordBase::read_elements(Reader& r, Node array, Node first, std::size_t count, void* out) const {
  auto* base = static_cast<char*>(out);
  Node element = first;
  std::size_t taken = 0;
  std::size_t position = 0;
  for (const Field& f : fields_) {
    if (f.presence == Presence::Flatten) {
      // An embedded record's fields follow in the array form too.
      const auto& inner = static_cast<const RecordBase&>(*f.kind);
      for (const Field& g : inner.fields_) {
        if (taken < count) {
          if (!g.kind->read(r, element, base + f.offset + g.offset)) return false;
          element = element.next_sibling();
          ++taken;
        } else if (g.presence != Presence::Defaulted) {
          return r.invalid_length(position, length_text_, array.end_offset());
        }
        ++position;
      }
      continue;
    }
    if (taken < count) {
      if (!f.kind->read(r, element, base + f.offset)) return false;
      element = element.next_sibling();
      // Once the elements run out, optional kinds get no allowance as they do in the object form;
      // only Defaulted fields may be left out.
      ++taken;
    } else if (f.presence != Presence::Defaulted) {
      return r.invalid_length(position, length_text_, array.end_offset());
    }
    ++position;
  }
  if (taken < count) return detail::too_many_elements(r, array, element, count, taken);
  return true;
}

// ---------------------------------------------------------------------------
// Unit enumerations

UnitEnumBase::UnitEnumBase(TypeName type_name, std::vector<std::string_view> names)
    : type_name_(type_name.name), names_(std::move(names)) {}

std::optional<std::size_t> UnitEnumBase::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

// Takes the name as a string or as the one key of a map with a null value, so "a" and {"a":null}
// read alike.
bool UnitEnumBase::read(Reader& r, Node n, void* out) const {
  if (n.type() == Type::String) {
    auto index = index_of(n.string());
    if (!index) return r.fail(unknown_variant(n.string(), names_list(names_)), n.end_offset());
    store(out, *index);
    return true;
  }
  if (n.type() == Type::Object) {
    auto members = r.members(n);
    // In Text mode a repeated key counts twice and fails here, while in Value mode it has been
    // merged into one.
    if (members.size() != 1) return r.fail("invalid value: map, expected map with a single key", n.end_offset());
    auto index = index_of(members[0].key);
    if (!index) return r.fail(unknown_variant(members[0].key, names_list(names_)), members[0].key_node.end_offset());
    if (members[0].value.type() != Type::Null) return r.invalid_type(members[0].value, "unit");
    store(out, *index);
    return true;
  }
  return r.invalid_type(n, "string or map");
}

// names_.at throws std::out_of_range when load() gives an index without a name.
void UnitEnumBase::write(std::string& out, const void* value) const { append_string(out, names_.at(load(value))); }

// ---------------------------------------------------------------------------
// Kind-tagged enumerations

void TaggedBase::set_variants(std::vector<Variant> variants) {
  variants_ = std::move(variants);
  std::vector<std::string_view> names;
  for (const auto& v : variants_) names.push_back(v.kind);
  names_list_ = names_list(names);
}

std::string TaggedBase::variant_name(std::string_view kind) const {
  // Joins the names and raises the first letter of kind if it is a to z: name_ "Op" with kind
  // "insert" gives "Op::Insert". The size test covers an empty kind, which has no letter to
  // change.
  std::string out = name_ + "::";
  out += kind;
  if (out.size() > name_.size() + 2) {
    char& c = out[name_.size() + 2];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): both forms of a tagged value, read in one place.
bool TaggedBase::read(Reader& r, Node n, void* out) const {
  static constexpr std::string_view kTag = "kind";
  if (n.type() != Type::Object && n.type() != Type::Array) return r.invalid_type(n, expected_);

  // The first pass finds the tag, wherever it stands in an object, because the alternative to fill
  // is not known before. The fields are read in a second pass.
  std::optional<std::size_t> chosen;
  auto take_tag = [&](Node tag) {
    if (tag.type() != Type::String) return r.invalid_type(tag, "variant identifier");
    for (std::size_t i = 0; i < variants_.size(); ++i) {
      if (variants_[i].kind == tag.string()) {
        chosen = i;
        return true;
      }
    }
    return r.fail(unknown_variant(tag.string(), names_list_), tag.end_offset());
  };

  if (n.type() == Type::Object) {
    const bool ok = for_each_member(r, n, [&](std::string_view key, Node key_node, Node value) {
      if (key != kTag) return true;
      if (chosen) return r.fail("duplicate field `kind`", key_node.end_offset());
      return take_tag(value);
    });
    if (!ok) return false;
    if (!chosen) return r.fail("missing field `kind`", n.end_offset());
  } else {
    if (n.size() == 0) return r.fail("missing field `kind`", n.end_offset());
    if (!take_tag(n.first_child())) return false;
  }

  // The variant's fields are read as a buffered value: errors name the end of
  // the whole operation, and array forms count elements in sequence.
  const auto saved = r.buffered();
  // The earlier setting is put back below on success and failure alike, so a tagged value inside
  // another one leaves the outer end in force.
  r.set_buffered(Reader::Buffered{n.end_offset()});
  const Variant& v = variants_[*chosen];
  void* alternative = emplace(out, *chosen);
  bool ok = true;
  if (n.type() == Type::Object) {
    // The tag is skipped by name. A variant without fields ignores the other keys in an object,
    // but refuses further elements in an array.
    if (v.fields) ok = v.fields->read_object(r, n, alternative, kTag);
  } else {
    const std::size_t rest = n.size() - 1;
    Node first = n.first_child().next_sibling();
    if (v.fields) {
      ok = v.fields->read_elements(r, n, first, rest, alternative);
    } else if (rest > 0) {
      ok = r.invalid_length(rest, elements_in_sequence(0), n.end_offset());
    }
  }
  r.set_buffered(saved);
  return ok;
}

void TaggedBase::write(std::string& out, const void* value) const {
  const Variant& v = variants_.at(index_of(value));
  out += "{\"kind\":";
  append_string(out, v.kind);
  if (v.fields) {
    // Starts as false because the tag is already written, so the first field needs a comma before
    // it.
    bool first = false;
    v.fields->write_fields(out, alternative(value), first);
  }
  out += '}';
}

// ---------------------------------------------------------------------------
// Entry points

namespace detail {

// Returns nothing on success and the error text otherwise. Value mode adds no position, as its
// nodes need not come from a text. On failure out may be partly filled.
std::optional<std::string> read_node(Node node, Mode mode, const Kind& kind, void* out) {
  Reader r(mode);
  if (kind.read(r, node, out)) return std::nullopt;
  if (mode == Mode::Text) return r.message() + position_suffix(node.document()->text(), r.offset());
  return r.message();
}

// Parses without copying, as the document does not outlive the call; the kinds must therefore copy
// what they keep.
std::optional<std::string> read_text(std::string_view text, const Kind& kind, void* out) {
  auto doc = Document::parse(text, false);
  if (!doc) return std::move(doc.error());
  return read_node(doc->root(), Mode::Text, kind, out);
}

// Takes text but follows Value mode: keys sorted, the last duplicate kept and no position on type
// errors. Syntax errors still carry one, added by Document::parse.
std::optional<std::string> read_value_text(std::string_view text, const Kind& kind, void* out) {
  auto doc = Document::parse(text, false);
  if (!doc) return std::move(doc.error());
  return read_node(doc->root(), Mode::Value, kind, out);
}

std::optional<std::string> read_value(const nlohmann::json& value, const Kind& kind, void* out) {
  const Document doc = Document::from_value(value);
  return read_node(doc.root(), Mode::Value, kind, out);
}

}  // namespace detail

}  // namespace tavo_base::json
