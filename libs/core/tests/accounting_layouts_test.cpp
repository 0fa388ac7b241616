/*
 * Pins the exact text that accounting entries become when written out. The small formatters for
 * amounts, dates and cells are checked first, on their own, because a wrong cell would otherwise
 * show up only as a long mismatch in a whole export. The later tests then run an invoice through
 * sales_journal and hand its entries to write, once per format, comparing bytes including the CRLF
 * line ends. Entries built by hand cover what one invoice cannot show, such as numbering across
 * pieces.
 */
#include <gtest/gtest.h>

#include <string>

#include "accounting_test_data.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_core/accounting_journals.hpp"
#include "tavo_core/accounting_layouts.hpp"
#include "tavo_core/accounting_text.hpp"

namespace tavo_core::accounting {
namespace {

// Halves round away from zero on both sides, so 1.005 gives 1,01 and -0.005 gives -0,01. A
// negative that rounds to nothing loses its sign: -0.001 is 0,00, not -0,00. Thousands are not
// grouped.
TEST(AccountingText, FrenchAmounts) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.5", "12,50"},   {"-3", "-3,00"},     {"1.005", "1,01"}, {"-0.001", "0,00"}, {"1234.5", "1234,50"},
      {"12.345", "12,35"}, {"-0.005", "-0,01"}, {"7", "7,00"},     {"0", "0,00"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fr(dec(value)), text) << value;
}

// The date is sliced by position, not parsed: year, month and day are characters 0-3, 5-6 and 8-9,
// and a missing piece is left empty. For "24" the long form still prints the year piece as //24,
// while the short form takes only the third and fourth characters of the year and so ends up
// empty.
TEST(AccountingText, DayFirstDates) {
  struct Case {
    const char* date;
    const char* long_form;
    const char* short_form;
  };
  const Case cases[] = {
      {"2024-03-15", "15/03/2024", "150324"},
      {"2024-03-15 10:22:00", "15/03/2024", "150324"},
      {"2024-03", "/03/2024", "0324"},
      {"", "//", ""},
      {"24", "//24", ""},
      {"2024-12-31", "31/12/2024", "311224"},
      // Counted in characters, never cut inside one.
      {"2024-03-1é", "1é/03/2024", "1é0324"},
      {"éé", "//éé", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dmy(c.date, false), c.long_form) << c.date;
    EXPECT_EQ(dmy(c.date, true), c.short_form) << c.date;
  }
}

// Tab, CR and LF each turn into one space, so a CRLF leaves two. Quotes go around a cell that
// holds the separator or a quote, and inner quotes are doubled; a line break alone needs none,
// since it is already gone.
TEST(AccountingText, SemicolonCells) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},   {"", ""}, {"a;\"b\"\t", "\"a;\"\"b\"\" \""}, {"two\r\nlines", "two  lines"},
      {"q\"", "\"q\"\"\""},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(field(text, ';'), cell) << text;
  // A NUL of a shop text is a break like the others: no file carries it.
  EXPECT_EQ(field(std::string("a\0b", 3), ';'), "a b");
}

// The payment date is the sharp case: in "2024-01-0é" the last letter fills bytes 10 and 11, so a
// cut after ten bytes would split it and leave invalid UTF-8. The invoice date would survive such
// a cut but lose its second é.
TEST(AccountingLayouts, ANonAsciiDateIsCutByCharactersInThePiecesAndEveryLayout) {
  auto invoice = testing::reference_invoice();
  invoice.date = "2024-03-éé 10:22:00";
  tavo_connector::PeriodData period = testing::period_of({invoice});
  period.payments.push_back({"2024-01-0é 10:00:00", "10.00", "Carte", "REF", "tx", 42, "Zoé"});
  for (const Journal& journal :
       {sales_journal(period, Settings{}).value(), payments_journal(period, Settings{}).value()}) {
    // Stops here on an empty journal, because front() on an empty vector is undefined behaviour.
    ASSERT_FALSE(journal.entries.empty());
    const std::string& date = journal.entries.front().date;
    // Either date is accepted because the loop body serves both journals: the first holds the
    // invoice, the second the payment.
    EXPECT_TRUE(date == "2024-03-éé" || date == "2024-01-0é") << date;
    // All five formats are tried since they rearrange the date differently: six characters for
    // Sage, no dashes for Fec, day first with slashes for the others.
    for (const Format format : {Format::Fec, Format::Csv, Format::Sage, Format::Ebp, Format::Pennylane}) {
      EXPECT_TRUE(tavo_base::unicode::is_valid_utf8(write(journal.entries, format, Settings{})))
          << format_name(format) << " " << date;
    }
  }
  EXPECT_TRUE(tavo_base::unicode::is_valid_utf8(documents_list(period).value()));
}

