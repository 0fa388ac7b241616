// The JSON text parser: one pass over the text into the flat entry list of a
// Document, with the syntax texts and positions the protocol's readers report.
//
// Numbers are classified here, once: a number without fraction or exponent is
// an unsigned integer when it is not negative and fits 64 bits, a signed one
// when it is negative and fits (-0 is the integer 0); everything else (2.0,
// 1e3, integers beyond 64 bits) is floating point.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "json_internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_limits.hpp"

namespace tavo_base::json {

namespace {
// Containers nested this deep fail, so the reader never recurses further.
constexpr int kMaxDepth = 128;

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the code point as one to four UTF-8 bytes, the lead byte holding the high bits and each
// later byte six more. U+20AC takes the three-byte branch and becomes E2 82 AC. Surrogates are not
// checked here; string() joins or refuses them first.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// Length of the valid UTF-8 sequence at `p` (at most `n` bytes), 0 if invalid.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one flat byte-range table, clearer in one place.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n) {
  // Reads p[0] without a test, so n must be at least 1.
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 are left out: they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 2) return 0;
    // E0 with a second byte below A0 would be an overlong form of a shorter sequence; ED with one
    // above 9F would encode a surrogate (U+D800 to U+DFFF).
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xED && p[1] > 0x9F) return 0;
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 2) return 0;
    // F0 with a second byte below 90 would be overlong, and F4 with one above 8F would go past
    // U+10FFFF.
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

std::size_t plain_string_run(const unsigned char* p, std::size_t n) {
  // Eight bytes at a time: a word flags its quotes, backslashes, control
  // characters and bytes from 0x80 on. Borrows only ever flag bytes above a
  // flagged one, so the lowest flag is exact and names the byte to look at.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // A zero byte borrows and so gets its high bit set; XOR with a repeated character turns that
  // character's bytes into zeros for this test.
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v; };
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t word = 0;
    // Copied with memcpy because p + i need not be aligned: after a multi-byte sequence the loop
    // resumes at whatever offset follows it.
    std::memcpy(&word, p + i, sizeof word);
    // Puts the first text byte in the lowest position, which the count of trailing zeros below
    // relies on.
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    // Clearing the low five bits leaves zero just for bytes below 0x20, and the bare word
    // contributes the high bit of bytes from 0x80 on.
    const std::uint64_t flags = (zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\')) |
                                 zero_bytes(word & ~(kOnes * 0x1F)) | word) &
                                kHighs;
    if (flags == 0) {
      i += 8;
      continue;
    }
    // A flag sits at bit 7 of its byte, so the division gives the byte's index: a quote in the
    // third byte sets bit 23, and 23 / 8 = 2.
    i += static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    if (p[i] < 0x80) return i;  // a quote, a backslash or a control character
    const std::size_t len = utf8_sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  while (i < n) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\' || c < 0x20) return i;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return i;
}

