/*
 * Feeds file contents held in memory to read and compares the table it returns, its headers, rows,
 * encoding label and separator label, with expected strings, which are in UTF-8 whatever the input
 * encoding. Refused contents are compared by their whole French message, so a change of wording
 * breaks these tests. Decoding and separator detection are also called directly where a full read
 * would hide their result. The row and column limits are tested on both sides of the bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo_import/read.hpp"

namespace {

using tavo_import::read;
using Rows = std::vector<std::vector<std::string>>;

Rows rows_of(const tavo_import::Table& table) {
  Rows rows;
  for (tavo_import::RowView row : table.rows()) rows.push_back(row.strings());
  return rows;
}

// A content that is read after all gives "(read)", which matches no expected message, so the
// caller's comparison fails and shows why. The kind is checked here once for each refusal.
std::string error_of(std::string_view name, std::string_view content) {
  auto table = read(name, content);
  if (table) return "(read)";
  EXPECT_EQ(table.error().kind(), tavo_core::AppError::Kind::Validation);
  return table.error().text();
}

TEST(ReadText, FailuresNameTheFault) {
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  // An .xls name is refused in either case, and before the content is looked at: the empty x.Xls
  // does not give "fichier vide". Line numbers count records, not line ends: in the "ligne 5" case
  // the records are "ref;nom", "1;2", ";;", " \t ; " and the open quote, while the wholly empty
  // line between the third and fourth gets no number.
  const std::vector<Case> cases = {
      {"vide.csv", "", "fichier vide"},
      {"blancs.csv", "\n\r\n\r", "fichier vide"},
      {"EXPORT.XLS", "a;b\n1;2\n", "format .xls non pris en charge : enregistrez le fichier en .xlsx ou .csv"},
      {"x.Xls", "", "format .xls non pris en charge : enregistrez le fichier en .xlsx ou .csv"},
      {"a.csv", ";;;\n1;2;3;4\n", "première ligne vide : les en-têtes de colonnes sont attendus en ligne 1"},
      {"a.csv", " \xC2\xA0;\t\n1;2\n", "première ligne vide : les en-têtes de colonnes sont attendus en ligne 1"},
      {"a.csv", "\"ref;nom\n1;2\n", "ligne 1 illisible : guillemet non fermé"},
      // The blank record (line 3) is skipped but still numbered.
      {"a.csv", "ref;nom\n1;2\n;;\n\n \t ; \n\"x;y\n", "ligne 5 illisible : guillemet non fermé"},
      {"a.csv", "ref;nom\n1;\"2\n3;4\n", "ligne 2 illisible : guillemet non fermé"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.name, c.content), c.error) << c.content;
}

TEST(ReadText, RecordsQuotesAndTrimming) {
  // Quoted fields hold separators, line ends and doubled quotes; cells are
  // trimmed of every Unicode white space; blank records are left out; rows
  // keep their own widths.
  std::string content =
      "R\xC3\xA9"
      "f\xC3\xA9rence ; Nom\xC2\xA0;Prix\r\n"
      "\"A;1\" ;\"dit \"\"bon\"\"\"  \r\n"
      "\r\n"
      " ; \xE2\x80\x83 ;\n"
      "B2;\"deux\nlignes\";3;en trop\r"
      "C3\n"
      "a\"b;\"x\"y;\n";
  auto table = read("prix.csv", content);
  ASSERT_TRUE(table) << table.error().debug();
  EXPECT_EQ((*table)->headers().strings(), (std::vector<std::string>{"R\xC3\xA9"
                                                                     "f\xC3\xA9rence",
                                                                     "Nom", "Prix"}));
  // CR LF, LF and CR each end a record within the same file. A quote inside an unquoted field is
  // plain text (a"b), text after a closing quote is joined to the field ("x"y gives xy), and a
  // final separator opens one more, empty cell.
  EXPECT_EQ(rows_of(**table),
            (Rows{{"A;1", "dit \"bon\""}, {"B2", "deux\nlignes", "3", "en trop"}, {"C3"}, {"a\"b", "xy", ""}}));
  EXPECT_EQ((*table)->encoding(), "UTF-8");
  EXPECT_EQ((*table)->separator(), ";");
  // Row 2 is "C3", narrower than the headers: asking for a cell past its end gives an empty text,
  // not a failure.
  tavo_import::RowView short_row = (*table)->rows()[2];
  EXPECT_EQ(short_row.size(), 1u);
  EXPECT_EQ(short_row.cell(1), "");
}

TEST(ReadText, Encodings) {
  struct Case {
    std::string content;
    std::string label;
    std::string header;
  };
  // A byte order mark settles the encoding: after the UTF-8 mark a stray E9 becomes U+FFFD, while
  // without a mark the same byte makes the text Windows-1252. The UTF-16 contents need an explicit
  // length because their zero bytes would end a plain literal, and literals are split before "f"
  // because it would be taken as one more hex digit of the escape.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBFR\xC3\xA9"
       "f\n1\n",
       "UTF-8",
       "R\xC3\xA9"
       "f"},
      {"\xEF\xBB\xBFR\xE9"
       "f\n1\n",
       "UTF-8",
       "R\xEF\xBF\xBD"
       "f"},
      {std::string("\xFF\xFER\0\xE9\0f\0\n\0001\0", 12), "UTF-16LE",
       "R\xC3\xA9"
       "f"},
      {std::string("\xFE\xFF\0R\0\xE9\0f\0\n\0001", 12), "UTF-16BE",
       "R\xC3\xA9"
       "f"},
      // A surrogate pair, then a lone surrogate and an odd last byte.
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8x\0\n\0001\0z", 15), "UTF-16LE", "\xF0\x9F\x98\x80\xEF\xBF\xBDx"},
      {"R\xE9"
       "f \x80\x9C\x81\n1\n",
       "Windows-1252",
       "R\xC3\xA9"
       "f \xE2\x82\xAC\xC5\x93\xC2\x81"},
  };
  for (const Case& c : cases) {
    auto table = read("f.txt", c.content);
    ASSERT_TRUE(table) << table.error().debug();
    EXPECT_EQ((*table)->encoding(), c.label);
    EXPECT_EQ((*table)->headers().strings(), std::vector<std::string>{c.header}) << c.label;
  }
  // Called directly, since read refuses an empty content before any label can be seen.
  EXPECT_EQ(tavo_import::decode("").label, "UTF-8");
}

TEST(ReadText, SeparatorDetection) {
  struct Case {
    std::string text;
    char separator;
  };
  const std::vector<Case> cases = {
      {"a;b;c\n1;2;3\n4;5;6\n", ';'},
      // 1001 against 1001: the later candidate wins.
      {"ref,name;price\n1,2;3\n4,5;6\n", ','},
      {"\"a;b\",c\n", ','},
      {"reference\nA1\nA2\n", '|'},
      {"", '|'},
      {"a\tb\n1\t2\n", '\t'},
      {"a|b|c\n1|2|3\n", '|'},
      // An unsteady count still scores, without the bonus.
      {"a;b;c\n1;2\n", ';'},
      // A steady count beats a larger unsteady one.
      {"a;b,c,d\n1;2,3,4\n5;6\n", ';'},
      // CR alone does not end a line here: one line, where "," counts twice.
      {"a;b,c,d\r1;2\r", ','},
      // Blank lines are not looked at; only the first 20 others are.
      {"\n  \na;b\n" + std::string(19, ' ') + "\n1;2\n", ';'},
  };
  for (const Case& c : cases) EXPECT_EQ(tavo_import::detect_separator(c.text), c.separator) << c.text;

  // A 21st line would make ";" unsteady and let "," win.
  std::string twenty = "a,b;c;d\n";
  for (int i = 0; i < 19; ++i) twenty += "1,2;3;4\n";
  EXPECT_EQ(tavo_import::detect_separator(twenty + "5,6\n"), ';');

  auto tabbed = read("t.tsv", "a\tb\n1\t2\n");
  ASSERT_TRUE(tabbed);
  EXPECT_EQ((*tabbed)->separator(), "tabulation");
  // The last record needs no line end, and a single column reports "|", the separator given when
  // none is found.
  auto single = read("one.csv", "reference\nA1\nA2");
  ASSERT_TRUE(single);
  EXPECT_EQ((*single)->separator(), "|");
  EXPECT_EQ(rows_of(**single), (Rows{{"A1"}, {"A2"}}));
}

// Detection sees this text as one line, where ";" still wins; the record reader then splits at
// each CR, and the final CR adds no row.
TEST(ReadText, CrAloneEndsRecords) {
  auto table = read("mac.csv", "a;b\r1;2\r3;4\r");
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->separator(), ";");
  EXPECT_EQ(rows_of(**table), (Rows{{"1", "2"}, {"3", "4"}}));
}

TEST(ReadText, RowLimit) {
  // For 200000 rows this writes 200 blank records as well, so counting them would wrongly refuse
  // the full file.
  auto file_of = [](std::size_t rows) {
    std::string text = "ref;stock\n";
    for (std::size_t i = 0; i < rows; ++i) {
      text += "R" + std::to_string(i) + ";1\n";
      if (i % 1000 == 0) text += ";\n";  // blank records do not count
    }
    return text;
  };
  auto full = read("full.csv", file_of(200000));
  ASSERT_TRUE(full) << full.error().debug();
  EXPECT_EQ((*full)->rows().size(), 200000u);
  EXPECT_EQ((*full)->rows()[199999].strings(), (std::vector<std::string>{"R199999", "1"}));
  EXPECT_EQ(error_of("over.csv", file_of(200001)), "200001 lignes : 200000 au plus par fichier");
  // Reading stops at the first row past the limit, whatever follows.
  EXPECT_EQ(error_of("huge.csv", file_of(300000) + "\"open"), "200001 lignes : 200000 au plus par fichier");
}

TEST(ReadText, RecordsAreAsWideAsASheetAtMost) {
  // 16383 separators make 16384 cells, the widest record allowed; one more separator is refused,
  // in the headers as in a data row.
  const std::string widest = "ref" + std::string(16383, ';') + "\n";
  auto table = read("large.csv", widest + "R1" + std::string(16383, ';') + "\n");
  ASSERT_TRUE(table) << table.error().debug();
  EXPECT_EQ((*table)->headers().size(), 16384u);
  EXPECT_EQ((*table)->rows()[0].size(), 16384u);
  EXPECT_EQ(error_of("large.csv", "ref" + std::string(16384, ';') + "\n1\n"),
            "ligne 1 illisible : plus de 16384 colonnes");
  // The blank record ";" is number 3, which makes the wide one number 4.
  EXPECT_EQ(error_of("large.csv", widest + "R1\n;\nR2" + std::string(16384, ';') + "\n"),
            "ligne 4 illisible : plus de 16384 colonnes");
  // Millions of separators are refused at the first one past the bound.
  std::string separators;
  separators.resize(40000000, ';');
  EXPECT_EQ(error_of("large.csv", separators), "ligne 1 illisible : plus de 16384 colonnes");
}

// E9 followed by a letter is not valid UTF-8, and there is no mark, hence Windows-1252. The comma
// of "23,88" stands on one line only, so it does not compete with ";". Cells stay text: neither
// the price nor "-3" is converted.
TEST(ReadText, SupplierListInWindows1252) {
  std::string content =
      "R\xE9"
      "f\xE9rence;Prix TTC;Stock (ajouter)\r\n"
      "TS-ETE-01;23,88;0\r\n"
      "mug-001 ;12;-3\r\n"
      "TS-ETE-01-2-11;20;5\r\n"
      "INCONNU-1;10;1\r\n";
  auto table = read("essai.csv", content);
  ASSERT_TRUE(table) << table.error().debug();
  EXPECT_EQ((*table)->encoding(), "Windows-1252");
  EXPECT_EQ((*table)->separator(), ";");
  EXPECT_EQ((*table)->headers().strings(), (std::vector<std::string>{"R\xC3\xA9"
                                                                     "f\xC3\xA9rence",
                                                                     "Prix TTC", "Stock (ajouter)"}));
  EXPECT_EQ(rows_of(**table), (Rows{{"TS-ETE-01", "23,88", "0"},
                                    {"mug-001", "12", "-3"},
                                    {"TS-ETE-01-2-11", "20", "5"},
                                    {"INCONNU-1", "10", "1"}}));
}

// Unlike read, make keeps an empty row, and it accepts rows shorter or longer than the headers.
TEST(Table, MadeFromCells) {
  tavo_import::Table table = tavo_import::Table::make({"a", "b"}, {{"1"}, {}, {"x", "y", "z"}});
  EXPECT_EQ(table.headers().size(), 2u);
  EXPECT_EQ(rows_of(table), (Rows{{"1"}, {}, {"x", "y", "z"}}));
  EXPECT_EQ(table.rows()[1].cell(0), "");
  EXPECT_EQ(table.encoding(), "UTF-8");
  tavo_import::Table empty = tavo_import::Table::make({}, {});
  EXPECT_TRUE(empty.headers().empty());
  EXPECT_TRUE(empty.rows().empty());
}

}  // namespace
