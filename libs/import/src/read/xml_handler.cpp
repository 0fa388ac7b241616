#include "xml_handler.hpp"

namespace tavo_import::xlsx {

namespace {

// Names are matched by their local part after the prefix: the parts of a
// workbook use fixed namespaces, and binding each prefix to its namespace
// (copying both into every name) would cost more than the rest of the parse.
constexpr char kPrefixSeparator = ':';

}  // namespace

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(kPrefixSeparator);
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view XmlAttributes::get(std::string_view name, bool qualified) const {
  for (const XmlAttribute& attribute : list_) {
    std::string_view full = attribute.name;
    if (full.size() >= 5 && full[0] == 'x' && same_name(full.substr(0, 5), "xmlns")) continue;  // declarations
    std::size_t colon = full.rfind(kPrefixSeparator);
    if ((colon != std::string_view::npos) != qualified) continue;
    if (same_name(qualified ? full.substr(colon + 1) : full, name)) return attribute.value;
  }
  return {};
}

}  // namespace tavo_import::xlsx
