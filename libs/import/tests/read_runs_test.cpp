// Runs of unquoted fields are read in bulk, sixty-four bytes at a time. At
// every edge of a run (a quoted field, a line end, a cell to trim or to
// convert, the widest record, a cell longer than a batch) the reader gives
// the table recorded here, and the same table, or the same error, as reading
// each field on its own.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "readers.hpp"

namespace {

using tavo_import::CsvFill;
using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

// A read's outcome as text: its labels and rows, or its error.
std::string outcome(const std::string& content, CsvFill fill) {
  auto read = tavo_import::read_text(content, fill);
  if (!read) return "error: " + read.error().text();
  std::ostringstream out;
  out << read->table.encoding() << " " << read->table.separator() << " " << read->data_rows << "\n";
  auto put = [&out](tavo_import::RowView row) {
    for (std::string_view cell : row) out << "[" << cell << "]";
    out << "\n";
  };
  put(read->table.headers());
  for (tavo_import::RowView row : read->table.rows()) put(row);
  return out.str();
}

std::string table_text(const std::string& encoding, const std::string& separator, const Cells& headers,
                       const Rows& rows) {
  std::ostringstream out;
  out << encoding << " " << separator << " " << rows.size() << "\n";
  for (const Cells& row : [&] {
         Rows all{headers};
         all.insert(all.end(), rows.begin(), rows.end());
         return all;
       }()) {
    for (const std::string& cell : row) out << "[" << cell << "]";
    out << "\n";
  }
  return out.str();
}

void expect_both_ways(const std::string& content, const std::string& expected) {
  EXPECT_EQ(outcome(content, CsvFill::Bulk), expected) << content;
  EXPECT_EQ(outcome(content, CsvFill::CellByCell), expected) << content;
}

std::string repeated(const std::string& cell, std::size_t count, char separator = ';') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : std::string(1, separator)) + cell;
  return text;
}

