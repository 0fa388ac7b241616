/*
 * Plans the new text of a product field, either by filling a template or by search and replace.
 * plan_text is the entry point: it gets a text from render or replace_text, passes link rewrites
 * through slug, then checks for emptiness and length. Problems with the text become warnings on
 * the result, while an empty optional means there is nothing to change.
 */
#include "tavo_core/texts.hpp"

#include <array>
#include <utility>

#include "tavo_base/unicode.hpp"

namespace tavo_core::texts {

namespace unicode = tavo_base::unicode;

namespace {

struct FieldInfo {
  std::string_view key;
  std::string_view label;
  std::optional<std::size_t> limit;
};

// Indexed by the numeric value of TextField, so the rows must stay in enumerator order. Limits
// count code points, and nullopt means no limit.
constexpr std::array<FieldInfo, 5> kFields = {{
    {"name", "Nom", 128},
    {"descriptionShort", "Description courte", std::nullopt},
    {"metaTitle", "Meta title", 70},
    {"metaDescription", "Meta description", 160},
    {"linkRewrite", "URL simplifiée", std::nullopt},
}};

const FieldInfo& info(TextField field) { return kFields[static_cast<std::size_t>(field)]; }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Skips what was just inserted, so a value containing the searched text is not replaced again
    // and the loop ends.
    at += to.size();
  }
}

// Every non-overlapping occurrence of `search` in `haystack`, left to right.
std::vector<std::size_t> occurrences(std::string_view haystack, std::string_view search) {
  // search must not be empty, or the position would never advance; replace_text turns an empty
  // search away beforehand.
  std::vector<std::size_t> found;
  for (std::size_t at = haystack.find(search); at != std::string_view::npos;
       at = haystack.find(search, at + search.size())) {
    found.push_back(at);
  }
  return found;
}

std::string replace_at(std::string_view text, const std::vector<std::size_t>& at, std::size_t length,
                       std::string_view replacement) {
  std::string out;
  // Needs ascending, non-overlapping offsets: from marks the end of the last match, and the text
  // between matches is copied unchanged.
  std::size_t from = 0;
  for (std::size_t start : at) {
    out.append(text.substr(from, start - from));
    out.append(replacement);
    from = start + length;
  }
  out.append(text.substr(from));
  return out;
}

// The folded letter of a lowercased French accented letter, 0 for others.
char fold(char32_t c) {
  switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ä': return 'a';
    case U'ç': return 'c';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë': return 'e';
    case U'í':
    case U'î':
    case U'ï': return 'i';
    case U'ñ': return 'n';
    case U'ó':
    case U'ô':
    case U'ö': return 'o';
    case U'ù':
    case U'ú':
    case U'û':
    case U'ü': return 'u';
    default: return 0;
  }
}

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

}  // namespace

std::string_view key(TextField field) { return info(field).key; }
std::string_view label(TextField field) { return info(field).label; }
std::optional<std::size_t> limit(TextField field) { return info(field).limit; }

Rendered render(std::string_view text, const Vars& vars) {
  const std::pair<std::string_view, const std::string*> placeholders[] = {
      {"name", &vars.name},   {"manufacturer", &vars.manufacturer}, {"category", &vars.category},
      {"price", &vars.price}, {"reference", &vars.reference},
  };
  Rendered out;
  std::string current(text);
  for (const auto& [name, value] : placeholders) {
    const std::string braced = "{" + std::string(name) + "}";
    // A placeholder the template does not use gives no warning, even if its value is empty.
    if (current.find(braced) == std::string::npos) continue;
    const std::string_view trimmed = unicode::trim(*value);
    if (trimmed.empty()) out.empty.emplace_back(name);
    // trimmed views the string held by vars, not current, so rewriting current does not invalidate
    // it.
    replace_all(current, braced, trimmed);
  }
  // Rebuilds the text with single spaces, which closes the gap left by an empty value: "Sac
  // {manufacturer} bleu" becomes "Sac bleu".
  for (std::string_view piece : unicode::split_white_space(current)) {
    if (piece.empty()) continue;
    if (!out.text.empty()) out.text += ' ';
    out.text.append(piece);
  }
  return out;
}

std::optional<std::string> replace_text(std::string_view text, std::string_view search, std::string_view replacement,
                                        bool case_sensitive) {
  if (search.empty()) return std::nullopt;
  if (!case_sensitive) {
    const std::string lowered = unicode::to_lower(text);
    const std::string lowered_search = unicode::to_lower(search);
    // Offsets found in the lowercased text only hold in the given one when
    // lowercasing kept every byte in place.
    if (lowered.size() == text.size()) {
      const auto at = occurrences(lowered, lowered_search);
      if (!at.empty()) return replace_at(text, at, lowered_search.size(), replacement);
    }
  }
  // Reached for a case-sensitive search, and also when the lowercased search could not be used or
  // found nothing.
  const auto at = occurrences(text, search);
  if (at.empty()) return std::nullopt;
  return replace_at(text, at, search.size(), replacement);
}

std::string slug(std::string_view text) {
  const std::string lowered = unicode::to_lower(text);
  std::string out;
  bool dash = false;
  for (char32_t c : unicode::CodePoints(lowered)) {
    char mapped = is_ascii_alnum(c) ? static_cast<char>(c) : fold(c);
    if (mapped == 0) {
      // A separator is only remembered here and written before the next kept character, so runs
      // give one dash and the ends give none: "Été à la plage !" becomes "ete-a-la-plage".
      dash = true;
      continue;
    }
    if (dash && !out.empty()) out += '-';
    dash = false;
    out += mapped;
  }
  return out;
}

std::optional<PlannedText> plan_text(TextField field, std::string_view current, const TextOp& op, const Vars& vars) {
  PlannedText planned;
  if (op.mode == TextMode::Template) {
    const std::pair<TextField, std::string>* chosen = nullptr;
    for (const auto& pair : op.templates) {
      if (pair.first == field) {
        chosen = &pair;
        break;
      }
    }
    // No template for this field means it is left alone. If a field appears twice, its first
    // template is used.
    if (!chosen) return std::nullopt;
    Rendered rendered = render(chosen->second, vars);
    planned.text = std::move(rendered.text);
    for (const std::string& name : rendered.empty) planned.warnings.push_back("{" + name + "} vide");
  } else {
    auto replaced = replace_text(current, op.search, op.replace, op.case_sensitive);
    if (!replaced) return std::nullopt;
    planned.text = std::move(*replaced);
  }
  if (field == TextField::LinkRewrite) planned.text = slug(planned.text);

  const FieldInfo& about = info(field);
  // An empty name or link is returned with cleared text and a warning that the line is ignored.
  // This precedes the comparison with current, so it is reported even if the field was already
  // empty.
  if ((field == TextField::Name || field == TextField::LinkRewrite) && unicode::trim(planned.text).empty()) {
    planned.text.clear();
    planned.warnings.push_back(std::string(about.label) + " vide : ligne ignorée");
    return planned;
  }
  if (about.limit) {
    const std::size_t length = unicode::count_code_points(planned.text);
    // A text over the limit is reported but not cut.
    if (length > *about.limit) {
      planned.warnings.push_back(std::string(about.label) + " trop long (" + std::to_string(length) + " / " +
                                 std::to_string(*about.limit) + ")");
    }
  }
  if (planned.text == current) return std::nullopt;
  return planned;
}

}  // namespace tavo_core::texts
