/*
 * Tests the accounting exports: the sales journal, the payments journal and the list of documents.
 * Most sales cases start from reference_invoice, alter a few fields and give the period to
 * sales_journal; the helpers lines and rates then flatten the journal into short strings that are
 * compared whole, so a missing, extra or misplaced line fails the test. Amounts are compared as
 * text, which also pins the number of decimals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting_test_data.hpp"
#include "tavo_core/accounting_journals.hpp"

namespace tavo_core::accounting {
namespace {

using testing::period_of;
using testing::reference_invoice;

// "account debit credit aux" per line, for compact expectations.
std::vector<std::string> lines(const Journal& journal) {
  std::vector<std::string> out;
  for (const auto& e : journal.entries) {
    out.push_back(e.account + " " + e.debit.to_string() + " " + e.credit.to_string() + (e.aux.empty() ? "" : " ") +
                  e.aux);
  }
  return out;
}

std::vector<std::string> rates(const Journal& journal) {
  std::vector<std::string> out;
  for (const auto& t : journal.by_rate) out.push_back(t.rate + " " + t.base.to_string() + " " + t.tax.to_string());
  return out;
}

using Lines = std::vector<std::string>;

TEST(SalesJournal, TheReferenceInvoicePostsFourBalancedLines) {
  const Journal journal = sales_journal(period_of({reference_invoice()}), Settings{}).value();
  // The customer is debited 132.00, and the credits of 100.00 for goods, 10.00 for shipping and
  // 22.00 of tax add up to the same sum.
  EXPECT_EQ(lines(journal), (Lines{"411000 132.00 0 C000042", "706200 0 100.00", "708500 0 10.00", "445720 0 22.00"}));
  const Entry& first = journal.entries.front();
  EXPECT_EQ(first.account_label, "Clients");
  EXPECT_EQ(first.aux_label, "Jean Dupont");
  EXPECT_EQ(first.label, "Facture F1 Jean Dupont");
  EXPECT_EQ(first.date, "2024-03-15");
  EXPECT_EQ(first.journal, "VT");
  EXPECT_EQ(rates(journal), (Lines{"20 110.00 22.00"}));
  EXPECT_EQ(journal.total_debit.to_string(), "132.00");
  EXPECT_EQ(journal.total_credit.to_string(), "132.00");
  EXPECT_EQ(journal.pieces, 1u);
  EXPECT_EQ(journal.rounded, 0u);
  EXPECT_TRUE(journal.anomalies.empty());
}

TEST(SalesJournal, SmallGapsGoToRoundingAccountsAndLargerOnesAreReported) {
  struct Case {
    const char* total;
    std::string last_line;
    std::uint64_t rounded;
    std::vector<std::string> anomalies;
  };
  // The parts add up to 132.00, so the total alone sets the gap. Up to 0.05 either way it is
  // posted to an extra line: credited to 758000 when the total is higher, debited to 658000 when
  // it is lower. From 0.06 no line is added, the tax line stays last, and the gap becomes an
  // anomaly.
  const Case cases[] = {
      {"132.01", "758000 0 0.01", 1, {}},
      {"131.95", "658000 0.05 0", 1, {}},
      {"132.05", "758000 0 0.05", 1, {}},
      {"132.06", "445720 0 22.00", 0, {"Facture F1 déséquilibrée de 0.06 € : vérifiez-la dans PrestaShop"}},
      {"132.10", "445720 0 22.00", 0, {"Facture F1 déséquilibrée de 0.10 € : vérifiez-la dans PrestaShop"}},
  };
  for (const auto& c : cases) {
    auto invoice = reference_invoice();
    invoice.total_tax_incl = c.total;
    const Journal journal = sales_journal(period_of({invoice}), Settings{}).value();
    EXPECT_EQ(lines(journal).back(), c.last_line) << c.total;
    EXPECT_EQ(journal.rounded, c.rounded) << c.total;
    EXPECT_EQ(journal.anomalies, c.anomalies) << c.total;
  }
}

TEST(SalesJournal, ACreditSlipReversesEverySide) {
  auto slip = reference_invoice();
  slip.number = "AV1";
  const Journal journal = sales_journal(period_of({}, {slip}), Settings{}).value();
  // The same accounts and amounts as the invoice with debit and credit exchanged; no amount turns
  // negative in the entries. The totals by rate do carry a minus sign, so slips reduce them.
  EXPECT_EQ(lines(journal), (Lines{"411000 0 132.00 C000042", "706200 100.00 0", "708500 10.00 0", "445720 22.00 0"}));
  EXPECT_EQ(journal.entries.front().label, "Avoir AV1 Jean Dupont");
  EXPECT_EQ(rates(journal), (Lines{"20 -110.00 -22.00"}));
}

TEST(SalesJournal, ZeroRatedSalesFollowTheCustomersCountry) {
  struct Case {
    std::string country;
    std::string vat_number;
    std::string account;
    std::vector<std::string> anomalies;
  };
  // A sale without tax is posted by country: 706300 for Belgium, 706400 for Switzerland and 706000
  // for France. A missing VAT number matters just in the Belgian case. Lowercase "fr" is expected
  // to land with Switzerland, so the comparison is case-sensitive, and an empty country falls back
  // to 706000 with an anomaly.
  const Case cases[] = {
      {"BE", "", "706300", {"Facture F1 : vente UE à 0 % sans n° de TVA intracommunautaire"}},
      {"BE", "BE0123456789", "706300", {}},
      {"CH", "", "706400", {}},
      {"fr", "", "706400", {}},
      {"FR", "", "706000", {}},
      {"", "", "706000", {"Facture F1 : pays du client manquant"}},
  };
  for (const auto& c : cases) {
    auto invoice = reference_invoice();
    invoice.country = c.country;
    invoice.vat_number = c.vat_number;
    invoice.lines = {{"0", "100.00", "0.00"}};
    // Shipping is cleared so the goods alone make up the total of 100.00, which leaves two lines
    // and no gap to report.
    invoice.shipping_tax_excl = invoice.shipping_tax_incl = "0";
    invoice.total_tax_incl = "100.00";
    const Journal journal = sales_journal(period_of({invoice}), Settings{}).value();
    EXPECT_EQ(lines(journal), (Lines{"411000 100.00 0 C000042", c.account + " 0 100.00"})) << c.country;
    EXPECT_EQ(journal.anomalies, c.anomalies) << c.country;
  }
}

TEST(SalesJournal, MissingInvoiceNumbersComeLastAndAreCapped) {
  std::vector<tavo_connector::Document> invoices;
  // The numbers run from 3 to 10 with 7 used twice and one document without a number. Just 5, 6, 8
  // and 9 are missing: a repeat opens no gap, and 1 and 2 lie before the first number seen.
  for (const std::optional<std::uint64_t> sequence : {std::optional<std::uint64_t>(3), {4}, {7}, {7}, {10}, {}}) {
    invoices.push_back(reference_invoice());
    invoices.back().sequence = sequence;
  }
  // A zero total against parts of 132.00 gives two anomalies for this invoice, the gap first and
  // the zero amount second. Both come before the missing numbers.
  invoices.back().total_tax_incl = "0";
  Journal journal = sales_journal(period_of(invoices), Settings{}).value();
  ASSERT_FALSE(journal.anomalies.empty());
  EXPECT_EQ(journal.anomalies.back(), "Numéros de facture absents de la période : 5, 6, 8, 9");
  EXPECT_EQ(journal.anomalies.front(), "Facture F1 déséquilibrée de -132.00 € : vérifiez-la dans PrestaShop");
  EXPECT_EQ(journal.anomalies[1], "Facture F1 à 0 €");

  invoices = {reference_invoice(), reference_invoice()};
  invoices[0].sequence = 1;
  // Leaves 999,999,999,998 numbers missing between the two invoices. The message lists the first
  // hundred, 2 to 101, then an ellipsis.
  invoices[1].sequence = 1'000'000'000'000;
  journal = sales_journal(period_of(invoices), Settings{}).value();
  std::string expected = "Numéros de facture absents de la période : 2";
  for (int n = 3; n <= 101; ++n) expected += ", " + std::to_string(n);
  EXPECT_EQ(journal.anomalies, (std::vector<std::string>{expected + ", …"}));
}

TEST(SalesJournal, ChargesAndDiscountsTakeTheirRateKeys) {
  struct Case {
    const char* name;
    void (*edit)(tavo_connector::Document&);
    Lines lines;
    Lines rates;
  };
  // Each edit also sets the total to match its parts, since a gap would add a rounding line or an
  // anomaly and hide what the case is about.
  const Case cases[] = {
      {"discount",
       [](tavo_connector::Document& d) {
         d.discount_tax_excl = "10.00";
         d.discount_tax_incl = "12.00";
         d.total_tax_incl = "120.00";
       },
       {"411000 120.00 0 C000042", "706200 0 100.00", "708500 0 10.00", "709000 10.00 0", "445720 0 20.00"},
       {"20 100.00 20.00"}},
      {"free shipping",
       [](tavo_connector::Document& d) {
         d.shipping_tax_excl = d.shipping_tax_incl = "0.00";
         d.total_tax_incl = "120.00";
       },
       {"411000 120.00 0 C000042", "706200 0 100.00", "445720 0 20.00"},
       {"20 100.00 20.00"}},
      {"shipping without VAT",
       [](tavo_connector::Document& d) {
         d.shipping_tax_incl = "10.00";
         d.total_tax_incl = "130.00";
       },
       {"411000 130.00 0 C000042", "706200 0 100.00", "708500 0 10.00", "445720 0 20.00"},
       {"20 100.00 20.00"}},
      {"shipping at an odd rate",
       [](tavo_connector::Document& d) {
         d.shipping_tax_excl = "8.33";
         d.shipping_tax_incl = "10.00";
         d.total_tax_incl = "130.00";
       },
       {"411000 130.00 0 C000042", "706200 0 100.00", "708500 0 8.33", "445720 0 20.00", "445710 0 1.67"},
       {"20 100.00 20.00", "20.048 8.33 1.67"}},
      {"no lines",
       [](tavo_connector::Document& d) {
         d.lines.clear();
         d.shipping_tax_excl = "0.00";
         d.shipping_tax_incl = "1.00";
         d.total_tax_incl = "1.00";
       },
       {"411000 1.00 0 C000042", "445710 0 1.00"},
       {"0 0.00 1.00"}},
      {"two rates, 10 before 5.5",
       [](tavo_connector::Document& d) {
         d.lines = {{"5.50", "10.00", "0.55"}, {"10.000", "10.00", "1.00"}};
         d.shipping_tax_excl = d.shipping_tax_incl = "0";
         d.total_tax_incl = "21.55";
       },
       {"411000 21.55 0 C000042", "706055 0 10.00", "706100 0 10.00", "445710 0 1.00", "445705 0 0.55"},
       {"10 10.00 1.00", "5.5 10.00 0.55"}},
  };
  for (const auto& c : cases) {
    auto invoice = reference_invoice();
    c.edit(invoice);
    const Journal journal = sales_journal(period_of({invoice}), Settings{}).value();
    EXPECT_EQ(lines(journal), c.lines) << c.name;
    EXPECT_EQ(rates(journal), c.rates) << c.name;
    EXPECT_TRUE(journal.anomalies.empty()) << c.name << ": " << journal.anomalies.front();
  }
}

TEST(SalesJournal, RateKeysAndLookups) {
  // A key has at most three decimals and no trailing zeros. The last two pairs pin ties going to
  // the even digit: 5.5005 becomes 5.500, hence "5.5", and 5.5015 becomes 5.502.
  const std::pair<const char*, const char*> keys[] = {{"20.000", "20"},   {"5.50", "5.5"},  {"2.1", "2.1"},
                                                      {"0", "0"},         {"19.6", "19.6"}, {"5.5005", "5.5"},
                                                      {"5.5015", "5.502"}};
  for (const auto& [rate, key] : keys) EXPECT_EQ(rate_key(dec(rate)), key) << rate;
  // "5.50" matches the key "5.5", and the first of two equal rows wins, so A and not D. "20.0004"
  // does not match "20", so the fallback X is returned. A row whose rate is not a number is found
  // under "0".
  const std::vector<RateAccount> rows = {{"5.50", "A"}, {"20.0004", "B"}, {"taux", "C"}, {"5.5", "D"}};
  EXPECT_EQ(lookup(rows, "5.5", "X"), "A");
  EXPECT_EQ(lookup(rows, "20", "X"), "X");
  EXPECT_EQ(lookup(rows, "0", "X"), "C");
}

TEST(PaymentsJournal, MethodsPickTheirBankAccount) {
  tavo_connector::PeriodData period;
  period.shop_country = "FR";
  const std::pair<const char*, const char*> methods[] = {
      {"PAYPAL Express", "512100"}, {"Paiement par Chèque", "511200"}, {"Carte bancaire", "512000"}};
  for (const auto& [method, account] : methods) {
    period.payments.push_back({"2024-01-05 10:00:00", "10.00", method, "REF", "tx", 42, "Jean Dupont"});
  }
  // A negative payment exchanges the sides: the bank is credited and the customer debited 20.00.
  // With customer id 0 and no name, the entry has no auxiliary account and its label ends at the
  // reference.
  period.payments.push_back({"2024-01-06", "-20.00", "Virement", "RBT", "", 0, ""});
  // A zero payment posts no entry but still counts as a piece, hence five pieces for eight lines.
  period.payments.push_back({"2024-01-07", "0", "Virement", "NUL", "", 3, "Zoé"});
  const Journal journal = payments_journal(period, Settings{}).value();
  EXPECT_EQ(lines(journal),
            (Lines{"512100 10.00 0", "411000 0 10.00 C000042", "511200 10.00 0", "411000 0 10.00 C000042",
                   "512000 10.00 0", "411000 0 10.00 C000042", "512000 0 20.00", "411000 20.00 0"}));
  EXPECT_EQ(journal.entries.front().label, "Règlement PAYPAL Express REF Jean Dupont");
  EXPECT_EQ(journal.entries.back().label, "Règlement Virement RBT");
  EXPECT_EQ(journal.entries.front().journal, "BQ");
  EXPECT_EQ(journal.entries.front().account_label, "Banque / encaissements");
  EXPECT_EQ(journal.pieces, 5u);
  EXPECT_EQ(journal.total_debit.to_string(), "50.00");
  EXPECT_TRUE(journal.by_rate.empty() && journal.anomalies.empty() && journal.rounded == 0);

  Settings settings;
  // Custom rows are tried in order, so "virement" wins over the shorter "vire". The row with an
  // empty pattern must match nothing, or the card payment would move to 000.
  settings.payment_accounts = {{"", "000"}, {"virement", "512300"}, {"vire", "512400"}};
  // Drops the zero payment. Each remaining one posts a bank line and then a customer line, so
  // entries[6] is the bank line of the transfer and entries[4] that of the card.
  period.payments.resize(4);
  EXPECT_EQ(payments_journal(period, settings).value().entries.back().account, "411000");
  EXPECT_EQ(payments_journal(period, settings).value().entries[6].account, "512300");
  EXPECT_EQ(payments_journal(period, settings).value().entries[4].account, "512000");
}

TEST(DocumentsList, InvoicesThenSlipsWithSignedFrenchAmounts) {
  auto invoice = reference_invoice();
  // Holds both the separator and quotes, so the field must be quoted as a whole with its inner
  // quotes doubled.
  invoice.customer_name = "Dupont; \"Jean\"";
  invoice.payment = "Carte";
  auto slip = reference_invoice();
  slip.number = "AV1";
  slip.total_tax_excl = "100.00";
  slip.total_tax_incl = "120.00";
  // Tax is the difference between the two totals, 132,00 less 110,00 and 120,00 less 100,00. Slips
  // are listed after invoices with negative amounts. Dates are day first, decimals use a comma,
  // and lines end in CRLF.
  EXPECT_EQ(documents_list(period_of({invoice}, {slip})).value(),
            "Type;Numéro;Date;Commande;Client;Pays;TVA intracom;Total HT;TVA;Total TTC;Paiement\r\n"
            "Facture;F1;15/03/2024;XKBKNABJK;\"Dupont; \"\"Jean\"\"\";FR;;110,00;22,00;132,00;Carte\r\n"
            "Avoir;AV1;15/03/2024;XKBKNABJK;Jean Dupont;FR;;-100,00;-20,00;-120,00;\r\n");
}

}  // namespace
}  // namespace tavo_core::accounting
