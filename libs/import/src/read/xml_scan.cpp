#include "xml_scan.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace tavo_import::xlsx {

namespace {

using Step = XmlScan::Step;

// Byte classes, for the bytes read one at a time.
enum : std::uint8_t {
  kNameStart = 1,   // [A-Za-z_]
  kNameChar = 2,    // [A-Za-z0-9._-]
  kSpace = 4,       // white space: space, tab, line feed, carriage return
  kPlainText = 8,   // stands for itself in character data
  kPlainValue = 16  // stands for itself in an attribute value, quotes aside
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    int bits = 0;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool printable = c >= 0x20 && c < 0x80;
    if (letter || c == '_') bits |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') bits |= kNameChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') bits |= kSpace;
    if ((printable && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\n') bits |= kPlainText;
    if (printable && c != '<' && c != '&' && c != '"' && c != '\'') bits |= kPlainValue;
    classes[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(bits);
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

[[gnu::always_inline]] inline bool is(char c, std::uint8_t bits) {
  return (kClasses[static_cast<unsigned char>(c)] & bits) != 0;
}

// The helpers of the scan are inlined: they run at each name and attribute.
[[gnu::always_inline]] inline const char* skip_spaces(const char* at, const char* end) {
  while (at != end && is(*at, kSpace)) ++at;
  return at;
}

// The bytes of a token that may lie across chunks: past this, the general
// parser reads the part (a comment or a CDATA section of megabytes is no
// workbook writer's).
constexpr std::size_t kLongestCarry = std::size_t{1} << 20;

// The length of the UTF-8 sequence of an XML character at `at`, a byte past
// ASCII: 0 when it is none (malformed, a surrogate, U+FFFE, U+FFFF, past
// U+10FFFF), kCutShort when the bytes end before it does.
constexpr int kCutShort = -1;
int char_length(const char* at, const char* end) {
  auto byte = [at](int i) { return static_cast<unsigned char>(at[i]); };
  unsigned lead = byte(0);
  int length = 0;
  if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
  } else {
    return 0;
  }
  // The second byte's range rules out overlong forms, surrogates and what
  // lies past U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF4) high = 0x8F;
  for (int i = 1; i < length; ++i) {
    if (at + i == end) return kCutShort;
    bool fits = i == 1 ? byte(1) >= low && byte(1) <= high : (byte(i) & 0xC0) == 0x80;
    if (!fits) return 0;
  }
  if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;
  return length;
}

// The length of the XML character at `at`, a byte past ASCII; a stop when
// it is none (or a control character, or '<', stands there).
Step char_step(const char* at, const char* end, std::size_t& length) {
  if (static_cast<unsigned char>(*at) < 0x80) return Step::GiveUp;
  int got = char_length(at, end);
  if (got <= 0) return got == kCutShort ? Step::More : Step::GiveUp;
  length = static_cast<std::size_t>(got);
  return Step::Done;
}

// Whether `text`, the whole of a comment, instruction or CDATA section, is
// made of XML characters.
bool xml_chars(std::string_view text) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at != end) {
    auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      if (byte < 0x20 && !is(*at, kSpace)) return false;
      ++at;
      continue;
    }
    int length = char_length(at, end);
    if (length <= 0) return false;
    at += length;
  }
  return true;
}