TEST(ReadRuns, AFieldThatNeedsCareAtAnyPlaceInARun) {
  struct Token {
    std::string field;  // as written
    Cells cells;        // as read
  };
  const std::vector<Token> tokens = {
      {"\"q;\"\"r\"\"\"", {"q;\"r\""}},
      {"\"\"", {""}},
      {"", {""}},
      {" a", {"a"}},
      {"b ", {"b"}},
      {"\tc\t", {"c"}},
      {"\xC2\xA0"
       "d\xC2\xA0",
       {"d"}},
      {"e\xE2\x80\x83", {"e"}},
      {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
      {"f\"g\"", {"f\"g\""}},
      {std::string(100, 'L'), {std::string(100, 'L')}},
      {"h;;i", {"h", "", "i"}},
  };
  const std::vector<std::string> line_ends = {"\n", "\r\n", "\r"};
  // The field after `before` one-character cells: at every offset of a
  // 64-byte window, and a line end at every offset too.
  for (const Token& token : tokens) {
    for (const std::string& line_end : line_ends) {
      for (std::size_t before = 0; before <= 70; ++before) {
        Cells row(before, "x");
        row.insert(row.end(), token.cells.begin(), token.cells.end());
        row.insert(row.end(), 40, "y");
        std::string content = "h;i" + line_end + repeated("x", before) + (before == 0 ? "" : ";") + token.field + ";" +
                              repeated("y", 40) + line_end + repeated("z", before + 1) + line_end;
        expect_both_ways(content, table_text("UTF-8", ";", {"h", "i"}, {row, Cells(before + 1, "z")}));
        if (HasFailure()) return;
      }
    }
  }
}

TEST(ReadRuns, TrickyFilesGiveTheirRecordedTables) {
  const std::string run = repeated("a", 50);
  const Cells run_cells(50, "a");
  struct Case {
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A mark, runs of empty cells, a blank record of separators, and a last
      // line without a line end ending with an empty cell.
      {"\xEF\xBB\xBFh;i\n" + repeated("", 90) + "b\n" + repeated("", 100) + "\r\n" + run + ";",
       table_text("UTF-8", ";", {"h", "i"},
                  {[] {
                     Cells row(89, "");
                     row.emplace_back("b");
                     return row;
                   }(),
                   [&] {
                     Cells row = run_cells;
                     row.emplace_back("");
                     return row;
                   }()})},
      // A byte that is no UTF-8 inside a run: the whole file is
      // Windows-1252, whose no-break spaces are trimmed (its 0x85 is an
      // ellipsis, no white space).
      {"h;i\n" + run + ";\xE9t\xE9;" + run + ";r\xE9gion;" + run + ";\xA0j\x85;k\xA0;" + run + "\n",
       table_text("Windows-1252", ";", {"h", "i"}, {[&] {
                    Cells row = run_cells;
                    row.emplace_back("\xC3\xA9t\xC3\xA9");
                    row.insert(row.end(), run_cells.begin(), run_cells.end());
                    row.emplace_back("r\xC3\xA9gion");
                    row.insert(row.end(), run_cells.begin(), run_cells.end());
                    row.emplace_back("j\xE2\x80\xA6");
                    row.emplace_back("k");
                    row.insert(row.end(), run_cells.begin(), run_cells.end());
                    return row;
                  }()})},
      // With a mark, the same byte reads as U+FFFD.
      {"\xEF\xBB\xBFh;i\n" + run + ";\xE9;" + run + "\n", table_text("UTF-8", ";", {"h", "i"}, {[&] {
                                                                       Cells row = run_cells;
                                                                       row.emplace_back("\xEF\xBF\xBD");
                                                                       row.insert(row.end(), run_cells.begin(),
                                                                                  run_cells.end());
                                                                       return row;
                                                                     }()})},
      // Tabs separate fields and are white space too.
      {"h\ti\n" + repeated("a", 50, '\t') + "\t\t b \n", table_text("UTF-8", "tabulation", {"h", "i"}, {[&] {
                                                                      Cells row = run_cells;
                                                                      row.emplace_back("");
                                                                      row.emplace_back("b");
                                                                      return row;
                                                                    }()})},
      // A cell longer than a batch between runs.
      {"h;i\n" + run + ";" + std::string(10000, 'M') + ";" + run + "\n",
       table_text("UTF-8", ";", {"h", "i"}, {[&] {
                    Cells row = run_cells;
                    row.emplace_back(10000, 'M');
                    row.insert(row.end(), run_cells.begin(), run_cells.end());
                    return row;
                  }()})},
      // A quote left open after a run; the blank record is still numbered.
      {"h;i\n" + run + "\n" + repeated("", 100) + "\n" + run + ";\"open\n" + run + "\n",
       "error: ligne 4 illisible : guillemet non fermé"},
      // UTF-16 is read as the UTF-8 it decodes to.
      {[&] {
         std::string bytes = "\xFF\xFE";
         for (char c : "h;i\n" + run + "\n") bytes += std::string{c, '\0'};
         return bytes;
       }(),
       table_text("UTF-16LE", ";", {"h", "i"}, {run_cells})},
  };
  for (const Case& c : cases) expect_both_ways(c.content, c.expected);
}

TEST(ReadRuns, TheWidestRecordIsFoundInsideARun) {
  const std::string widest = repeated("a", 16384);
  const std::string header = "h;i\n";
  auto widest_table = [](const std::string& last) {
    Cells row(16383, "a");
    row.push_back(last);
    return table_text("UTF-8", ";", {"h", "i"}, {row});
  };
  expect_both_ways(header + widest + "\n", widest_table("a"));
  expect_both_ways(header + repeated("a", 16383) + ";\"q;\"\n", widest_table("q;"));
  const std::string too_wide = "error: ligne 3 illisible : plus de 16384 colonnes";
  expect_both_ways(header + "b\n" + widest + ";\n", too_wide);
  expect_both_ways(header + "b\n" + widest + ";\"q\"\n", too_wide);
  expect_both_ways(header + "b\n" + repeated("a", 20000) + "\n", too_wide);
  // Past the bound, an open quote is never reached.
  expect_both_ways(header + "b\n" + repeated("a", 17000) + ";\"open\n", too_wide);
}

}  // namespace
