/*
 * Escapes text byte by byte for URLs in two styles: a query value writes a space as %20 and * as
 * %2A, while a form field writes the space as + and keeps the *.
 */
#include "tavo_connector/url.hpp"

namespace tavo_connector {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Compares ASCII ranges directly, so the locale plays no part and bytes from 0x80 up give false.
bool is_alnum_ascii(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

// High four bits first: 0xE9 becomes %E9. An unsigned byte keeps both table indexes within 0 to
// 15.
void append_escaped(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

void append_form_encoded(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum_ascii(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      append_escaped(out, byte);
    }
  }
}

}  // namespace

std::string percent_encode_query_value(std::string_view text) {
  std::string out;
  // Just a starting size, since an escaped byte takes three characters.
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum_ascii(byte) || byte == '-' || byte == '.' || byte == '_') {
      out.push_back(c);
    } else {
      append_escaped(out, byte);
    }
  }
  return out;
}

std::string form_urlencode(std::span<const FormField> fields) {
  std::string out;
  bool first = true;
  for (const FormField& field : fields) {
    // No fields give an empty string.
    if (!first) out.push_back('&');
    first = false;
    append_form_encoded(out, field.name);
    out.push_back('=');
    append_form_encoded(out, field.value);
  }
  return out;
}

std::string form_urlencode(std::initializer_list<FormField> fields) {
  return form_urlencode(std::span<const FormField>(fields.begin(), fields.size()));
}

}  // namespace tavo_connector
