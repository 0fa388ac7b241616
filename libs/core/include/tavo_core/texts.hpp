#pragma once
// How one product's text in one language changes under a text operation:
// templates filled from the product's values, or search and replace. Pure
// functions; the texts preview reads the shop's texts and decides with these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/text_op.hpp"

namespace tavo_core::texts {

// "name", "descriptionShort", …: the field's key in changes and answers.
std::string_view key(TextField field);
// "Nom", "Description courte", "Meta title", "Meta description", "URL simplifiée".
std::string_view label(TextField field);
// The most characters a shop accepts before it cuts the text; none for the
// description and the friendly URL (reduced to a slug instead).
std::optional<std::size_t> limit(TextField field);

// The values a template may use for one product in one language.
struct Vars {
  std::string name;
  std::string manufacturer;
  std::string category;
  std::string reference;
  std::string price;
};

struct Rendered {
  std::string text;
  std::vector<std::string> empty;  // placeholder names used with an empty value, in placeholder order
};

// The template with every placeholder replaced by its trimmed value and its
// white space runs reduced to single spaces.
Rendered render(std::string_view text, const Vars& vars);

// Every occurrence of `search` replaced, or nothing when it does not occur
// (or is empty). Without case sensitivity, the match is found on lowercased
// texts and the untouched parts keep their case.
std::optional<std::string> replace_text(std::string_view text, std::string_view search, std::string_view replacement,
                                        bool case_sensitive);

// The friendly URL form: lowercased, French accents folded, any other
// character a single dash, no dash at either end.
std::string slug(std::string_view text);

struct PlannedText {
  std::string text;
  std::vector<std::string> warnings;  // French, in the order raised

  bool operator==(const PlannedText&) const = default;
};

// The field's new text with its warnings, or nothing when it stays as it is.
// An empty name or friendly URL comes back as the empty text with the
// warning "… vide : ligne ignorée": the caller must not apply it.
std::optional<PlannedText> plan_text(TextField field, std::string_view current, const TextOp& op, const Vars& vars);

}  // namespace tavo_core::texts
