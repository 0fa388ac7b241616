/*
 * Turns the raw text of a webservice index into a map from resource name to granted methods.
 * parse_permissions repairs stray ampersands, pulls element events from XmlTokenizer and counts
 * the nesting depth; elements met at depth 2 go to insert, which scans their attributes. Tokenizer
 * and events hold views into the repaired string, so it must outlive them, while the map owns
 * copies. End tag names are not compared with start tags and odd attributes are skipped, but
 * markup left unclosed fails the whole read.
 */
#include "tavo_conn_webservice/permission_index.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>

namespace tavo_conn_webservice {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_entity_char(char c) {
  return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length excludes both ends: "&nbsp;" gives 4 and passes, "&;" gives 0 and fails. In "A & B;"
// the length is 2, but the blank after "&" is no entity character, so that ampersand gets
// repaired.
bool begins_entity(std::string_view text, std::size_t amp) {
  const std::size_t semicolon = text.find(';', amp + 1);
  if (semicolon == std::string_view::npos) return false;
  const std::size_t length = semicolon - amp - 1;
  if (length < 1 || length > 8) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(amp + 1),
                     text.begin() + static_cast<std::ptrdiff_t>(semicolon), is_entity_char);
}

bool starts_with_at(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// The prefix must be given in capitals, since only the text is folded. "at" must not exceed the
// text's size, or the unsigned subtraction would wrap.
bool starts_with_ignoring_case_at(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The events of a tokenizer that knows just enough XML to find elements:
// markup that is not an element (comments, CDATA, declarations, document
// types) is skipped whole, text is skipped, and nothing is decoded. Quotes
// are honoured inside tags so that a ">" in an attribute value does not end
// the tag.
struct XmlEvent {
  enum class Type { Start, End, Empty, Eof };
  Type type = Type::Eof;
  std::string_view element;  // between "<" and ">" (without the "/" of an empty element)
};

class XmlTokenizer {
 public:
  explicit XmlTokenizer(std::string_view text) : text_(text) {}

  // The next element event, or the syntax error's text.
  std::expected<XmlEvent, std::string> next() {
    // Each pass skips one piece of markup or returns. The order of the tests matters: the general
    // "<!" must come after comments, CDATA and document types, which it would otherwise reject as
    // unknown.
    while (true) {
      const std::size_t open = text_.find('<', pos_);
      if (open == std::string_view::npos) {
        // Staying at the end makes every later call return Eof again.
        pos_ = text_.size();
        return XmlEvent{};
      }
      if (starts_with_at(text_, open, "<!--")) {
        // The search starts after the opening mark, so the dashes of "<!-->" cannot also close the
        // comment.
        if (!skip_past(open, open + 4, "-->", "comment")) return std::unexpected(error_);
      } else if (starts_with_at(text_, open, "<![CDATA[")) {
        if (!skip_past(open, open + 9, "]]>", "CDATA section")) return std::unexpected(error_);
      } else if (starts_with_ignoring_case_at(text_, open, "<!DOCTYPE")) {
        if (!skip_doctype(open)) return std::unexpected(error_);
      } else if (starts_with_at(text_, open, "<!")) {
        return std::unexpected("unknown markup at byte " + std::to_string(open));
      } else if (starts_with_at(text_, open, "<?")) {
        if (!skip_past(open, open + 2, "?>", "processing instruction")) return std::unexpected(error_);
      } else if (starts_with_at(text_, open, "</")) {
        const std::size_t close = text_.find('>', open + 2);
        if (close == std::string_view::npos) return std::unexpected(unclosed("end tag", open));
        pos_ = close + 1;
        return XmlEvent{XmlEvent::Type::End, text_.substr(open + 2, close - open - 2)};
      } else {
        return tag(open);
      }
    }
  }

 private:
  std::string unclosed(std::string_view what, std::size_t at) const {
    return std::string(what) + " starting at byte " + std::to_string(at) + " is not closed";
  }

  bool skip_past(std::size_t open, std::size_t from, std::string_view end, std::string_view what) {
    const std::size_t found = text_.find(end, from);
    if (found == std::string_view::npos) {
      error_ = unclosed(what, open);
      return false;
    }
    pos_ = found + end.size();
    return true;
  }

  // A document type may hold an internal subset in brackets, whose
  // declarations end in ">" of their own.
  bool skip_doctype(std::size_t open) {
    // In <!DOCTYPE a [<!ENTITY b "c">]> the first ">" comes at bracket count 1 and is passed over;
    // the last one, back at 0, ends the declaration. Brackets and ">" inside quotes do not count.
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = open + 9; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) --brackets;
      } else if (c == '>' && brackets == 0) {
        pos_ = i + 1;
        return true;
      }
    }
    error_ = unclosed("document type", open);
    return false;
  }