bool xml_char(std::uint32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code < 0xD800 || (code >= 0xE000 && code < 0xFFFE) || (code >= 0x10000 && code < 0x110000);
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether any of the eight bytes of `word` ends a run of plain character
// data: a byte below 0x20 or past ASCII, '<', '&' or ']' (tab and line feed
// are plain, but rare enough to be looked at one at a time).
bool ends_plain_text(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto has_zero = [](std::uint64_t value) { return ((value - kOnes) & ~value & kHighs) != 0; };
  bool below_space = ((word - (kOnes * 0x20)) & ~word & kHighs) != 0;
  return (word & kHighs) != 0 || below_space || has_zero(word ^ (kOnes * '<')) || has_zero(word ^ (kOnes * '&')) ||
         has_zero(word ^ (kOnes * ']'));
}

// Where the run of plain character data from `at` ends.
const char* plain_text_end(const char* at, const char* end) {
  for (;;) {
    while (end - at >= 8 && !ends_plain_text(load_word(at))) at += 8;
    const char* stop = std::min(end, at + 8);
    while (at != stop && is(*at, kPlainText)) ++at;
    if (at != stop || at == end) return at;
  }
}

// An ASCII name, with one prefix at most ("x:c"); a name the scanner does
// not take (outside ASCII, two colons) makes it give up.
[[gnu::always_inline]] inline Step read_name(const char*& at, const char* end) {
  const char* p = at;
  for (int part = 0; part < 2; ++part) {
    if (p == end) return Step::More;
    if (!is(*p, kNameStart)) return Step::GiveUp;
    ++p;
    while (p != end && is(*p, kNameChar)) ++p;
    if (p == end) return Step::More;
    if (*p != ':') {
      at = p;
      return Step::Done;
    }
    ++p;
  }
  return Step::GiveUp;
}

// The character a reference stands for, in UTF-8.
struct Reference {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

std::optional<std::uint32_t> predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

// The number of a character reference's digits ("65", "x41"), when it is
// one of an XML character.
std::optional<std::uint32_t> character_number(std::string_view digits) {
  bool hex = digits.starts_with('x');
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t code = 0;
  for (char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    code = (code * (hex ? 16 : 10)) + digit;
    if (code >= 0x110000) return std::nullopt;
  }
  if (!xml_char(code)) return std::nullopt;
  return code;
}

Reference encode(std::uint32_t code) {
  Reference out;
  auto put = [&out](std::uint32_t byte) { out.bytes[out.size++] = static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return out;
}

// The reference at `at` ('&'): a predefined entity or a character
// reference; `at` moves past it. Leading zeros aside, none is longer.
constexpr std::ptrdiff_t kLongestReference = 32;
Step read_reference(const char*& at, const char* end, Reference& out) {
  const char* limit = end - at > kLongestReference ? at + kLongestReference : end;
  const auto* semicolon = static_cast<const char*>(std::memchr(at, ';', static_cast<std::size_t>(limit - at)));
  if (semicolon == nullptr) return limit == end ? Step::More : Step::GiveUp;
  std::string_view name(at + 1, static_cast<std::size_t>(semicolon - at - 1));
  std::optional<std::uint32_t> code =
      name.starts_with('#') ? character_number(name.substr(1)) : predefined_entity(name);
  if (!code) return Step::GiveUp;
  out = encode(*code);
  at = semicolon + 1;
  return Step::Done;
}

// The pseudo-attributes of an XML declaration: a version of "1.0", then
// an encoding of UTF-8 and a standalone of yes or no, each optional. Any
// other declaration is the general parser's to judge.
bool plain_declaration(std::string_view body) {
  auto next = [&body](std::string_view name) -> std::optional<std::string_view> {
    const char* at = skip_spaces(body.data(), body.data() + body.size());
    std::string_view rest = body.substr(static_cast<std::size_t>(at - body.data()));
    if (at == body.data() || !rest.starts_with(name)) return std::nullopt;
    rest.remove_prefix(name.size());
    rest.remove_prefix(static_cast<std::size_t>(skip_spaces(rest.data(), rest.data() + rest.size()) - rest.data()));
    if (!rest.starts_with('=')) return std::nullopt;
    rest.remove_prefix(1);
    rest.remove_prefix(static_cast<std::size_t>(skip_spaces(rest.data(), rest.data() + rest.size()) - rest.data()));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return std::nullopt;
    std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return std::nullopt;
    body = rest.substr(close + 1);
    return rest.substr(1, close - 1);
  };
  std::optional<std::string_view> version = next("version");
  if (version != "1.0") return false;
  std::string_view before = body;
  if (std::optional<std::string_view> encoding = next("encoding")) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string name;
    std::transform(encoding->begin(), encoding->end(), std::back_inserter(name), lower);
    if (name != "utf-8") return false;
    before = body;
  } else {
    body = before;
  }
  if (std::optional<std::string_view> standalone = next("standalone")) {
    if (standalone != "yes" && standalone != "no") return false;
  } else {
    body = before;
  }
  return skip_spaces(body.data(), body.data() + body.size()) == body.data() + body.size();
}

// Hands `text` over with its line ends as the general parser gives them:
// CR LF and a lone CR each read as LF.
void hand_over_lines(XmlHandler& handler, std::string_view text) {
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r')) {
    if (cr != 0) handler.text(text.substr(0, cr));
    handler.text("\n");
    text.remove_prefix(cr + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1));
  }
  if (!text.empty()) handler.text(text);
}