// Lines count from 1 and the column is the number of bytes, not characters, since the line start.
// The parser mostly passes the offset just after the offending byte, which makes the column
// one-based: in "[1,]" the "]" is at offset 3, fail() gets 4 and the text says column 4.
std::string position_suffix(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::size_t start_of_line = 0;
  std::size_t line = 1;
  for (std::size_t k = 0; k < index; ++k) {
    if (text[k] == '\n') {
      ++line;
      start_of_line = k + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(index - start_of_line);
}

// Recursive descent over the text: value() picks a method by the first byte, and array() and
// object() call back into it. Entries are pushed in text order, a container before its children,
// so the root is entry 0 and close() can link an entry to the one after its subtree. A method
// returns false once fail() has recorded the error, and callers pass that up at once.
class Parser {
 public:
  Parser(Document& doc, std::string_view text) : doc_(doc), p_(text.data()), n_(text.size()) {}

  bool parse() {
    // Entries keep offsets and lengths in 32 bits, so longer text is refused before a cast can cut
    // them off.
    if (n_ > std::numeric_limits<std::uint32_t>::max()) return fail("document too large", 0);
    // About one value per eight bytes of text; beyond a million the vector
    // grows as it needs, so a huge answer does not reserve gigabytes up front.
    doc_.entries_.reserve(std::min<std::size_t>(n_ / 8, std::size_t{1} << 20) + 4);
    if (!value()) return false;
    skip_blanks();
    if (i_ < n_) return fail("trailing characters", i_ + 1);
    return true;
  }

  std::string error;
  std::size_t error_at = 0;

 private:
  // Records the error and returns false, so a caller can report and stop in one statement.
  // Document::parse later turns error_at into line and column.
  bool fail(std::string_view message, std::size_t at) {
    error = message;
    error_at = at > n_ ? n_ : at;
    return false;
  }

  void skip_blanks() {
    while (i_ < n_ && is_blank(p_[i_])) ++i_;
  }

  // Returns an index and not a reference because later pushes may reallocate the vector;
  // containers keep this index across their children.
  std::uint32_t push(Type type, std::size_t begin) {
    auto& e = doc_.entries_.emplace_back();
    e.type = type;
    e.begin = static_cast<std::uint32_t>(begin);
    return static_cast<std::uint32_t>(doc_.entries_.size() - 1);
  }
  // Must run after i_ has passed the token's last byte and after the children are pushed: next
  // then points past the whole subtree. For "[1,2]" the array is entry 0, its numbers are 1 and 2,
  // and its next is 3, while entry 1 gets next 2.
  void close(std::uint32_t index) {
    auto& e = doc_.entries_[index];
    e.end = static_cast<std::uint32_t>(i_);
    e.next = static_cast<std::uint32_t>(doc_.entries_.size());
  }

  bool value() {
    skip_blanks();
    if (i_ >= n_) return fail("EOF while parsing a value", n_);
    switch (p_[i_]) {
      case 'n': return literal("null", Type::Null, false);
      case 't': return literal("true", Type::Bool, true);
      case 'f': return literal("false", Type::Bool, false);
      case '"': return string();
      case '[': return array();
      case '{': return object();
      default:
        if (p_[i_] == '-' || is_digit(p_[i_])) return number();
        return fail("expected value", i_ + 1);
    }
  }

  bool literal(const char* word, Type type, bool truth) {
    const std::size_t begin = i_;
    ++i_;
    for (const char* w = word + 1; *w; ++w) {
      if (i_ >= n_) return fail("EOF while parsing a value", n_);
      if (p_[i_] != *w) return fail("expected ident", i_ + 1);
      ++i_;
    }
    auto index = push(type, begin);
    doc_.entries_[index].v.b = truth;
    close(index);
    return true;
  }

  // At the opening quote. Text without escapes stays in the source.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity): hot byte scanner, kept in one loop for speed.
  bool string() {
    const std::size_t begin = i_;
    ++i_;
    const std::size_t content = i_;
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    while (true) {
      i_ += plain_string_run(u + i_, n_ - i_);
      if (i_ >= n_) return fail("EOF while parsing a string", n_);
      const unsigned char c = u[i_];
      if (c == '"') {
        auto index = push(Type::String, begin);
        auto& e = doc_.entries_[index];
        e.v.s = {static_cast<std::uint32_t>(content), static_cast<std::uint32_t>(i_ - content)};
        ++i_;
        close(index);
        return true;
      }
      // A backslash ends the cheap path; the text before it is copied to the arena below and
      // decoding goes on from here.
      if (c == '\\') break;
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", i_ + 1);
      return fail("invalid unicode code point", i_ + 1);
    }
    // Escapes: decode into the arena from the start of the text.
    std::string& arena = doc_.arena_;
    // The arena is shared by the document's escaped strings, so this string is the part from
    // offset to the arena's end.
    const std::size_t offset = arena.size();
    arena.append(p_ + content, i_ - content);
    while (true) {
      const std::size_t run = plain_string_run(u + i_, n_ - i_);
      arena.append(p_ + i_, run);
      i_ += run;
      if (i_ >= n_) return fail("EOF while parsing a string", n_);
      const unsigned char c = u[i_];
      if (c == '"') {
        ++i_;
        break;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", i_ + 1);
      if (c != '\\') return fail("invalid unicode code point", i_ + 1);
      ++i_;
      if (i_ >= n_) return fail("EOF while parsing a string", n_);
      const char e = p_[i_++];
      switch (e) {
        case '"': arena += '"'; break;
        case '\\': arena += '\\'; break;
        case '/': arena += '/'; break;
        case 'b': arena += '\b'; break;
        case 'f': arena += '\f'; break;
        case 'n': arena += '\n'; break;
        case 'r': arena += '\r'; break;
        case 't': arena += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape", i_);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= n_ || p_[i_] != '\\') {
              return fail(i_ >= n_ ? "EOF while parsing a string" : "lone leading surrogate in hex escape", i_);
            }
            if (p_[i_ + 1] != 'u') return fail("unexpected end of hex escape", i_ + 2);
            i_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape", i_);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(arena, cp);
          break;
        }
        default: return fail("invalid escape", i_);
      }
    }
    // Checked before the casts below, which keep offset and length in 32 bits.
    if (arena.size() > std::numeric_limits<std::uint32_t>::max()) return fail("document too large", i_);
    auto index = push(Type::String, begin);
    auto& entry = doc_.entries_[index];
    // Tells which buffer v.s refers to: the arena here, the source text for strings without
    // escapes.
    entry.in_arena = true;
    entry.v.s = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(arena.size() - offset)};
    close(index);
    return true;
  }

  bool hex4(std::uint32_t& out) {
    if (i_ + 4 > n_) {
      i_ = n_;
      return fail("EOF while parsing a string", n_);
    }
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(p_[i_]);
      ++i_;
      if (h < 0) return fail("invalid escape", i_);
      out = out * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  }

  // NOLINTNEXTLINE(readability-function-cognitive-complexity): hot byte scanner, kept in one pass for speed.
  bool number() {
    const std::size_t begin = i_;
    const bool negative = p_[i_] == '-';
    if (negative) ++i_;
    if (i_ >= n_) return fail("invalid number", n_);
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (p_[i_] == '0') {
      ++i_;
      // JSON allows no leading zeros: "01" fails at the 1.
      if (i_ < n_ && is_digit(p_[i_])) return fail("invalid number", i_ + 1);
    } else if (is_digit(p_[i_])) {
      while (i_ < n_ && is_digit(p_[i_])) {
        const unsigned digit = static_cast<unsigned>(p_[i_] - '0');
        // Tests before multiplying whether magnitude * 10 + digit still fits. With
        // 1844674407370955161 so far, a 5 fits and gives the 64-bit maximum, while a 6 sets
        // overflow; the wrapped magnitude is then not used.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
        ++i_;
      }
    } else {
      return fail("invalid number", i_ + 1);
    }
    bool is_float = false;
    if (i_ < n_ && p_[i_] == '.') {
      ++i_;
      if (i_ >= n_) return fail("EOF while parsing a value", n_);
      if (!is_digit(p_[i_])) return fail("invalid number", i_ + 1);
      while (i_ < n_ && is_digit(p_[i_])) ++i_;
      is_float = true;
    }
    if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
      ++i_;
      if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
      if (i_ >= n_) return fail("invalid number", n_);
      if (!is_digit(p_[i_])) return fail("invalid number", i_ + 1);
      while (i_ < n_ && is_digit(p_[i_])) ++i_;
      is_float = true;
    }
    auto index = push(Type::Float, begin);
    auto& e = doc_.entries_[index];
    if (!is_float && !overflow) {
      if (!negative || magnitude == 0) {  // -0 is the integer 0
        e.type = Type::Unsigned;
        e.v.u = magnitude;
      } else if (magnitude <= std::uint64_t{1} << 63) {
        e.type = Type::Signed;
        // Subtracting in unsigned arithmetic wraps, so even 2^63 is negated without signed
        // overflow.
        e.v.i = static_cast<std::int64_t>(0 - magnitude);
      } else {
        is_float = true;  // below the signed range
      }
    } else {
      is_float = true;
    }
    if (is_float) {
      double d = 0;
      if (!parse_double(p_ + begin, p_ + i_, d)) return fail("number out of range", i_);
      // The entry may have moved while nothing was pushed; re-fetch anyway.
      auto& f = doc_.entries_[index];
      f.type = Type::Float;
      f.v.d = d;
    }
    close(index);
    return true;
  }

  bool array() {
    // depth_ goes down again just on success; a failure ends the whole parse, so the count no
    // longer matters.
    if (++depth_ >= kMaxDepth) return fail(kDepthError, i_ + 1);
    const auto index = push(Type::Array, i_);
    ++i_;
    std::uint32_t count = 0;
    skip_blanks();
    if (i_ >= n_) return fail("EOF while parsing a list", n_);
    if (p_[i_] == ']') {
      ++i_;
    } else {
      while (true) {
        if (!value()) return false;
        ++count;
        skip_blanks();
        if (i_ >= n_) return fail("EOF while parsing a list", n_);
        if (p_[i_] == ',') {
          ++i_;
          skip_blanks();
          // At the end of the text this falls through to value(), which reports the EOF.
          if (i_ < n_ && p_[i_] == ']') return fail("trailing comma", i_ + 1);
          continue;
        }
        if (p_[i_] == ']') {
          ++i_;
          break;
        }
        return fail("expected `,` or `]`", i_ + 1);
      }
    }
    --depth_;
    doc_.entries_[index].count = count;
    close(index);
    return true;
  }

  // NOLINTNEXTLINE(readability-function-cognitive-complexity): hot scanner loop, mirrors array() step for step.
  bool object() {
    if (++depth_ >= kMaxDepth) return fail(kDepthError, i_ + 1);
    const auto index = push(Type::Object, i_);
    ++i_;
    std::uint32_t count = 0;
    skip_blanks();
    if (i_ >= n_) return fail("EOF while parsing an object", n_);
    if (p_[i_] == '}') {
      ++i_;
    } else {
      while (true) {
        if (p_[i_] != '"') return fail("key must be a string", i_ + 1);
        // The key is pushed as an ordinary string entry ahead of its value, so children alternate
        // key and value while count counts the pairs. Duplicate keys are kept; the typed readers
        // deal with them.
        if (!string()) return false;
        skip_blanks();
        if (i_ >= n_) return fail("EOF while parsing an object", n_);
        if (p_[i_] != ':') return fail("expected `:`", i_ + 1);
        ++i_;
        if (!value()) return false;
        ++count;
        skip_blanks();
        if (i_ >= n_) return fail("EOF while parsing an object", n_);
        if (p_[i_] == ',') {
          ++i_;
          skip_blanks();
          // Needed because the loop starts by reading p_[i_]; array() can leave this test to
          // value().
          if (i_ >= n_) return fail("EOF while parsing a value", n_);
          if (p_[i_] == '}') return fail("trailing comma", i_ + 1);
          continue;
        }
        if (p_[i_] == '}') {
          ++i_;
          break;
        }
        return fail("expected `,` or `}`", i_ + 1);
      }
    }
    --depth_;
    doc_.entries_[index].count = count;
    close(index);
    return true;
  }

  Document& doc_;
  const char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

