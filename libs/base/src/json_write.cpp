// Compact and pretty JSON writing: strings, numbers, records and the entry
// writers.

#include <charconv>

#include "json_internal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_base::json {

// Appends JSON text to a string supplied by the caller, from single strings and numbers up to
// whole records. Records and ObjectWriter entries share write_map_key, which places the commas
// through a "first" flag that belongs to the object being written. The pretty function works
// afterwards on finished compact text. In append_string, runs of ordinary characters are copied in
// one go and just quotes, backslashes and control characters are escaped, so UTF-8 bytes pass
// unchanged.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and be taken for control
    // characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

void append_unsigned(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion can't run out of room and its error
  // code can be ignored.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_signed(std::string& out, std::int64_t value) {
  // The longest result is a minus sign and 19 digits, which fits.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

namespace detail {

void write_optional(std::string& out, const Kind& inner, const void* value) {
  // A null pointer stands for an absent value.
  if (value) {
    inner.write(out, value);
  } else {
    out += "null";
  }
}

void write_sequence(std::string& out, const Kind& element, const void* first, std::size_t count, std::size_t stride) {
  out += '[';
  const auto* p = static_cast<const char*>(first);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    // The stride is the distance in bytes between elements: with a stride of 32, element 2 starts
    // at byte 64. With a count of zero, first is not read and the result is [].
    element.write(out, p + i * stride);
  }
  out += ']';
}

void write_pair(std::string& out, const Kind& a, const Kind& b, const void* first, const void* second) {
  out += '[';
  a.write(out, first);
  out += ',';
  b.write(out, second);
  out += ']';
}

// The caller sets first to true when it opens an object and passes the same flag for each key. A
// value must follow directly, since the text now ends in a colon.
void write_map_key(std::string& out, bool& first, std::string_view key) {
  if (!first) out += ',';
  first = false;
  append_string(out, key);
  out += ':';
}

}  // namespace detail

void RecordBase::write(std::string& out, const void* value) const {
  out += '{';
  bool first = true;
  write_fields(out, value, first);
  out += '}';
}

void RecordBase::write_fields(std::string& out, const void* value, bool& first) const {
  const auto* base = static_cast<const char*>(value);
  for (const Field& f : fields_) {
    if (f.presence == Presence::Flatten) {
      // Field offsets count from the start of their own record, so the base moves to the nested
      // one. Sharing first keeps the commas right, even if the flattened record has no fields.
      static_cast<const RecordBase&>(*f.kind).write_fields(out, base + f.offset, first);
      continue;
    }
    detail::write_map_key(out, first, f.key);
    f.kind->write(out, base + f.offset);
  }
}

// Re-indents by two spaces per level without parsing, so the input must be well-formed JSON. For
// {"a":[]} the output is an opening brace, an indented "a": [] and a closing brace, each on its
// own line.
std::string pretty(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(depth * 2, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        const std::size_t start = i;
        for (++i; i < compact.size() && compact[i] != '"'; ++i) {
          // Skips the escaped character, so an escaped quote doesn't end the string. Strings are
          // copied whole, which keeps their braces, commas and spaces from being treated as
          // layout.
          if (compact[i] == '\\') ++i;
        }
        out.append(compact, start, i - start + 1);
        break;
      }
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        // Keeps an empty object or array together as {} or [].
        if (i + 1 < compact.size() && compact[i + 1] == close) {
          out += c;
          out += close;
          ++i;
          break;
        }
        out += c;
        ++depth;
        newline();
        break;
      }
      case '}':
      case ']':
        // Reduced before the newline, so the closing bracket lines up with the line that opened
        // it.
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += ',';
        newline();
        break;
      case ':': out += ": "; break;
      // Whitespace outside strings is dropped, so text that is already indented isn't spaced out
      // twice.
      case ' ':
      case '\n':
      case '\t':
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Entry writers

void ObjectWriter::key(std::string_view key) { detail::write_map_key(out_, first_, key); }

// The key must come first, as it also writes the separating comma and the colon; the value is then
// appended straight to the same output.
void write_text_entry(ObjectWriter& object, std::string_view key, std::string_view value) {
  object.key(key);
  append_string(object.out(), value);
}

void write_optional_text_entry(ObjectWriter& object, std::string_view key, const std::optional<std::string>& value) {
  object.key(key);
  if (value) {
    append_string(object.out(), *value);
  } else {
    // A missing value still writes its key, with null, so the entry is present either way.
    object.out() += "null";
  }
}

void write_unsigned_entry(ObjectWriter& object, std::string_view key, std::uint64_t value) {
  object.key(key);
  append_unsigned(object.out(), value);
}

void write_unsigned32_entry(ObjectWriter& object, std::string_view key, std::uint32_t value) {
  write_unsigned_entry(object, key, value);
}

void write_signed_entry(ObjectWriter& object, std::string_view key, std::int64_t value) {
  object.key(key);
  append_signed(object.out(), value);
}

void write_bool_entry(ObjectWriter& object, std::string_view key, bool value) {
  object.key(key);
  object.out() += value ? "true" : "false";
}

void write_id_list_entry(ObjectWriter& object, std::string_view key, const std::vector<std::uint64_t>& ids) {
  // The key is handed on with the value; calling object.key here as well would write it twice.
  write_entry(object, key, ids);
}

void write_text_map_entry(ObjectWriter& object, std::string_view key, const std::map<std::string, std::string>& map) {
  write_entry(object, key, map);
}

}  // namespace tavo_base::json
