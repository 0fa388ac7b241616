#pragma once
// What an XML part of a workbook tells its reader, element by element, in
// document order. Element and attribute names reach the handler without
// their prefix (whatever prefix a writer chose).

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tavo_import::xlsx {

struct XmlAttribute {
  std::string_view name;  // as written, prefix included
  std::string_view value;
};

class XmlAttributes {
 public:
  explicit XmlAttributes(std::span<const XmlAttribute> list) : list_(list) {}
  // The value of the attribute `name` without a prefix, or with one when
  // `qualified` (r:id); empty when absent.
  std::string_view get(std::string_view name, bool qualified = false) const;
  // Every attribute as written, in document order.
  std::span<const XmlAttribute> all() const { return list_; }

 private:
  std::span<const XmlAttribute> list_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Return an error text to stop the parse.
  virtual std::expected<void, std::string> start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual std::expected<void, std::string> end(std::string_view name) = 0;
  // Character data, in pieces of any size: a handler joins them.
  virtual void text(std::string_view chars) = 0;
};

// A name without its prefix.
std::string_view local_name(std::string_view name);

// Whether two names are the same. Names are a few bytes long and compared
// at each element of a sheet: byte by byte, without a call to the library.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace tavo_import::xlsx
