/*
 * Reads whole workbooks through read and checks their cells or the exact message of the refusal.
 * The workbooks come from three places: files in the test data directory, files a Python script
 * writes while the test runs, and ZIP archives put together in memory from a few lines of sheet
 * and shared string XML. The archives in memory let a test damage one part or one header field at
 * a time. Passing small WorkbookLimits lets a bound be reached with a small input, where the
 * defaults would need a huge one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tavo_base/testing/temp_dir.hpp"
#include "tavo_import/read.hpp"
#include "tavo_import/testing/workbook.hpp"

namespace {

using tavo_import::read;
using tavo_import::WorkbookLimits;
using tavo_import::testing::shared_strings_xml;
using tavo_import::testing::sheet_xml;
using tavo_import::testing::workbook_bytes;
using tavo_import::testing::workbook_entries;
using tavo_import::testing::zip_bytes;
using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

// Binary mode keeps the bytes of the archive as they are. A file that cannot be opened gives an
// empty text, so the fault shows up later, when read refuses it.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string data_file(const std::string& name) { return file_text(std::string(TAVO_IMPORT_TEST_DATA) + "/" + name); }

Rows rows_of(const tavo_import::Table& table) {
  Rows rows;
  for (tavo_import::RowView row : table.rows()) rows.push_back(row.strings());
  return rows;
}

// Returns "(read)" when the workbook is accepted, which no expected message equals. Without a
// second argument the default limits apply.
std::string error_of(const std::string& content, const WorkbookLimits& limits = {}) {
  auto table = read("classeur.xlsx", content, limits);
  if (table) return "(read)";
  EXPECT_EQ(table.error().kind(), tavo_core::AppError::Kind::Validation);
  return table.error().text();
}

TEST(ReadWorkbook, XlsxWriterFile) {
  // Shared strings, a chart sheet listed first, data from C3, cached
  // formula results (errors among them), a blank row.
  auto table = read("tarifs.xlsx", data_file("xlsxwriter.xlsx"));
  ASSERT_TRUE(table) << table.error().debug();
  EXPECT_EQ((*table)->encoding(), "XLSX");
  EXPECT_EQ((*table)->separator(), "");
  EXPECT_EQ((*table)->headers().strings(), (Cells{"R\xC3\xA9"
                                                  "f",
                                                  "Prix", "Actif", "Err"}));
  EXPECT_EQ(rows_of(**table), (Rows{{"12", "1", "#N/A", "1000000000000000"},
                                    {"MUG-001", "12.5", "1", "#DIV/0!"},
                                    {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                     "e \xC5\x93 \xE2\x82\xAC",
                                     "0.1", "0",
                                     "a_x0041_b\x01"
                                     "c"},
                                    {"TS-ETE", "-3", "45352.5", "123456789.125"}}));
  // The bytes decide, not the name.
  auto named_xls = read("ancien.XLS", data_file("xlsxwriter.xlsx"));
  ASSERT_TRUE(named_xls) << named_xls.error().debug();
  EXPECT_EQ((*named_xls)->rows().size(), 4u);
}

TEST(ReadWorkbook, OpenpyxlFiles) {
  // Inline strings, an empty row element, dates as serial numbers or as
  // ISO 8601 text, minus zero, tiny and huge numbers.
  const Cells headers = {"E-mail", "Groupes", "Inscrit le", "Solde"};
  auto serial = read("clients.xlsx", data_file("openpyxl.xlsx"));
  ASSERT_TRUE(serial) << serial.error().debug();
  EXPECT_EQ((*serial)->headers().strings(), headers);
  // Both files hold the same clients and differ only in how dates are stored. Serial numbers are
  // passed on as numbers, not turned into dates: 45352.5 is noon on 1 March 2024, 36525 is 31
  // December 1999 and 0.75 is 18:00.
  EXPECT_EQ(rows_of(**serial), (Rows{{"jean.dupont@example.fr", "VIP \xC2\xAB Or \xC2\xBB | 3", "45352.5", "0"},
                                     {"marie@example.fr", "", "36525", "0.00000025"},
                                     {"x", "y", "0.75", "10000000000000000"}}));
  auto iso = read("clients.xlsx", data_file("openpyxl-iso-dates.xlsx"));
  ASSERT_TRUE(iso) << iso.error().debug();
  EXPECT_EQ(rows_of(**iso),
            (Rows{{"jean.dupont@example.fr", "VIP \xC2\xAB Or \xC2\xBB | 3", "2024-03-01T12:00:00", "0"},
                  {"marie@example.fr", "", "1999-12-31", "0.00000025"},
                  {"x", "y", "18:00:00", "10000000000000000"}}));
}

// The bytes of a workbook the test data's script writes with openpyxl
// (`what` names the kind and its arguments); empty when it cannot.
std::string scripted_workbook(const std::string& what) {
  // The directory object has to live until the end of the function: the script writes into it, and
  // the file is read into the returned string before the object is destroyed.
  tavo_base::testing::TempDir dir;
  const std::string path = dir.path() / "classeur.xlsx";
  // The paths are quoted but `what` is not, so that the shell splits "rows 200005" into two
  // arguments.
  const std::string command =
      "/usr/bin/python3 '" + std::string(TAVO_IMPORT_TEST_DATA) + "/make_workbooks.py' " + what + " '" + path + "'";
  // ASSERT_EQ cannot be used in a function that returns a value. A failed script is recorded here,
  // and the test goes on with whatever the file holds.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return file_text(path);
}

TEST(ReadWorkbook, OpenpyxlRowsPastTheLimitAreCounted) {
  EXPECT_EQ(error_of(scripted_workbook("rows 200005")), "200005 lignes : 200000 au plus par fichier");
}

TEST(ReadWorkbook, OpenpyxlNumbersFromTenToTheFifteenthKeepTheirShortestDigits) {
  auto table = read("grands.xlsx", scripted_workbook("numbers"));
  ASSERT_TRUE(table) << table.error().debug();
  // Large numbers are written out with zeros and no exponent: 15 followed by 299 zeros is 1.5e300.
  EXPECT_EQ(rows_of(**table), (Rows{{"1234567890123450000", "1000000000000000", "-1180591620717411000000",
                                     "15" + std::string(299, '0'), "123456789012345700"}}));
}

TEST(ReadWorkbook, CellValues) {
  // Row 1 takes its text from each kind of storage. The index " 1 " is trimmed before the lookup,
  // and in D1 the escapes _xD83D_ and _xDE00_ are two halves of one character, to be joined after
  // decoding. In row 2, "n/a" in a number cell is kept as it stands.
  std::string sheet = sheet_xml(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\" t=\"s\"><v> 1 </v></c><c r=\"D1\" t=\"str\"><f>X</f><v>_x0041__xD83D__xDE00_</v></c></row>"
      // Numbers as writers store them, booleans, an error, an ISO date.
      "<row r=\"2\"><c r=\"A2\"><v>12.0</v></c><c r=\"B2\" t=\"n\"><v>1.5E+2</v></c><c r=\"C2\"><v>-0</v></c>"
      "<c r=\"D2\"><v>-1.25</v></c><c r=\"E2\"><v>1e15</v></c><c r=\"F2\"><v>n/a</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c><c r=\"C3\" "
      "t=\"e\"><v>#REF!</v></c>"
      "<c r=\"D3\" t=\"d\"><v>2024-01-02</v></c><c r=\"E3\"><f>SUM(A1)</f></c>"
      // Runs are joined, phonetic runs left out; text is trimmed.
      "<c r=\"F3\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\"> Ta</t></r><r><t>ble </t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></is></c></row>");
  // String 1 gives "Réf": the texts of its two runs are joined, while the formatting between them
  // and the phonetic run add nothing.
  std::string strings = shared_strings_xml(
      {"<t>b</t>", "<r><t>Ré</t></r><r><rPr><b/></rPr><t>f</t></r><rPh sb=\"0\" eb=\"1\"><t>レ</t></rPh>"});
  auto table = read("v.xlsx", workbook_bytes(sheet, strings));
  ASSERT_TRUE(table) << table.error().debug();
  // The range is six columns wide because rows 2 and 3 reach F, so the headers end with two empty
  // cells. E3 has a formula but no cached result and reads as empty.
  EXPECT_EQ((*table)->headers().strings(), (Cells{"a", "b", "Réf", "A\xF0\x9F\x98\x80", "", ""}));
  EXPECT_EQ(rows_of(**table), (Rows{{"12", "150", "0", "-1.25", "1000000000000000", "n/a"},
                                    {"1", "0", "#REF!", "2024-01-02", "", "Table"}}));
}

TEST(ReadWorkbook, PrefixedNames) {
  // Some writers give the spreadsheet namespace a prefix of their own.
  auto table = read("x.xlsx", workbook_bytes("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                             "2006/main\"><x:sheetData><x:row r=\"7\"><x:c t=\"inlineStr\">"
                                             "<x:is><x:t>a</x:t></x:is></x:c><x:c><x:v>2</x:v></x:c></x:row>"
                                             "</x:sheetData></x:worksheet>"));
  ASSERT_TRUE(table) << table.error().debug();
  EXPECT_EQ((*table)->headers().strings(), (Cells{"a", "2"}));
}

TEST(ReadWorkbook, UsedRangeAndPositions) {
  struct Case {
    std::string rows;
    Cells headers;
    Rows data;
  };
  // In the second case the range runs from C3 to F9: A2 holds only a space and does not widen it,
  // while F9 adds a fourth column to each row, so D5 lands in the second one. In the third case B4
  // moves its cell to row 4, and the cell after it, without a position, follows at C4.
  const std::vector<Case> cases = {
      // Cells and rows without a position follow the previous ones.
      {"<row><c><v>1</v></c><c><v>2</v></c></row><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>",
       {"1", "2"},
       {{"x", ""}}},
      // Leading empty rows and columns are no part of the range; blank rows
      // (and cells that hold only spaces) are left out.
      {"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t> </t></is></c></row>"
       "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>h1</t></is></c><c r=\"E3\"><v>2</v></c></row>"
       "<row r=\"5\"><c r=\"D5\"><v>7</v></c></row><row r=\"6\"/>"
       "<row r=\"9\"><c r=\"F9\"><v>9</v></c></row>",
       {"h1", "", "2", ""},
       {{"", "7", "", ""}, {"", "", "", "9"}}},
      // A cell's own position wins over its row's.
      {"<row r=\"1\"><c r=\"B1\"><v>1</v></c></row><row r=\"2\"><c r=\"B4\"><v>4</v></c><c><v>5</v></c></row>",
       {"1", ""},
       {{"4", "5"}}},
  };
  for (const Case& c : cases) {
    auto table = read("p.xlsx", workbook_bytes(sheet_xml(c.rows)));
    ASSERT_TRUE(table) << table.error().debug() << c.rows;
    EXPECT_EQ((*table)->headers().strings(), c.headers) << c.rows;
    EXPECT_EQ(rows_of(**table), c.data) << c.rows;
  }
}

TEST(ReadWorkbook, UnreadableWorkbooks) {
  using tavo_import::testing::Entry;
  std::string good = sheet_xml("<row><c><v>1</v></c></row>");
  // The parts are reached by their place in workbook_entries: 1 is xl/workbook.xml, 2 its
  // relationships, and the last is the sheet, or the shared strings when there are some. A change
  // of that order breaks these cases.
  std::vector<Entry> chart_only = workbook_entries(good);
  // With a relationship of the chart sheet type only, no worksheet is left to read.
  chart_only[2].content =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\""
      " Target=\"chartsheets/sheet1.xml\"/></Relationships>";
  std::vector<Entry> bad_workbook = workbook_entries(good);
  bad_workbook[1].content = "<workbook><sheets>";
  std::vector<Entry> no_sheet_part = workbook_entries(good);
  no_sheet_part.pop_back();
  // The first 60 bytes keep the signature at the start, so the content still counts as a workbook,
  // but the central directory at the end of the archive is gone.
  std::string truncated = workbook_bytes(good).substr(0, 60);

  struct Case {
    std::string content;
    std::string error;
  };
  // Positions must strictly increase, so a repeated cell or row and one that goes backwards share
  // a message. XFE is the column just after XFD, the 16384th and last. A shared string index is
  // refused both when it passes the end of the list and when the workbook has no list at all.
  const std::vector<Case> cases = {
      {zip_bytes(chart_only), "classeur sans feuille"},
      {truncated, "classeur illisible : ce n'est pas une archive ZIP (Not a zip archive)"},
      {zip_bytes(bad_workbook), "classeur illisible : xl/workbook.xml, ligne 1 : XML incomplet (no element found)"},
      {zip_bytes(no_sheet_part), "feuille illisible : partie xl/worksheets/sheet1.xml absente"},
      {workbook_bytes(sheet_xml("<row><c><v>1</v></c>")),
       "feuille illisible : xl/worksheets/sheet1.xml, ligne 1 : balises mal imbriquées (mismatched tag)"},
      {workbook_bytes(sheet_xml("")), "première ligne vide : les en-têtes de colonnes sont attendus en ligne 1"},
      {workbook_bytes(sheet_xml("<row><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>")),
       "feuille illisible : cellule A1 en double ou dans le désordre"},
      {workbook_bytes(sheet_xml("<row r=\"2\"><c><v>1</v></c></row><row r=\"2\"/>")),
       "feuille illisible : ligne 2 en double ou dans le désordre"},
      {workbook_bytes(sheet_xml("<row><c r=\"XFE1\"><v>1</v></c></row>")),
       "feuille illisible : référence de cellule « XFE1 » invalide"},
      {workbook_bytes(sheet_xml("<row><c r=\"A1\" t=\"s\"><v>9</v></c></row>"), shared_strings_xml({"<t>a</t>"})),
       "feuille illisible : cellule A1 : chaîne partagée « 9 » absente"},
      {workbook_bytes(sheet_xml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>")),
       "feuille illisible : cellule A1 : chaîne partagée « 0 » absente"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.content), c.error);
}

TEST(ReadWorkbook, HostileWorkbooksFailWithinBounds) {
  // Entity expansion needs a document type declaration: none is accepted.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
  EXPECT_EQ(error_of(workbook_bytes(laughs)), "feuille illisible : déclaration DOCTYPE refusée");
  // The last entry here is the shared strings part, so this shows that the refusal covers that
  // part as well as the sheet.
  std::vector<tavo_import::testing::Entry> doctype_strings =
      workbook_entries(sheet_xml("<row><c t=\"s\"><v>0</v></c></row>"), shared_strings_xml({"<t>a</t>"}));
  doctype_strings.back().content = "<!DOCTYPE sst SYSTEM \"file:///etc/passwd\">" + doctype_strings.back().content;
  EXPECT_EQ(error_of(zip_bytes(doctype_strings)), "feuille illisible : déclaration DOCTYPE refusée");

  WorkbookLimits small;
  small.entries = 3;
  EXPECT_EQ(error_of(workbook_bytes(sheet_xml("")), small), "feuille illisible : plus de 3 entrées dans le classeur");

  // A part that inflates far beyond its bound stops at the bound.
  std::string padded = sheet_xml("<row><c><v>1</v></c></row>" + std::string(4 << 20, ' '));
  small = {};
  small.part_bytes = 1 << 20;
  EXPECT_EQ(error_of(workbook_bytes(padded, {}, true), small),
            "feuille illisible : partie xl/worksheets/sheet1.xml trop grande (plus de 1048576 octets décompressés)");

  // The sizes a container declares are not trusted: a part declared 100
  // bytes long still stops at the bound.
  std::string lying = workbook_bytes(padded, {}, true);
  // ZIP stores sizes in little-endian order, so copying the integer's own bytes finds them only on
  // a little-endian machine. The replacement, 64 00 00 00, is 100 in the same order, and needs its
  // length given because of the zero bytes.
  std::uint32_t real_size = static_cast<std::uint32_t>(padded.size());
  std::string real_bytes(reinterpret_cast<const char*>(&real_size), 4);
  int patched = 0;
  for (std::size_t at = lying.find(real_bytes); at != std::string::npos; at = lying.find(real_bytes, at + 4)) {
    lying.replace(at, 4, std::string("\x64\0\0\0", 4));
    ++patched;
  }
  // Exactly two matches also prove that no other four bytes of the archive happened to equal the
  // size and got overwritten.
  ASSERT_EQ(patched, 2);  // the local header and the central directory
  EXPECT_EQ(error_of(lying, small),
            "feuille illisible : partie xl/worksheets/sheet1.xml trop grande (plus de 1048576 octets décompressés)");

  small = {};
  small.shared_strings = 2;
  // No cell uses these strings and the sheet is empty, yet the bound is reported first: the
  // strings are counted as they are read, not as they are used.
  EXPECT_EQ(error_of(workbook_bytes(sheet_xml(""), shared_strings_xml({"<t>a</t>", "<t>b</t>", "<t>c</t>"})), small),
            "feuille illisible : plus de 2 chaînes partagées");

  // Two cells far apart make a huge range: refused before any row is built.
  small = {};
  small.cells = 10000;
  EXPECT_EQ(error_of(workbook_bytes(sheet_xml("<row><c r=\"A1\"><v>1</v></c></row>"
                                              "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")),
                     small),
            "feuille illisible : 16384 colonnes sur 2 lignes : plus de 10000 cellules");
  // Here the stored cells themselves pass the bound, three against two, hence a message without
  // rows and columns.
  EXPECT_EQ(error_of(workbook_bytes(sheet_xml("<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>")),
                     [] {
                       WorkbookLimits two;
                       two.cells = 2;
                       return two;
                     }()),
            "feuille illisible : plus de 2 cellules");

  // Nor is the range a sheet declares.
  small = {};
  small.cells = 100;
  auto declared = read("d.xlsx",
                       workbook_bytes("<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData>"
                                      "<row><c><v>1</v></c></row><row><c><v>2</v></c></row></sheetData></worksheet>"),
                       small);
  ASSERT_TRUE(declared) << declared.error().debug();
  EXPECT_EQ(rows_of(**declared), (Rows{{"2"}}));

  // A long shared string repeated by many cells.
  std::string repeats;
  for (int i = 0; i < 100; ++i) repeats += "<row><c t=\"s\"><v>0</v></c></row>";
  small = {};
  small.text_bytes = 10000;
  EXPECT_EQ(error_of(workbook_bytes(sheet_xml(repeats), shared_strings_xml({"<t>" + std::string(1000, 'x') + "</t>"})),
                     small),
            "feuille illisible : plus de 10000 octets de texte dans les cellules");
}

TEST(ReadWorkbook, RowLimit) {
  // An empty row element follows each data row, so the full sheet has 400001 row elements; only
  // the 200000 filled ones after the header count towards the limit.
  auto sheet_of = [](std::size_t rows) {
    std::string xml = "<row><c t=\"inlineStr\"><is><t>ref</t></is></c></row>";
    for (std::size_t i = 0; i < rows; ++i) xml += "<row><c><v>" + std::to_string(i) + "</v></c></row><row/>";
    return workbook_bytes(sheet_xml(xml), {}, true);
  };
  auto full = read("full.xlsx", sheet_of(200000));
  ASSERT_TRUE(full) << full.error().debug();
  EXPECT_EQ((*full)->rows().size(), 200000u);
  EXPECT_EQ((*full)->rows()[199999].strings(), Cells{"199999"});
  // The whole sheet is read: the count is the real one.
  EXPECT_EQ(error_of(sheet_of(300000)), "300000 lignes : 200000 au plus par fichier");
}

}  // namespace