  std::expected<XmlEvent, std::string> tag(std::size_t open) {
    char quote = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return std::unexpected(unclosed("tag", open));
    std::string_view element = text_.substr(open + 1, close - open - 1);
    pos_ = close + 1;
    // A bare "<" in text, as in "a < b > c", ends up here and is a syntax error: only ampersands
    // are repaired beforehand.
    if (element.empty() || is_blank(element.front()) || element.front() == '/') {
      return std::unexpected("element without a name at byte " + std::to_string(open));
    }
    if (element.back() == '/') {
      element.remove_suffix(1);
      return XmlEvent{XmlEvent::Type::Empty, element};
    }
    return XmlEvent{XmlEvent::Type::Start, element};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::string repair_ampersands(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "Tom & Co" becomes "Tom &amp; Co". The inserted "&amp;" itself begins an entity, so
    // repairing a text twice changes nothing more.
    if (text[i] == '&' && !begins_entity(text, i)) {
      out += "&amp;";
    } else {
      out += text[i];
    }
  }
  return out;
}

void insert(PermissionMap& map, std::string_view element) {
  // The tokenizer has already removed this slash; the test serves callers that pass the raw text
  // of an empty element.
  if (!element.empty() && element.back() == '/') element.remove_suffix(1);
  std::size_t i = 0;
  while (i < element.size() && !is_blank(element[i])) ++i;
  const std::string_view name = element.substr(0, i);

  std::vector<std::string> methods;
  // A repeated attribute is malformed; only its first occurrence counts.
  std::set<std::string_view> seen;
  const auto skip_blanks = [&](std::size_t at) {
    while (at < element.size() && is_blank(element[at])) ++at;
    return at;
  };
  // Every path through the loop either moves i forward or leaves it, so malformed input cannot
  // keep it running.
  while (true) {
    i = skip_blanks(i);
    if (i >= element.size()) break;
    const char c = element[i];
    if (c == '"' || c == '\'') {  // a value without a name
      const std::size_t close = element.find(c, i + 1);
      i = close == std::string_view::npos ? element.size() : close + 1;
      continue;
    }
    if (c == '=') {
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    while (i < element.size() && !is_blank(element[i]) && element[i] != '=' && element[i] != '"' &&
           element[i] != '\'') {
      ++i;
    }
    const std::string_view attribute = element.substr(name_start, i - name_start);
    std::size_t j = skip_blanks(i);
    // i still stands right after the name, so in get put="true" the scan goes on at put, and only
    // put is granted.
    if (j >= element.size() || element[j] != '=') continue;  // no value: skipped
    j = skip_blanks(j + 1);
    if (j >= element.size()) break;
    const char quote = element[j];
    // get=true without quotes grants nothing. It is not noted in seen either, so a quoted get
    // later in the element still counts.
    if (quote != '"' && quote != '\'') {  // unquoted value: skipped
      while (j < element.size() && !is_blank(element[j])) ++j;
      i = j;
      continue;
    }
    const std::size_t close = element.find(quote, j + 1);
    // An unclosed quote ends the scan, but the methods found before it are still stored.
    if (close == std::string_view::npos) break;
    const std::string_view value = element.substr(j + 1, close - j - 1);
    i = close + 1;
    // Noted before the value is looked at: get="false" get="true" grants nothing.
    if (!seen.insert(attribute).second) continue;
    if (value == "true") methods.emplace_back(attribute);
  }
  map.insert_or_assign(std::string(name), std::move(methods));
}

std::expected<PermissionMap, tavo_core::AppError> parse_permissions(std::string_view text) {
  const std::string repaired = repair_ampersands(text);
  // Byte positions in syntax errors count in the repaired text, four further on for each ampersand
  // repaired before them.
  XmlTokenizer tokenizer(repaired);
  PermissionMap map;
  // Resources sit at depth 2: <prestashop> <api> <products …>.
  std::size_t depth = 0;
  while (true) {
    auto event = tokenizer.next();
    if (!event) return std::unexpected(tavo_core::AppError::server("index Webservice illisible : " + event.error()));
    switch (event->type) {
      case XmlEvent::Type::Start:
        // The depth is tested before it grows: prestashop is met at 0, api at 1, products at 2.
        // Children of a resource are met at 3 or deeper and ignored.
        if (depth == 2) insert(map, event->element);
        ++depth;
        break;
      case XmlEvent::Type::Empty:
        if (depth == 2) insert(map, event->element);
        // An empty element has no end event, so the depth stays as it is.
        break;
      case XmlEvent::Type::End:
        // A stray end tag at depth 0 is ignored; the unsigned count would otherwise wrap.
        if (depth > 0) --depth;
        break;
      // Elements still open at the end are no error: the map holds what was read so far.
      case XmlEvent::Type::Eof: return map;
    }
  }
}

}  // namespace tavo_conn_webservice