Journal reference_journal() {
  return sales_journal(testing::period_of({testing::reference_invoice()}), Settings{}).value();
}

TEST(AccountingLayouts, SemicolonLayoutsOfTheReferenceInvoice) {
  const Journal journal = reference_journal();
  const std::pair<Format, std::string> cases[] = {
      {Format::Csv,
       "Journal;Date;Pièce;Compte;Compte auxiliaire;Libellé;Débit;Crédit\r\n"
       "VT;15/03/2024;F1;411000;C000042;Facture F1 Jean Dupont;132,00;0,00\r\n"
       "VT;15/03/2024;F1;706200;;Facture F1 Jean Dupont;0,00;100,00\r\n"
       "VT;15/03/2024;F1;708500;;Facture F1 Jean Dupont;0,00;10,00\r\n"
       "VT;15/03/2024;F1;445720;;Facture F1 Jean Dupont;0,00;22,00\r\n"},
      {Format::Sage,
       "Code journal;Date;N° pièce;N° compte général;N° compte tiers;Libellé écriture;Débit;Crédit\r\n"
       "VT;150324;F1;411000;C000042;Facture F1 Jean Dupont;132,00;0,00\r\n"
       "VT;150324;F1;706200;;Facture F1 Jean Dupont;0,00;100,00\r\n"
       "VT;150324;F1;708500;;Facture F1 Jean Dupont;0,00;10,00\r\n"
       "VT;150324;F1;445720;;Facture F1 Jean Dupont;0,00;22,00\r\n"},
      {Format::Ebp,
       "Date;Journal;Compte;N° pièce;Libellé;Débit;Crédit\r\n"
       "15/03/2024;VT;C000042;F1;Facture F1 Jean Dupont;132,00;0,00\r\n"
       "15/03/2024;VT;706200;F1;Facture F1 Jean Dupont;0,00;100,00\r\n"
       "15/03/2024;VT;708500;F1;Facture F1 Jean Dupont;0,00;10,00\r\n"
       "15/03/2024;VT;445720;F1;Facture F1 Jean Dupont;0,00;22,00\r\n"},
      {Format::Pennylane,
       "Date;Journal;Compte;Compte auxiliaire;Libellé;Pièce;Débit;Crédit\r\n"
       "15/03/2024;VT;411000;C000042;Facture F1 Jean Dupont;F1;132,00;0,00\r\n"
       "15/03/2024;VT;706200;;Facture F1 Jean Dupont;F1;0,00;100,00\r\n"
       "15/03/2024;VT;708500;;Facture F1 Jean Dupont;F1;0,00;10,00\r\n"
       "15/03/2024;VT;445720;;Facture F1 Jean Dupont;F1;0,00;22,00\r\n"},
  };
  for (const auto& [format, bytes] : cases) EXPECT_EQ(write(journal.entries, format, Settings{}), bytes);
}

// The 18 tab-separated columns, kept apart so that tests can compare the header alone or skip it
// by its length.
constexpr const char* kFecHeader =
    "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum\tCompAuxLib\tPieceRef\t"
    "PieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet\tValidDate\tMontantdevise\tIdevise\r\n";

