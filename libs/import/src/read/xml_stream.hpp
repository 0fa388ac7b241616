#pragma once
// An XML part of a workbook, parsed by Expat as it streams out of the
// container: any XML, with Expat's own error texts. A document type
// declaration is refused, so no entity can be declared, let alone expanded.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "xml_handler.hpp"

namespace tavo_import::xlsx {

class XmlStream {
 public:
  // `part` names the part in error texts.
  XmlStream(std::string part, XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  std::expected<void, std::string> feed(std::string_view chunk);
  std::expected<void, std::string> finish();

 private:
  struct State;
  std::expected<void, std::string> parse(std::string_view chunk, bool last);
  std::unique_ptr<State> state_;
};

}  // namespace tavo_import::xlsx
