// The XML of a workbook's parts: the fast scanner reads what writers
// produce exactly as the general parser (Expat) does, in chunks cut
// anywhere, and leaves to it whatever it does not take, so that cells and
// error texts are the same whichever of them read a part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo_import/read.hpp"
#include "tavo_import/testing/workbook.hpp"
#include "xml_events.hpp"

namespace {

using tavo_import::read;
using tavo_import::testing::shared_strings_xml;
using tavo_import::testing::sheet_xml;
using tavo_import::testing::workbook_bytes;
using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

// Chunk sizes that cut every kind of token somewhere, and no cut at all.
const std::vector<std::size_t> kPieces = {1, 2, 3, 5, 8, 13, 64, 1 << 20};

TEST(WorkbookXml, TheScannerReadsWhatExpatReadsInAnyChunks) {
  const std::vector<std::string> documents = {
      "<a/>",
      std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") +
          "<x:ws xmlns:x=\"u\"><x:c r=\"A1\"/></x:ws>\n",
      "<?xml version = '1.0'   encoding='utf-8'?><a  b = 'x\"y' c=\"p'q\" d=\"1>2\"\te='&lt;&#x41;&#66;&amp;'\n/>",
      // Attribute values: white space reads as spaces (CR LF as one),
      // references as their characters, a tab by reference as a tab.
      "<a b=\"1\t2\n3\r\n4\r5&#9;6&#13;7 \"></a >",
      "<a>x&lt;&gt;&amp;&quot;&apos;&#233;&#xe9;&#x1F600;&#0065;&#x0000041;y</a>",
      "<a>l1\r\nl2\rl3\n\tl4 &#13;&#10; \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xC2\x85</a>",
      "<a><![CDATA[<b> & ]] ]> \r\n x]]>]<![CDATA[]]><b/>]]</a>",
      "<!-- before --><?pi data?><a><!----><!-- - --><?x?><?xml-stylesheet href=\"s\"?>t</a><!--after--><?z ?>\n",
      "<s><si><r><rPr><b/></rPr><t>Pr</t></r><r><t xml:space=\"preserve\"> ix </t></r><rPh><t>x</t></rPh></si></s>",
      "<w><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c></row></sheetData></w>",
      "<a\n  b='1'\r\n  c = \"2\" ><b_1.x-y:z-2 k:q='v'/>   </a\r\n>\r\n \t",
      std::string("<a>") + std::string(100000, 'x') + "&amp;" + std::string(70000, 'y') + "</a>",
  };
  for (const std::string& xml : documents) {
    for (std::size_t piece : kPieces) {
      fuzz::BothReads reads = fuzz::read_both(xml, piece);
      ASSERT_TRUE(reads.scanned) << "gave up on " << xml.substr(0, 200) << " in pieces of " << piece;
      ASSERT_TRUE(reads.parsed) << reads.parsed.error();
      EXPECT_EQ(reads.scanned, reads.parsed.value_or("")) << xml.substr(0, 200) << " in pieces of " << piece;
    }
  }
}

TEST(WorkbookXml, TheScannerLeavesToExpatWhatItDoesNotTake) {
  struct Case {
    std::string xml;
    bool parsed;  // the general parser reads it
  };
  const std::vector<Case> cases = {
      // Well-formed, but outside what the scanner reads (a document type is
      // refused by the general parser too).
      {"<!DOCTYPE a><a/>", false},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", true},
      {"<?xml version=\"1.1\"?><a/>", true},
      {"<caf\xC3\xA9/>", true},
      {"<a:b:c/>", true},
      {"<a b:1=\"x\"/>", true},
      {"<a>&#" + std::string(40, '0') + "65;</a>", true},
      {"<a>" + std::string(100000, ' ') + "<![CDATA[" + std::string((1 << 20) + 100, 'x') + "]]></a>", true},
      // Malformed: Expat gives the error.
      {"", false},
      {"<a>", false},
      {"<a></b>", false},
      {"<a></a><b/>", false},
      {"x<a/>", false},
      {"<a/>x", false},
      {" <?xml version=\"1.0\"?><a/>", false},
      {"<a b=\"1\" b=\"2\"/>", false},
      {"<a b=\"1\"c=\"2\"/>", false},
      {"<a b=\"<\"/>", false},
      {"<a b=1/>", false},
      {"<a/ >", false},
      {"< a/>", false},
      {"<a>&nbsp;</a>", false},
      {"<a>&#0;</a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>&#x110000;</a>", false},
      {"<a>&#X41;</a>", false},
      {"<a>&#x;</a>", false},
      {"<a>&amp</a>", false},
      {"<a>]]></a>", false},
      {"<a><!-- a -- b --></a>", false},
      {"<a><!--- x ---></a>", false},
      {"<a><?xml version=\"1.0\"?></a>", false},
      {"<a><?pi?x?></a>", false},
      {"<a>\x01</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<a>\xED\xA0\x80</a>", false},
      {"<a>\xEF\xBF\xBE</a>", false},
      {"<a>\xF4\x90\x80\x80</a>", false},
      {"<a>\xC3</a>", false},
      {"<a b=\"\xC3\"/>", false},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : kPieces) {
      fuzz::BothReads reads = fuzz::read_both(c.xml, piece);
      EXPECT_FALSE(reads.scanned) << "read " << c.xml.substr(0, 100) << " in pieces of " << piece;
      EXPECT_EQ(reads.parsed.has_value(), c.parsed) << c.xml.substr(0, 100);
    }
  }
}

