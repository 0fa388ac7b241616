// The compact forms the readers fill (cell ends by groups, Windows-1252 read
// as it is, a sheet's cells laid out without their columns) give the tables
// recorded here, whatever the layout of the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tavo_import/cell_ends.hpp"
#include "tavo_import/read.hpp"
#include "tavo_import/testing/workbook.hpp"

namespace {

using tavo_import::CellEnds;
using tavo_import::read;
using tavo_import::testing::sheet_xml;
using tavo_import::testing::workbook_bytes;
using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

struct Expected {
  Cells headers;
  Rows rows;
};

Expected table_of(const tavo_import::Table& table) {
  Expected found{table.headers().strings(), {}};
  for (tavo_import::RowView row : table.rows()) found.rows.push_back(row.strings());
  return found;
}

void expect_table(std::string_view name, const std::string& content, const Expected& expected,
                  std::string_view encoding = {}, std::string_view separator = {}) {
  auto table = read(name, content);
  ASSERT_TRUE(table) << table.error().debug() << "\n" << content;
  Expected found = table_of(**table);
  EXPECT_EQ(found.headers, expected.headers) << content;
  EXPECT_EQ(found.rows, expected.rows) << content;
  if (!encoding.empty()) {
    EXPECT_EQ((*table)->encoding(), encoding) << content;
  }
  if (!separator.empty()) {
    EXPECT_EQ((*table)->separator(), separator) << content;
  }
}

void expect_ends(const CellEnds& ends, const std::vector<std::uint32_t>& expected) {
  ASSERT_EQ(ends.size(), expected.size());
  for (std::size_t cell = 0; cell < expected.size(); ++cell) {
    ASSERT_EQ(ends.end(cell), expected[cell]) << "cell " << cell;
    ASSERT_EQ(ends.start(cell), cell == 0 ? 0 : expected[cell - 1]) << "cell " << cell;
  }
  EXPECT_EQ(ends.start(ends.size()), expected.empty() ? 0 : expected.back());
}

// Lengths that cross a group's 16-bit range at its first, middle and last
// cell, a group whose every cell is empty, and a single cell of 4 MiB.
const std::vector<std::uint32_t> kLengths = {
    70000, 1, 2, 0,     0,   5, 65535, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // group 0: wide from its first cell
    3,     4, 5, 65000, 600, 1, 2,     3, 4, 5, 6, 7, 8, 9, 1, 2,  // group 1: wide from its fifth
    0,     0, 0, 0,     0,   0, 0,     0, 0, 0, 0, 0, 0, 0, 0, 0,  // group 2: empty cells
    1,     1, 1, 1,     1,   1, 1,     1, 1, 1, 1, 1, 1, 1, 1, 65520, 4u << 20, 7, 9};

TEST(CellEnds, GroupsSpanningMoreThan64KiBKeepTheirEndsInFull) {
  const std::vector<std::uint32_t>& lengths = kLengths;
  CellEnds ends;
  std::vector<std::uint32_t> expected;
  std::uint32_t at = 0;
  for (std::uint32_t length : lengths) {
    at += length;
    ends.push_back(at);
    expected.push_back(at);
  }
  expect_ends(ends, expected);

  // Dropping cells back to every count, then adding them again, gives the
  // same ends: a dropped row may leave a wide group partly filled.
  for (std::size_t keep : {67u, 64u, 50u, 36u, 20u, 19u, 16u, 3u, 0u}) {
    ends.truncate(keep);
    expected.resize(keep);
    expect_ends(ends, expected);
    at = expected.empty() ? 0 : expected.back();
    for (std::size_t cell = keep; cell < lengths.size(); ++cell) {
      at += lengths[cell];
      ends.push_back(at);
      expected.push_back(at);
    }
    expect_ends(ends, expected);
  }
}

// The ends `all`, the first `one_by_one` added one by one, then the others
// in batches of `batch`.
CellEnds added_in_batches(const std::vector<std::uint32_t>& all, std::size_t one_by_one, std::size_t batch) {
  CellEnds ends;
  for (std::size_t cell = 0; cell < std::min(one_by_one, all.size()); ++cell) ends.push_back(all[cell]);
  for (std::size_t cell = one_by_one; cell < all.size(); cell += batch) {
    std::size_t count = std::min(batch, all.size() - cell);
    std::uint32_t base = cell == 0 ? 0 : all[cell - 1];
    std::vector<std::uint32_t> relative;
    for (std::size_t i = cell; i < cell + count; ++i) relative.push_back(all[i] - base);
    ends.append(base, relative);
  }
  return ends;
}

TEST(CellEnds, BatchesKeepTheEndsOfCellsAddedOneByOne) {
  // The cells above, and a batch that opens a narrow group, then a wide one.
  std::vector<std::uint32_t> crossing;
  std::uint32_t at = 0;
  for (std::uint32_t length : kLengths) crossing.push_back(at += length);
  std::vector<std::uint32_t> narrow_then_wide;
  for (std::uint32_t end = 1; end <= 16; ++end) narrow_then_wide.push_back(end);
  narrow_then_wide.insert(narrow_then_wide.end(), {70016, 70017, 70019});
  for (const std::vector<std::uint32_t>& all : {crossing, narrow_then_wide}) {
    for (std::size_t one_by_one : {0u, 1u, 5u, 16u, 20u}) {
      for (std::size_t batch : {1u, 3u, 7u, 16u, 17u, 50u, 100u}) {
        expect_ends(added_in_batches(all, one_by_one, batch), all);
      }
    }
  }
}

TEST(ReadText, TrickyFilesGiveTheirRecordedTables) {
  std::string long_cell(70000, 'x');
  struct Case {
    std::string content;
    Expected table;
    std::string encoding;
    std::string separator;
  };
  const std::vector<Case> cases = {
      // Quotes, doubled quotes, a quote inside unquoted text, CR LF, CR alone,
      // and blank records.
      {"a;\"b\"\r\n\"x\"\"y\" ; \" q \"z ;\r\r\n \t;\n\"\";1\r",
       {{"a", "b"}, {{"x\"y", "\" q \"z", ""}, {"", "1"}}},
       "UTF-8",
       ";"},
      // A mark, then a record with cells of 70,000 characters between short ones.
      {"\xEF\xBB\xBFh1,h2,h3\n1," + long_cell + ",2\n" + long_cell + ",," + long_cell + "\n",
       {{"h1", "h2", "h3"}, {{"1", long_cell, "2"}, {long_cell, "", long_cell}}},
       "UTF-8",
       ","},
      // Windows-1252: accents and the euro sign, a no-break space trimmed as
      // white space, and quoted text holding a line end.
      {"R\xE9"
       "f|Prix \x80\n\xA0"
       "caf\xE9\xA0|\"cr\xE8me\n\x9C\"\n",
       {{"R\xC3\xA9"
         "f",
         "Prix \xE2\x82\xAC"},
        {{"caf\xC3\xA9", "cr\xC3\xA8me\n\xC5\x93"}}},
       "Windows-1252",
       "|"},
      // A line of no-break spaces is blank when the separator is guessed:
      // counted, it would make the steady ',' lose to the three ';'.
      {"r\xE9"
       "f,nom;b;c;d\r\n\xA0\xA0\r\n1,2\r\n",
       {{"r\xC3\xA9"
         "f",
         "nom;b;c;d"},
        {{"1", "2"}}},
       "Windows-1252",
       ","},
      // Accented letters at a cell's ends stay; the two-byte white spaces
      // (no-break space, next line) and the three-byte ones go.
      {"h;i\n\xC3\xA9t\xC3\xA9\xC2\xA0;\xC2\x85\xC3\xA0\n\xE2\x80\x83\xC5\x93;\xC3\x89\xE3\x80\x80\n",
       {{"h", "i"}, {{"\xC3\xA9t\xC3\xA9", "\xC3\xA0"}, {"\xC5\x93", "\xC3\x89"}}},
       "UTF-8",
       ";"},
      // UTF-16 with its mark.
      {std::string("\xFF\xFE"
                   "a\0\t\0\xE9\0\r\0\n\0"
                   "1\0\t\0"
                   "2\0",
                   18),
       {{"a", "\xC3\xA9"}, {{"1", "2"}}},
       "UTF-16LE",
       "tabulation"},
  };
  for (const Case& c : cases) expect_table("f.csv", c.content, c.table, c.encoding, c.separator);

  // A row of 16,384 one-character fields, the widest a record may be.
  std::string wide = "a";
  for (int i = 1; i < 16384; ++i) wide += ";a";
  auto table = read("large.csv", "h;i\n" + wide + "\n");
  ASSERT_TRUE(table) << table.error().debug();
  ASSERT_EQ((*table)->rows()[0].size(), 16384u);
  EXPECT_EQ((*table)->rows()[0][16383], "a");
}

TEST(ReadWorkbook, LayoutsGiveTheirRecordedTables) {
  auto text = [](std::string_view ref, std::string_view value) {
    return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t>" + std::string(value) + "</t></is></c>";
  };
  std::string long_cell(70000, 'w');
  struct Case {
    std::string rows;
    Expected table;
  };
  const std::vector<Case> cases = {
      // Every row fills the used range: the cells as kept.
      {"<row r=\"1\">" + text("B1", "h1") + text("C1", "h2") + "</row><row r=\"2\">" + text("B2", long_cell) +
           text("C2", "x") + "</row><row r=\"4\">" + text("B4", "y") + text("C4", long_cell) + "</row>",
       {{"h1", "h2"}, {{long_cell, "x"}, {"y", long_cell}}}},
      // Rows side by side but starting and ending at other columns.
      {"<row r=\"1\">" + text("A1", "h1") + text("B1", "h2") + text("C1", "h3") + "</row><row r=\"2\">" +
           text("B2", "b") + text("C2", "c") + "</row><row r=\"3\">" + text("A3", "a") + "</row>",
       {{"h1", "h2", "h3"}, {{"", "b", "c"}, {"a", "", ""}}}},
      // A gap first met in the third row, after rows side by side.
      {"<row r=\"1\">" + text("A1", "h1") + text("B1", "h2") + text("C1", "h3") + "</row><row r=\"2\">" +
           text("A2", "1") + text("B2", "2") + "</row><row r=\"3\">" + text("A3", "x") + text("C3", "z") +
           "</row><row r=\"4\">" + text("B4", "m") + "</row>",
       {{"h1", "h2", "h3"}, {{"1", "2", ""}, {"x", "", "z"}, {"", "m", ""}}}},
      // Numbers in the form they are read, and in forms they are not.
      {"<row r=\"1\">" + text("A1", "n") +
           "</row><row r=\"2\"><c r=\"A2\"><v>12.50</v></c></row>"
           "<row r=\"3\"><c r=\"A3\"><v> -0.05 </v></c></row><row r=\"4\"><c r=\"A4\"><v>007.5</v></c></row>"
           "<row r=\"5\"><c r=\"A5\"><v>1234567890.12345</v></c></row>"
           "<row r=\"6\"><c r=\"A6\"><v>0.1000000000000001</v></c></row>"
           "<row r=\"7\"><c r=\"A7\"><v>0.30000000000000004</v></c></row>"
           "<row r=\"8\"><c r=\"A8\"><v>1.5E-3</v></c></row><row r=\"9\"><c r=\"A9\"><v>+2.5</v></c></row>"
           "<row r=\"10\"><c r=\"A10\"><v>.5</v></c></row><row r=\"11\"><c r=\"A11\"><v>5.</v></c></row>",
       {{"n"},
        {{"12.5"},
         {"-0.05"},
         {"7.5"},
         {"1234567890.12345"},
         {"0.1000000000000001"},
         {"0.30000000000000004"},
         {"0.0015"},
         {"+2.5"},
         {"0.5"},
         {"5"}}}},
  };
  for (const Case& c : cases) expect_table("m.xlsx", workbook_bytes(sheet_xml(c.rows)), c.table, "XLSX");
}

}  // namespace