// Where `marker` starts in [at, end), or nullptr.
const char* find(const char* at, const char* end, std::string_view marker) {
  std::string_view bytes(at, static_cast<std::size_t>(end - at));
  std::size_t found = bytes.find(marker);
  return found == std::string_view::npos ? nullptr : at + found;
}

// A comment ("<!--" to "-->", no "--" inside), as the general parser takes it.
Step comment(const char*& at, const char* end) {
  const char* body = at + 4;
  const char* dashes = find(body, end, "--");
  if (dashes == nullptr || dashes + 2 == end) return Step::More;
  if (dashes[2] != '>' || !xml_chars({body, static_cast<std::size_t>(dashes - body)})) return Step::GiveUp;
  at = dashes + 3;
  return Step::Done;
}

// A processing instruction other than the XML declaration; nothing reads it.
Step instruction(const char*& at, const char* end) {
  const char* target = at + 2;
  const char* p = target;
  if (Step name = read_name(p, end); name != Step::Done) return name;
  std::string_view name(target, static_cast<std::size_t>(p - target));
  if (name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l') {
    return Step::GiveUp;
  }
  if (*p == '?') {
    if (p + 1 == end) return Step::More;
    if (p[1] != '>') return Step::GiveUp;
  } else if (!is(*p, kSpace)) {
    return Step::GiveUp;
  }
  const char* close = find(p, end, "?>");
  if (close == nullptr) return Step::More;
  if (!xml_chars({p, static_cast<std::size_t>(close - p)})) return Step::GiveUp;
  at = close + 2;
  return Step::Done;
}

}  // namespace

std::expected<void, std::string> XmlScan::feed(std::string_view chunk) {
  if (!carry_.empty()) {
    if (Step resumed = resume(chunk); resumed != Step::Done) return outcome(resumed);
  }
  const char* at = chunk.data();
  const char* end = chunk.data() + chunk.size();
  Step read = scan(at, end, false);
  if (read == Step::More) {
    carry_.assign(at, end);
    keep_due();
    if (carry_.size() > kLongestCarry) read = Step::GiveUp;
  }
  return outcome(read);
}

XmlScan::Step XmlScan::resume(std::string_view& chunk) {
  // Bytes of the carry that came before this chunk.
  std::size_t before = carry_.size();
  std::size_t taken = 0;
  while (taken < chunk.size()) {
    std::size_t more = std::min(chunk.size() - taken, due_ - carry_.size());
    carry_.append(chunk.data() + taken, more);
    taken += more;
    if (carry_.size() < due_) break;
    const char* at = carry_.data();
    Step read = scan(at, carry_.data() + carry_.size(), false);
    if (read != Step::Done && read != Step::More) return read;
    auto consumed = static_cast<std::size_t>(at - carry_.data());
    if (consumed >= before) {
      chunk.remove_prefix(consumed - before);
      carry_.clear();
      return Step::Done;
    }
    carry_.erase(0, consumed);
    before -= consumed;
    keep_due();
  }
  chunk = {};
  return carry_.size() > kLongestCarry ? Step::GiveUp : Step::Done;
}