TEST(WorkbookXml, TrickyPartsGiveTheirRecordedCells) {
  auto inline_text = [](std::string_view ref, std::string_view xml) {
    return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is>" + std::string(xml) + "</is></c>";
  };
  struct Case {
    std::string sheet;
    std::vector<std::string> strings;
    Rows table;           // the header row first
    bool scanned = true;  // the fast scanner reads the sheet (else the general parser)
  };
  const std::vector<Case> cases = {
      // Entities and character references, decimal and hex.
      {sheet_xml("<row r=\"1\">" + inline_text("A1", "<t>a&lt;b&gt;c&amp;d&quot;e&apos;f</t>") +
                 inline_text("B1", "<t>&#233;t&#xE9;&#x1F600;&#65;</t>") + "</row>"),
       {},
       {{"a<b>c&d\"e'f",
         "\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80"
         "A"}}},
      // CDATA, comments and instructions inside a text; a '>' and quotes
      // inside attribute values of either kind.
      {sheet_xml("<row r='1' note=\"a>b\"><c r='A1' t='inlineStr' x=\"'\"><is><t><![CDATA[<b> & ]]><!-- no -->"
                 "<?pi x?>z</t></is></c><c r=\"B1\" t=\"s\"><!-- c --><v>0</v></c></row>"),
       {"<t>s</t>"},
       {{"<b> & z", "s"}}},
      // Self-closing cells and rows, a cell with only a formula.
      {sheet_xml("<row r=\"1\"><c r=\"A1\"/><c r=\"B1\"><v>2</v></c><c r=\"C1\"><f>A1</f></c><c r=\"D1\"><v>4</v>"
                 "</c></row><row r=\"2\"/><row r=\"3\"><c r=\"A3\"><v>5</v></c><c r=\"B3\" s=\"1\"/></row>"),
       {},
       {{"", "2", "", "4"}, {"5", "", "", ""}}},
      // Prefixed names, a mark, a declaration in single quotes, CR LF line
      // ends (read as LF), white space kept by xml:space and then trimmed.
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n<x:worksheet xmlns:x=\"" +
           std::string(tavo_import::testing::kMainNamespace) +
           "\">\r\n<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">"
           "  l1\r\nl2\rl3  </x:t></x:is></x:c><x:c r=\"B1\" t=\"s\"><x:v>1</x:v></x:c></x:row></x:sheetData>"
           "</x:worksheet>\r\n",
       {"<t>a</t>",
        "<r><rPr><b/></rPr><t>Pr</t></r><r><t xml:space=\"preserve\">ix &amp; co </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh>"},
       {{"l1\nl2\nl3", "Prix & co"}}},
      // Another encoding: the general parser reads it.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row r=\"1\">" +
           inline_text("A1", "<t>\xE9t\xE9</t>") + "</row></sheetData></worksheet>",
       {},
       {{"\xC3\xA9t\xC3\xA9"}},
       false},
  };
  for (const Case& c : cases) {
    auto table = read("t.xlsx", workbook_bytes(c.sheet, c.strings.empty() ? "" : shared_strings_xml(c.strings)));
    ASSERT_TRUE(table) << table.error().debug() << "\n" << c.sheet;
    Rows found = {(*table)->headers().strings()};
    for (tavo_import::RowView row : (*table)->rows()) found.push_back(row.strings());
    EXPECT_EQ(found, c.table) << c.sheet;
    EXPECT_EQ(fuzz::read_both(c.sheet, 7).scanned.has_value(), c.scanned) << c.sheet;
  }
}

TEST(WorkbookXml, MalformedPartsGiveExpatsErrorAndLine) {
  struct Case {
    std::string sheet;
    std::string error;
  };
  const std::string part = "feuille illisible : xl/worksheets/sheet1.xml, ligne ";
  const std::vector<Case> cases = {
      {sheet_xml("\n<row>\n<c><v>1</v></c>\n</rows>"), part + "4 : balises mal imbriquées (mismatched tag)"},
      {sheet_xml("<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"),
       part + "1 : entité inconnue (undefined entity)"},
      {sheet_xml("<row><c t=\"inlineStr\"><is><t>\n&#0;</t></is></c></row>"),
       part + "2 : caractère invalide (reference to invalid character number)"},
      {sheet_xml("<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"),
       part + "1 : attribut en double (duplicate attribute)"},
      {sheet_xml("<row><c><v>1\xC0\x80</v></c></row>"),
       part + "1 : caractère invalide (not well-formed (invalid token))"},
      {sheet_xml("<row><c><v>1</v></c></row>") + "<x/>",
       part + "1 : contenu après la fin du document (junk after document element)"},
      // Attribute values are normalised alike by both readers.
      {sheet_xml("<row><c r=\"\tA1\"><v>1</v></c></row>"), "feuille illisible : référence de cellule «  A1 » invalide"},
  };
  for (const Case& c : cases) {
    auto table = read("t.xlsx", workbook_bytes(c.sheet));
    ASSERT_FALSE(table) << c.sheet;
    EXPECT_EQ(table.error().text(), c.error) << c.sheet;
  }
}

}  // namespace
