// Fuzz target of the workbook reader. The first byte picks what the rest
// is: the raw bytes of a file (mutations reach the ZIP reader), or one XML
// part of a workbook stored uncompressed around it (mutations reach the XML
// parser and the sheet reading, which compression would hide). A sheet or
// shared-string part is also read by both XML readers, fed in pieces of a
// size the bytes pick: the fast scanner gives up, or reads what the general
// parser reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "table_checks.hpp"
#include "tavo_import/testing/workbook.hpp"
#include "xml_events.hpp"

namespace {

namespace testing = tavo_import::testing;

const std::string& fixed_sheet() {
  static const std::string sheet = testing::sheet_xml(
      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
      "<row><c r=\"B3\" t=\"s\"><v>2</v></c><c r=\"C3\"><v>1.5</v></c></row>");
  return sheet;
}

const std::string& fixed_strings() {
  static const std::string strings =
      testing::shared_strings_xml({"<t>Réf</t>", "<r><t>Pr</t></r><r><t>ix</t></r>", "<t>_x0041_</t>"});
  return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string part(reinterpret_cast<const char*>(data + 1), size - 1);
  // Bounds small enough for the fuzzer's memory limit.
  tavo_import::WorkbookLimits limits;
  limits.part_bytes = 8 << 20;
  limits.cells = 1 << 20;
  limits.text_bytes = 8 << 20;
  limits.shared_strings = 1 << 16;

  std::string bytes;
  switch (data[0] % 5) {
    case 0: bytes = std::move(part); break;
    case 1: bytes = testing::workbook_bytes(part, fixed_strings()); break;
    case 2: bytes = testing::workbook_bytes(fixed_sheet(), part); break;
    case 3: {
      auto entries = testing::workbook_entries(fixed_sheet(), fixed_strings());
      entries[1].content = part;  // the sheet list
      bytes = testing::zip_bytes(entries);
      break;
    }
    default: {
      auto entries = testing::workbook_entries(fixed_sheet(), fixed_strings());
      entries[2].content = part;  // the workbook's relationships
      bytes = testing::zip_bytes(entries);
      break;
    }
  }
  bool zip = bytes.starts_with(std::string_view("PK\x03\x04", 4));
  fuzz::check(tavo_import::read("classeur.xlsx", bytes, limits), zip);
  if (data[0] % 5 == 1 || data[0] % 5 == 2) {
    std::size_t pieces = (data[0] / 5) % 16;
    std::size_t piece = pieces == 0 ? part.size() + 1 : pieces;
    if (!fuzz::agree(fuzz::read_both(part, piece))) std::abort();
  }
  return 0;
}