// All four lines share EcritureNum 1 because they belong to one piece. The entry date is repeated
// as PieceDate and ValidDate, and the lettering and currency cells stay empty but keep their tabs.
TEST(AccountingLayouts, FecOfTheReferenceInvoice) {
  const Journal journal = reference_journal();
  EXPECT_EQ(write(journal.entries, Format::Fec, Settings{}),
            std::string(kFecHeader) +
                "VT\tVentes\t1\t20240315\t411000\tClients\tC000042\tJean Dupont\tF1\t20240315\tFacture F1 Jean "
                "Dupont\t132,00\t0,00\t\t\t20240315\t\t\r\n"
                "VT\tVentes\t1\t20240315\t706200\tVentes de marchandises 20 %\t\t\tF1\t20240315\tFacture F1 Jean "
                "Dupont\t0,00\t100,00\t\t\t20240315\t\t\r\n"
                "VT\tVentes\t1\t20240315\t708500\tPorts et frais facturés\t\t\tF1\t20240315\tFacture F1 Jean "
                "Dupont\t0,00\t10,00\t\t\t20240315\t\t\r\n"
                "VT\tVentes\t1\t20240315\t445720\tTVA collectée 20 %\t\t\tF1\t20240315\tFacture F1 Jean "
                "Dupont\t0,00\t22,00\t\t\t20240315\t\t\r\n");
}

// The NUL becomes a space, which makes the name "Jean Dupont" again; the whole export must
// therefore equal that of the untouched invoice. The length 11 keeps the part after the NUL.
TEST(AccountingLayouts, FecCellsCarryNoNul) {
  auto invoice = testing::reference_invoice();
  invoice.customer_name = std::string("Jean\0Dupont", 11);
  const Journal journal = sales_journal(testing::period_of({invoice}), Settings{}).value();
  EXPECT_EQ(write(journal.entries, Format::Fec, Settings{}),
            write(reference_journal().entries, Format::Fec, Settings{}));
}

TEST(AccountingLayouts, FecNumbersPiecesAndNamesTheBankJournal) {
  auto line = [](const char* journal, const char* piece) {
    Entry e;
    e.journal = journal;
    e.piece = piece;
    e.date = "2024-01-02";
    e.label = "a;\"b\"\t";
    e.debit = dec("7");
    return e;
  };
  // The number goes up whenever the journal or the piece differs from the line before, giving 1,
  // 1, 2, 3, 4. The last line returns to BQ and A but gets 4, not 1 again, so lines of one piece
  // must stay adjacent to share a number. The unknown code XX is named Ventes.
  const std::vector<Entry> entries = {line("BQ", "A"), line("BQ", "A"), line("BQ", "B"), line("XX", "B"),
                                      line("BQ", "A")};
  const std::string text = write(entries, Format::Fec, Settings{});
  const std::string row = "\t20240102\t\t\t\t\tA\t20240102\ta;\"b\" \t7,00\t0,00\t\t\t20240102\t\t\r\n";
  // Searching for the letter with its tabs pins the PieceRef cell, and + 1 steps over the leading
  // tab. The copy leaves row intact for the A lines.
  const std::string row_b = std::string(row).replace(row.find("\tA\t") + 1, 1, "B");
  EXPECT_EQ(text.substr(std::string(kFecHeader).size()), "BQ\tBanque\t1" + row + "BQ\tBanque\t1" + row +
                                                             "BQ\tBanque\t2" + row_b + "XX\tVentes\t3" + row_b +
                                                             "BQ\tBanque\t4" + row);
  // No entries still gives a header, so an empty period yields a readable file.
  EXPECT_EQ(write({}, Format::Fec, Settings{}), kFecHeader);
  const std::string csv_header = "Journal;Date;Pièce;Compte;Compte auxiliaire;Libellé;Débit;Crédit\r\n";
  EXPECT_EQ(write({}, Format::Csv, Settings{}), csv_header);
  // The same label that Fec wrote unquoted is quoted here, because it contains this layout's
  // separator.
  EXPECT_EQ(write(std::vector<Entry>{line("VT", "A")}, Format::Csv, Settings{}),
            csv_header + "VT;02/01/2024;A;;;\"a;\"\"b\"\" \";7,00;0,00\r\n");
}

}  // namespace
}  // namespace tavo_core::accounting
