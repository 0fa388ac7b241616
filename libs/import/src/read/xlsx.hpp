#pragma once
// The steps of reading a workbook: find its first worksheet, load the
// shared strings, read the sheet's cells into a table.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "readers.hpp"
#include "xml_handler.hpp"
#include "zip_archive.hpp"

namespace tavo_import::xlsx {

// Which of the reader's messages a failure gets.
struct Failure {
  enum class Kind {
    Workbook,  // "classeur illisible : {}"
    NoSheet,   // "classeur sans feuille"
    Sheet,     // "feuille illisible : {}"
  };
  Kind kind;
  std::string text;
};

// Makes the handler a read of a part goes through, one that has seen
// nothing yet: a part is read a second time, from its start, when the fast
// scanner gives it up to the general parser.
using FreshHandler = std::function<XmlHandler&()>;

// Streams the XML part `name` through a handler from `fresh`, within the
// part bound.
std::expected<void, PartError> parse_part(const ZipArchive& archive, const std::string& name,
                                          const WorkbookLimits& limits, const FreshHandler& fresh);

struct SheetParts {
  std::string sheet;
  std::string shared_strings;  // empty when the workbook has none
};
// The first worksheet in the workbook's sheet order (chart sheets and other
// kinds are passed over).
std::expected<SheetParts, Failure> first_sheet(const ZipArchive& archive, const WorkbookLimits& limits);

class SharedStrings {
 public:
  std::size_t size() const { return ends_.size() - 1; }
  std::string_view operator[](std::size_t index) const {
    return std::string_view(text_).substr(ends_[index], ends_[index + 1] - ends_[index]);
  }
  std::string& text() { return text_; }
  void end_string() { ends_.push_back(text_.size()); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_{0};
};
std::expected<SharedStrings, Failure> read_shared_strings(const ZipArchive& archive, const std::string& part,
                                                          const WorkbookLimits& limits);

std::expected<ReadTable, Failure> read_sheet(const ZipArchive& archive, const std::string& part,
                                             const SharedStrings& strings, const WorkbookLimits& limits);

}  // namespace tavo_import::xlsx