void XmlScan::keep_due() {
  // Most often a short tag is cut: a few bytes complete it. A token cut
  // again is read again only once its bytes have doubled, so that chunks of
  // any size cost a pass over each byte or two.
  constexpr std::size_t kLeastTopUp = 256;
  due_ = carry_.size() + std::max(carry_.size(), kLeastTopUp);
}

std::expected<void, std::string> XmlScan::finish() {
  const char* at = carry_.data();
  Step read = scan(at, carry_.data() + carry_.size(), true);
  if (read == Step::More || (read == Step::Done && stage_ != Stage::Epilog)) read = Step::GiveUp;
  return outcome(read);
}

std::expected<void, std::string> XmlScan::outcome(Step step) {
  if (step == Step::GiveUp) {
    gave_up_ = true;
    return std::unexpected(std::string());
  }
  if (step == Step::Refused) return std::unexpected(refusal_);
  return {};
}

XmlScan::Step XmlScan::refused(std::expected<void, std::string> outcome) {
  if (outcome) return Step::Done;
  refusal_ = std::move(outcome.error());
  return Step::Refused;
}

XmlScan::Step XmlScan::scan(const char*& at, const char* end, bool last) {
  while (at != end) {
    const char* before = at;
    Step read = Step::Done;
    if (stage_ == Stage::Content) {
      read = *at == '<' ? markup(at, end) : text(at, end, last);
    } else {
      read = step(at, end, last);
    }
    if (read != Step::Done) return read;
    if (at == before) return Step::GiveUp;  // no token is empty: a scanner fault, not the document's
  }
  return Step::Done;
}

XmlScan::Step XmlScan::step(const char*& at, const char* end, bool last) {
  switch (stage_) {
    case Stage::Start: return declaration(at, end, last);
    case Stage::Content: return *at == '<' ? markup(at, end) : text(at, end, last);
    case Stage::Prolog:
    case Stage::Epilog: return outside_root(at, end);
  }
  return Step::GiveUp;
}

XmlScan::Step XmlScan::declaration(const char*& at, const char* end, bool last) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  constexpr std::string_view kOpen = "<?xml";
  std::string_view rest(at, static_cast<std::size_t>(end - at));
  if (rest.size() <= kMark.size() + kOpen.size() && !last) return Step::More;
  if (rest.starts_with(kMark)) rest.remove_prefix(kMark.size());
  // An instruction whose target only starts with "xml" is no declaration.
  if (!rest.starts_with(kOpen) || (rest.size() > kOpen.size() && !is(rest[kOpen.size()], kSpace))) {
    stage_ = Stage::Prolog;
    at = rest.data();
    return rest.empty() ? Step::Done : outside_root(at, end);
  }
  std::size_t close = rest.find("?>");
  if (close == std::string_view::npos) return last ? Step::GiveUp : Step::More;
  if (!plain_declaration(rest.substr(kOpen.size(), close - kOpen.size()))) return Step::GiveUp;
  stage_ = Stage::Prolog;
  at = rest.data() + close + 2;
  return Step::Done;
}

XmlScan::Step XmlScan::outside_root(const char*& at, const char* end) {
  at = skip_spaces(at, end);
  if (at == end) return Step::Done;
  if (*at != '<') return Step::GiveUp;
  return markup(at, end);
}

