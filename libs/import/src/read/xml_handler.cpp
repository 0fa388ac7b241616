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
    if (attribute.name.starts_with("xmlns")) continue;  // declarations, not attributes
    std::size_t colon = attribute.name.rfind(kPrefixSeparator);
    if ((colon != std::string_view::npos) != qualified) continue;
    std::string_view local = qualified ? attribute.name.substr(colon + 1) : attribute.name;
    if (local == name) return attribute.value;
  }
  return {};
}

}  // namespace tavo_import::xlsx