// A JSON number token to the nearest double; false when it overflows. Values
// too small for a double become zero of the same sign.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): hand-written digit scan, one pass over the token.
bool parse_double(const char* first, const char* last, double& out) {
  // from_chars ignores the locale and leaves out unchanged when the result is out of range, so the
  // code after it must set out or fail.
  auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (ec == std::errc()) return true;
  if (ec != std::errc::result_out_of_range) return false;
  // Decide overflow or underflow from the decimal exponent of the first
  // significant digit.
  const char* p = first;
  const bool negative = *p == '-';
  if (negative) ++p;
  long long position = 0;  // exponent of the first significant digit
  bool seen = false;
  long long int_digits = 0;
  while (p < last && is_digit(*p)) {
    // Leading zeros are not counted: "123" gives three digits and position 2, and so does "0123".
    if (*p != '0' && !seen) seen = true;
    if (seen) ++int_digits;
    ++p;
  }
  if (seen) {
    position = int_digits - 1;
  } else if (p < last && *p == '.') {
    ++p;
    long long zeros = 0;
    while (p < last && *p == '0') {
      ++zeros;
      ++p;
    }
    position = -(zeros + 1);
  }
  if (p < last && *p == '.') {
    ++p;
    while (p < last && is_digit(*p)) ++p;
  }
  long long exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (*p == '+' || *p == '-') exp_negative = *p++ == '-';
    while (p < last && is_digit(*p)) {
      // Stops taking digits once the value has reached 100000, so an exponent cannot overflow the
      // integer however long it is.
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exp_negative) exponent = -exponent;
  }
  // With from_chars having ruled out an ordinary value, the sign of the sum picks the outcome:
  // 1e400 gives 0 + 400 and fails, 1e-400 gives 0 - 400 and becomes zero.
  if (position + exponent > 0) return false;
  out = negative ? -0.0 : 0.0;
  return true;
}

// Gives the whole document or an error text with its position; a partly filled document is
// dropped. With copy false the Document refers to the caller's text, which must outlive it.
std::expected<Document, std::string> Document::parse(std::string_view text, bool copy) {
  Document doc;
  if (copy) {
    // The copy lives on the heap so that source_ stays valid when the Document is moved; a string
    // held as a direct member could take its short text to a new address.
    doc.owned_source_ = std::make_unique<std::string>(text);
    doc.source_ = doc.owned_source_->data();
  } else {
    doc.source_ = text.data();
  }
  doc.source_size_ = text.size();
  Parser parser(doc, doc.text());
  if (!parser.parse()) return std::unexpected(parser.error + position_suffix(doc.text(), parser.error_at));
  return doc;
}

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

}  // namespace tavo_base::json
