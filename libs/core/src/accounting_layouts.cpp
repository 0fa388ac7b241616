/*
 * Turns ledger entries into the text of an import file in one of several column layouts. write
 * picks the layout: Fec goes to write_fec, which numbers the pieces and writes tab-separated rows,
 * while the others share one loop that hands its cells to semicolon_line. Amounts are formatted by
 * fr, dates by dmy or fec_date, and quoting is left to field. Entries are written in the order
 * given, with no sorting or balance check, and an empty list yields just the header row.
 */
#include "tavo_core/accounting_layouts.hpp"

#include <array>
#include <vector>

#include "tavo_core/accounting_text.hpp"

namespace tavo_core::accounting {

namespace {

// field quotes a cell that holds the separator, so the cells VE and a;b become VE;"a;b" followed
// by CR LF.
void semicolon_line(std::string& out, const std::vector<std::string_view>& cells) {
  bool first = true;
  for (const auto cell : cells) {
    if (!first) out += ';';
    first = false;
    out += field(cell, ';');
  }
  out += "\r\n";
}

// Drops the dashes and checks nothing else: 2024-03-05 becomes 20240305 and an empty date stays
// empty.
std::string fec_date(std::string_view date) {
  std::string out;
  for (const char c : date) {
    if (c != '-') out += c;
  }
  return out;
}

// FEC cells are never quoted: a tab, a line break or a NUL inside one
// becomes a space.
void fec_line(std::string& out, std::span<const std::string> cells) {
  bool first = true;
  for (const auto& cell : cells) {
    if (!first) out += '\t';
    first = false;
    for (const char c : cell) out += (c == '\t' || c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
  }
  out += "\r\n";
}

std::string write_fec(std::span<const Entry> entries, const Settings& settings) {
  std::string out =
      "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum\tCompAuxLib\tPieceRef\t"
      "PieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet\tValidDate\tMontantdevise\tIdevise\r\n";
  std::uint64_t number = 0;
  std::string journal;
  std::string piece;
  for (const auto& entry : entries) {
    // The number moves on when the journal or the piece differs from the row before, so the rows
    // of one piece must be adjacent. VE/F1, VE/F1, VE/F2, BQ/F1 get 1, 1, 2, 3.
    if (entry.journal != journal || entry.piece != piece) {
      ++number;
      journal = entry.journal;
      piece = entry.piece;
    }
    const std::string date = fec_date(entry.date);
    // Cells match the header by position alone. One date fills EcritureDate, PieceDate and
    // ValidDate; EcritureLet, DateLet, Montantdevise and Idevise stay empty but must keep their
    // place.
    const std::array<std::string, 18> cells = {entry.journal,
                                               entry.journal == settings.payments_journal ? "Banque" : "Ventes",
                                               std::to_string(number),
                                               date,
                                               entry.account,
                                               entry.account_label,
                                               entry.aux,
                                               entry.aux_label,
                                               entry.piece,
                                               date,
                                               entry.label,
                                               fr(entry.debit),
                                               fr(entry.credit),
                                               {},
                                               {},
                                               date,
                                               {},
                                               {}};
    fec_line(out, cells);
  }
  return out;
}

}  // namespace

std::string_view format_name(Format format) { return tavo_base::json::enum_name(format); }

std::string write(std::span<const Entry> entries, Format format, const Settings& settings) {
  // Fec leaves early because it needs a running number and the settings; its cases in the switches
  // below do nothing.
  if (format == Format::Fec) return write_fec(entries, settings);
  std::string out;
  switch (format) {
    case Format::Csv: out = "Journal;Date;Pièce;Compte;Compte auxiliaire;Libellé;Débit;Crédit\r\n"; break;
    case Format::Sage:
      out = "Code journal;Date;N° pièce;N° compte général;N° compte tiers;Libellé écriture;Débit;Crédit\r\n";
      break;
    case Format::Ebp: out = "Date;Journal;Compte;N° pièce;Libellé;Débit;Crédit\r\n"; break;
    case Format::Pennylane: out = "Date;Journal;Compte;Compte auxiliaire;Libellé;Pièce;Débit;Crédit\r\n"; break;
    case Format::Fec: break;
  }
  for (const auto& entry : entries) {
    const std::string debit = fr(entry.debit);
    const std::string credit = fr(entry.credit);
    switch (format) {
      case Format::Csv:
        // The cells are views, one of them onto the string dmy returns here. That temporary lives
        // until the call ends, so the list must not be stored in a variable first.
        semicolon_line(out, {entry.journal, dmy(entry.date, false), entry.piece, entry.account, entry.aux, entry.label,
                             debit, credit});
        break;
      case Format::Sage:
        semicolon_line(out, {entry.journal, dmy(entry.date, true), entry.piece, entry.account, entry.aux, entry.label,
                             debit, credit});
        break;
      case Format::Ebp:
        // This layout has a single account column, so the auxiliary code takes it when there is
        // one: 411000 with C000042 gives C000042.
        semicolon_line(out, {dmy(entry.date, false), entry.journal, entry.aux.empty() ? entry.account : entry.aux,
                             entry.piece, entry.label, debit, credit});
        break;
      case Format::Pennylane:
        semicolon_line(out, {dmy(entry.date, false), entry.journal, entry.account, entry.aux, entry.label, entry.piece,
                             debit, credit});
        break;
      case Format::Fec: break;
    }
  }
  return out;
}

}  // namespace tavo_core::accounting