XmlScan::Step XmlScan::markup(const char*& at, const char* end) {
  std::string_view rest(at, static_cast<std::size_t>(end - at));
  if (rest.size() < 2) return Step::More;
  switch (rest[1]) {
    case '/': return stage_ == Stage::Content ? end_tag(at, end) : Step::GiveUp;
    case '?': return instruction(at, end);
    case '!': {
      constexpr std::string_view kComment = "<!--";
      constexpr std::string_view kCdata = "<![CDATA[";
      if (rest.starts_with(kComment)) return comment(at, end);
      if (stage_ == Stage::Content && rest.starts_with(kCdata)) return cdata(at, end);
      bool cut =
          rest.size() < kCdata.size() &&
          (kComment.starts_with(rest.substr(0, std::min(rest.size(), kComment.size()))) || kCdata.starts_with(rest));
      return cut ? Step::More : Step::GiveUp;  // a document type is the general parser's
    }
    default: return stage_ == Stage::Epilog ? Step::GiveUp : start_tag(at, end);
  }
}

XmlScan::Step XmlScan::start_tag(const char*& at, const char* end) {
  const char* p = at + 1;
  if (Step name = read_name(p, end); name != Step::Done) return name;
  std::string_view name(at + 1, static_cast<std::size_t>(p - at - 1));
  attributes_.clear();
  values_.clear();
  decoded_.clear();
  bool empty = false;
  if (Step read = attributes(p, end, empty); read != Step::Done) return read;
  for (const Decoded& decoded : decoded_) {
    attributes_[decoded.attribute].value = std::string_view(values_).substr(decoded.offset, decoded.size);
  }
  for (std::size_t i = 1; i < attributes_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (attributes_[i].name == attributes_[j].name) return Step::GiveUp;
    }
  }
  at = p;
  stage_ = Stage::Content;
  std::string_view local = local_name(name);
  if (Step started = refused(handler_.start(local, XmlAttributes(attributes_))); started != Step::Done) return started;
  if (!empty) {
    open_start_.push_back(static_cast<std::uint32_t>(open_.size()));
    open_.append(name);
    return Step::Done;
  }
  if (open_start_.empty()) stage_ = Stage::Epilog;
  return refused(handler_.end(local));
}

XmlScan::Step XmlScan::attributes(const char*& at, const char* end, bool& empty) {
  for (;;) {
    const char* p = skip_spaces(at, end);
    if (p == end) return Step::More;
    if (*p == '>' || *p == '/') {
      at = p;
      return tag_end(at, end, empty);
    }
    if (p == at) return Step::GiveUp;  // attributes stand apart by white space
    if (Step read = attribute(p, end); read != Step::Done) return read;
    at = p;
  }
}

XmlScan::Step XmlScan::tag_end(const char*& at, const char* end, bool& empty) {
  if (*at == '>') {
    ++at;
    return Step::Done;
  }
  if (at + 1 == end) return Step::More;
  if (at[1] != '>') return Step::GiveUp;
  empty = true;
  at += 2;
  return Step::Done;
}

XmlScan::Step XmlScan::attribute(const char*& at, const char* end) {
  const char* p = at;
  if (Step read = read_name(p, end); read != Step::Done) return read;
  attributes_.push_back({std::string_view(at, static_cast<std::size_t>(p - at)), {}});
  p = skip_spaces(p, end);
  if (p == end) return Step::More;
  if (*p != '=') return Step::GiveUp;
  p = skip_spaces(p + 1, end);
  if (p == end) return Step::More;
  if (*p != '"' && *p != '\'') return Step::GiveUp;
  if (Step read = attribute_value(p, end); read != Step::Done) return read;
  at = p;
  return Step::Done;
}

XmlScan::Step XmlScan::attribute_value(const char*& at, const char* end) {
  const char quote = *at;
  const char* value = at + 1;
  const char* p = value;
  while (p != end && is(*p, kPlainValue)) ++p;
  if (p == end) return Step::More;
  if (*p != quote) return normalized_value(at, end);
  attributes_.back().value = std::string_view(value, static_cast<std::size_t>(p - value));
  at = p + 1;
  return Step::Done;
}

