/*
 * Checks how single amounts become journal lines. A Piece is built with the journal, date, number,
 * label and customer account its lines share, and each post adds at most one entry to it. The
 * helpers that form the customer's auxiliary account and pick an account's label are tested
 * directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "tavo_core/accounting_posting.hpp"

namespace tavo_core::accounting {
namespace {

// The sign picks the side: a positive amount goes to debit, a negative one to credit without its
// sign. Rounding comes first, so -1.005 becomes a credit of 1.01, while 0.004 rounds to zero and
// leaves no line at all.
TEST(AccountingPosting, AmountsRoundToTheCentAndZeroPostsNothing) {
  const Settings settings;
  struct Case {
    const char* amount;
    const char* debit;  // nullptr: no line
    const char* credit;
  };
  const Case cases[] = {
      {"0.004", nullptr, nullptr}, {"-0.004", nullptr, nullptr}, {"0.005", "0.01", "0"},
      {"-0.005", "0", "0.01"},     {"12.5", "12.5", "0"},        {"-1.005", "0", "1.01"},
  };
  for (const auto& c : cases) {
    Piece piece(settings, "VT", "2024-03-15", "F1", "Facture F1", customer_aux(true, 42, "Jean"));
    piece.post("706000", dec(c.amount), false);
    if (c.debit == nullptr) {
      EXPECT_TRUE(piece.entries().empty()) << c.amount;
      continue;
    }
    // Must stop the test on a wrong count, since the next checks index the first entry.
    ASSERT_EQ(piece.entries().size(), 1u) << c.amount;
    EXPECT_EQ(piece.entries()[0].debit.to_string(), c.debit) << c.amount;
    EXPECT_EQ(piece.entries()[0].credit.to_string(), c.credit) << c.amount;
  }
}

// The last argument of post decides whether the line carries the auxiliary pair; the account
// number plays no part in the call. Journal, piece and label reach both lines.
TEST(AccountingPosting, OnlyCustomerLinesCarryTheAuxiliaryAccount) {
  const Settings settings;
  Piece piece(settings, "VT", "2024-03-15", "F1", "Facture F1 Jean", customer_aux(true, 42, "Jean"));
  piece.post("411000", dec("10"), true);
  piece.post("706200", dec("-10"), false);
  ASSERT_EQ(piece.entries().size(), 2u);
  EXPECT_EQ(piece.entries()[0].aux, "C000042");
  EXPECT_EQ(piece.entries()[0].aux_label, "Jean");
  EXPECT_EQ(piece.entries()[1].aux, "");
  EXPECT_EQ(piece.entries()[1].aux_label, "");
  EXPECT_EQ(piece.entries()[1].journal, "VT");
  EXPECT_EQ(piece.entries()[1].piece, "F1");
  EXPECT_EQ(piece.entries()[1].label, "Facture F1 Jean");
}

// Six digits is a minimum width, not a limit: 1234567 is kept whole. Id 0 or a false flag gives
// two empty strings, so the name is dropped along with the code.
TEST(AccountingPosting, CustomerAuxPadsToSixDigits) {
  EXPECT_EQ(customer_aux(true, 42, "A"), std::make_pair(std::string("C000042"), std::string("A")));
  EXPECT_EQ(customer_aux(true, 1234567, "A").first, "C1234567");
  EXPECT_EQ(customer_aux(false, 42, "A"), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(customer_aux(true, 0, "A"), std::make_pair(std::string(), std::string()));
}

// Exact accounts from the settings win over the class prefix: 706055 is named by its rate, whereas
// 7 gets the general sales label. 51 is enough to mean bank, but 5 and 6 match nothing and come
// back as they are.
TEST(AccountingPosting, AccountLabelsFollowTheChartThenTheClass) {
  const Settings settings;
  const std::pair<const char*, const char*> cases[] = {
      {"411000", "Clients"},
      {"706300", "Ventes intracommunautaires"},
      {"706400", "Ventes à l'exportation"},
      {"708500", "Ports et frais facturés"},
      {"708800", "Emballages facturés"},
      {"709000", "Rabais, remises, ristournes accordés"},
      {"658000", "Charges diverses (écarts d'arrondi)"},
      {"758000", "Produits divers (écarts d'arrondi)"},
      {"445720", "TVA collectée 20 %"},
      {"445710", "TVA collectée 10 %"},
      {"706055", "Ventes de marchandises 5.5 %"},
      {"512000", "Banque / encaissements"},
      {"511200", "Banque / encaissements"},
      {"51", "Banque / encaissements"},
      {"5", "5"},
      {"6", "6"},
      {"7", "Ventes de marchandises"},
      {"", ""},
  };
  for (const auto& [account, label] : cases) EXPECT_EQ(account_label(settings, account), label) << account;
  // 445710 is both the 10 % row and the general VAT account by default. With the rows cleared the
  // general account still matches, now without a rate.
  Settings custom;
  custom.vat_by_rate.clear();
  EXPECT_EQ(account_label(custom, "445710"), "TVA collectée");
}

}  // namespace
}  // namespace tavo_core::accounting
