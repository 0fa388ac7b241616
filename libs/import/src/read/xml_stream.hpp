#pragma once
// An XML part of a workbook, parsed as it streams out of the container.
// Element and attribute names reach the handler without their namespace
// (whatever prefix a writer chose); a document type declaration is refused,
// so no entity can be declared, let alone expanded.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tavo_import::xlsx {

// One attribute: its local name, whether it had a namespace, its value.
struct XmlAttribute {
  std::string_view name;
  bool qualified;
  std::string_view value;
};

class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the unqualified attribute `name`, or of the qualified one
  // when `qualified`; empty when absent.
  std::string_view get(std::string_view name, bool qualified = false) const;

 private:
  const char** pairs_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Return an error text to stop the parse.
  virtual std::expected<void, std::string> start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual std::expected<void, std::string> end(std::string_view name) = 0;
  virtual void text(std::string_view chars) = 0;
};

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

// The local part of a name reported with its namespace.
std::string_view local_name(const char* name);

}  // namespace tavo_import::xlsx