XmlScan::Step XmlScan::normalized_value(const char*& at, const char* end) {
  // White space reads as a space each (CR LF as one), references as their
  // character.
  const char quote = *at;
  const char* p = at + 1;
  std::size_t offset = values_.size();
  while (p != end && *p != quote) {
    if (is(*p, kPlainValue) || *p == '"' || *p == '\'') {
      values_.push_back(*p++);
      continue;
    }
    Step read = Step::Done;
    if (*p == '&') {
      Reference reference;
      read = read_reference(p, end, reference);
      values_.append(reference.bytes.data(), reference.size);
    } else if (is(*p, kSpace)) {
      if (*p == '\r' && p + 1 == end) return Step::More;
      p += *p == '\r' && p[1] == '\n' ? 2 : 1;
      values_.push_back(' ');
    } else {
      std::size_t length = 0;
      read = char_step(p, end, length);
      values_.append(p, length);
      p += length;
    }
    if (read != Step::Done) return read;
  }
  if (p == end) return Step::More;
  decoded_.push_back({attributes_.size() - 1, offset, values_.size() - offset});
  at = p + 1;
  return Step::Done;
}

XmlScan::Step XmlScan::end_tag(const char*& at, const char* end) {
  const char* p = at + 2;
  if (Step read = read_name(p, end); read != Step::Done) return read;
  std::string_view name(at + 2, static_cast<std::size_t>(p - at - 2));
  p = skip_spaces(p, end);
  if (p == end) return Step::More;
  if (*p != '>' || !same_name(std::string_view(open_).substr(open_start_.back()), name)) return Step::GiveUp;
  at = p + 1;
  open_.resize(open_start_.back());
  open_start_.pop_back();
  if (open_start_.empty()) stage_ = Stage::Epilog;
  return refused(handler_.end(local_name(name)));
}

XmlScan::Step XmlScan::cdata(const char*& at, const char* end) {
  const char* body = at + 9;
  const char* close = find(body, end, "]]>");
  if (close == nullptr) return Step::More;
  std::string_view text(body, static_cast<std::size_t>(close - body));
  if (!xml_chars(text)) return Step::GiveUp;
  hand_over_lines(handler_, text);
  at = close + 3;
  return Step::Done;
}

XmlScan::Step XmlScan::text(const char*& at, const char* end, bool last) {
  const char* run = at;  // the start of the bytes not yet handed over
  const char* p = at;
  Step read = Step::Done;
  while (read == Step::Done) {
    p = plain_text_end(p, end);
    if (p == end || *p == '<') break;
    if (*p == '&' || *p == '\r') {
      hand_over(run, p);
      read = *p == '&' ? text_reference(p, end) : line_end(p, end, last);
      run = p;
    } else if (*p == ']') {
      read = bracket(p, end, last);
    } else {
      std::size_t length = 0;
      read = char_step(p, end, length);
      p += length;
    }
  }
  hand_over(run, p);
  at = p;
  return read;
}

void XmlScan::hand_over(const char* from, const char* to) {
  if (to != from) handler_.text(std::string_view(from, static_cast<std::size_t>(to - from)));
}

XmlScan::Step XmlScan::text_reference(const char*& at, const char* end) {
  Reference reference;
  Step read = read_reference(at, end, reference);
  if (read == Step::Done) handler_.text(std::string_view(reference.bytes.data(), reference.size));
  return read;
}

XmlScan::Step XmlScan::line_end(const char*& at, const char* end, bool last) {
  if (at + 1 == end && !last) return Step::More;
  handler_.text("\n");
  at += at + 1 != end && at[1] == '\n' ? 2 : 1;
  return Step::Done;
}

XmlScan::Step XmlScan::bracket(const char*& at, const char* end, bool last) {
  // "]]>" closes a CDATA section, and nothing else.
  bool cut = at + 1 == end || (at[1] == ']' && at + 2 == end);
  if (cut && !last) return Step::More;
  if (!cut && at[1] == ']' && at[2] == '>') return Step::GiveUp;
  ++at;
  return Step::Done;
}

}  // namespace tavo_import::xlsx
