// The accounting commands over the dispatcher, against the demo shop's
// January 2025 (four invoices, FA000103 missing, one credit slip, three
// payments) and periods edited in the shop.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "shop_commands.hpp"
#include "tavo_store/journal.hpp"

namespace tavo_app_lib::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts with the demo shop open and an empty request log. The helpers build command
// arguments, and read or change the settings database and the export folder directly, so a test
// can compare what a command answers with what it left behind.
class AccountingTest : public DemoShopTest {
 protected:
  void SetUp() override {
    start();
    profile_id_ = open_shop();
    // Opening the shop may itself send requests; clearing the log lets a test count only its own.
    shop().clear_request_log();
  }

  // The arguments of a preview, by default the whole of January 2025 with no setting given.
  static nlohmann::json period(const std::string& from = "2025-01-01", const std::string& to = "2025-01-31",
                               nlohmann::json settings = nlohmann::json::object()) {
    return {{"from", from}, {"to", to}, {"settings", std::move(settings)}};
  }
  // The arguments of an export: those of a preview plus what to export and in which format. The
  // settings come before the dates, so a test that changes the dates has to pass an empty object
  // first.
  static nlohmann::json export_args(const std::string& what, const std::string& format,
                                    nlohmann::json settings = nlohmann::json::object(),
                                    const std::string& from = "2025-01-01", const std::string& to = "2025-01-31") {
    nlohmann::json args = period(from, to, std::move(settings));
    args["what"] = what;
    args["format"] = format;
    return args;
  }
  // Where exports land. Tests of refused exports check that this folder does not even exist.
  fs::path folder() const { return dir_.path() / "Downloads" / "Vardelle" / "Comptabilité"; }
  // Binary mode keeps the byte-order mark and the line ends as written. A file that cannot be
  // opened reads as an empty text.
  static std::string bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Writes a text under the profile's settings key behind the back end's back.
  void store_settings_text(const std::string& text) {
    // Opens the database by itself rather than through the save command, so that texts the command
    // would not write can be stored.
    auto journal = tavo_store::journal::Journal::open(host_->data_dir() / "settings.db");
    ASSERT_TRUE(journal);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(journal->ui_set("accounting:" + profile_id_, text));
  }
  // Uses EXPECT because ASSERT needs a function that returns nothing. The result is none when the
  // profile has no stored settings.
  std::optional<std::string> stored_settings_text() {
    auto journal = tavo_store::journal::Journal::open(host_->data_dir() / "settings.db");
    EXPECT_TRUE(journal);
    auto value = journal->ui_get("accounting:" + profile_id_);
    EXPECT_TRUE(value);
    return value ? *value : std::nullopt;
  }
  // (profile, station, kind, label, params, status) of every journalled export.
  std::vector<std::vector<std::string>> export_actions() {
    // Reads the table with plain SQL, in the order the exports were journalled.
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(sqlite3_open((host_->data_dir() / "settings.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT profile_id, station, kind, label, params, status FROM actions WHERE kind = 'export' "
                       "ORDER BY id",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      // Follows the column order of the SELECT, so index 3 of a row is the label, as the export
      // test relies on.
      for (int i = 0; i < 6; ++i) row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      rows.push_back(std::move(row));
    }
    // The statement has to go first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // Set by SetUp; it is part of the settings key and the first column expected in a journalled
  // export.
  std::string profile_id_;
};

TEST_F(AccountingTest, SettingsDefaultThenSaveAndUndecodableTextsReadAsDefaults) {
  const nlohmann::json defaults = ok("accounting_settings", nlohmann::json::object());
  std::vector<std::string> keys;
  // Parsed a second time as ordered_json because nlohmann::json sorts its keys, and the order of
  // the fields is what is compared here.
  const auto in_order = nlohmann::ordered_json::parse(invoke("accounting_settings", {}).json);
  for (const auto& [key, value] : in_order.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"salesJournal", "paymentsJournal", "customerAccount", "customerAux",
                                      "salesAccount", "salesByRate", "euAccount", "exportAccount", "shippingAccount",
                                      "wrappingAccount", "discountAccount", "vatAccount", "vatByRate", "paymentAccount",
                                      "paymentAccounts", "roundingLoss", "roundingGain", "siren"}));
  EXPECT_EQ(defaults.at("vatByRate").at(1), (nlohmann::json{{"rate", "10"}, {"account", "445710"}}));
  EXPECT_EQ(defaults.at("paymentAccounts").at(0).at("contains"), "chèque");

  // Three ways to be undecodable: a null where a value is expected, text after a complete object,
  // and no JSON at all. Each reads as the defaults, and the read must leave the stored text
  // untouched.
  for (const std::string text : {R"({"customerAux":null})", R"({"siren":"1"} x)", "pas du json"}) {
    store_settings_text(text);
    EXPECT_EQ(ok("accounting_settings", {}), defaults) << text;
    EXPECT_EQ(stored_settings_text(), text);
  }
  // An unknown key does not make the text undecodable: the known one beside it still counts.
  store_settings_text(R"({"siren":"123","bientôt":1})");
  EXPECT_EQ(ok("accounting_settings", {}).at("siren"), "123");

  // A save replaces the settings as a whole. Only salesJournal is sent, so the siren "123" stored
  // above is gone afterwards.
  ok("accounting_settings_save", {{"settings", {{"salesJournal", "VE"}}}});
  const nlohmann::json saved = ok("accounting_settings", {});
  EXPECT_EQ(saved.at("salesJournal"), "VE");
  EXPECT_EQ(saved.at("siren"), "");
  // The stored text holds the full set of fields, not just the one that was sent.
  EXPECT_EQ(nlohmann::json::parse(stored_settings_text().value_or("")), saved);

  // One element more than the 18 fields listed above; the save has to refuse such an array.
  nlohmann::json nineteen = nlohmann::json::array();
  for (int i = 0; i < 19; ++i) nineteen.push_back("x");
  EXPECT_FALSE(invoke("accounting_settings_save", {{"settings", nineteen}}).ok);
}

TEST_F(AccountingTest, PeriodsAreCheckedBeforeTheShopIsAsked) {
  // Slashes instead of dashes, a month without its leading zero, and an end before the start.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"2024/01/01", "2024/01/31"}, {"2024-1-31", "2024-01-31"}, {"2024-02-01", "2024-01-31"}}) {
    EXPECT_EQ(refusal("accounting_preview", period(from, to)), "période invalide") << from;
    EXPECT_EQ(refusal("accounting_export", export_args("sales", "csv", nlohmann::json::object(), from, to)),
              "période invalide")
        << from;
  }
  // None of the six refusals above reached the shop.
  EXPECT_EQ(requests_to("accounting"), 0u);
  // The check covers the form and the order of the dates, not the calendar: 30 February passes,
  // and the shop gets exactly one request.
  EXPECT_TRUE(invoke("accounting_preview", period("2024-02-30", "2024-02-30")).ok);
  EXPECT_EQ(requests_to("accounting"), 1u);

  // With no shop open the dates are still checked first.
  backend_.reset();
  start_backend();
  // With both faults present the period is reported first; the valid period on the next line
  // brings out the missing shop.
  EXPECT_EQ(refusal("accounting_preview", period("2024-02-01", "2024-01-31")), "période invalide");
  EXPECT_EQ(refusal("accounting_preview", period()), "aucune boutique ouverte");
  EXPECT_EQ(refusal("accounting_settings", {}), "aucune boutique ouverte");
}

TEST_F(AccountingTest, TheDemoJanuaryIsBalancedWithOneMissingInvoiceNumber) {
  const nlohmann::json preview = ok("accounting_preview", period());
  EXPECT_EQ(preview.at("invoices"), 4);
  EXPECT_EQ(preview.at("slips"), 1);
  EXPECT_EQ(preview.at("payments"), 3);
  const auto& sales = preview.at("sales");
  EXPECT_EQ(sales.at("totalDebit"), "479.90");
  EXPECT_EQ(sales.at("totalCredit"), "479.90");
  // The gap is reported by its bare number, 103 for FA000103.
  EXPECT_EQ(sales.at("anomalies"), (nlohmann::json{"Numéros de facture absents de la période : 103"}));
  // Four invoices and one credit slip.
  EXPECT_EQ(sales.at("pieces"), 5);
  const auto& bank = preview.at("bank");
  EXPECT_EQ(bank.at("totalDebit"), "435.90");  // 66.90 + 249.00 + 120.00
  EXPECT_EQ(bank.at("totalCredit"), "435.90");
  EXPECT_EQ(bank.at("byRate"), nlohmann::json::array());
  // A preview leaves no trace among the journalled exports.
  EXPECT_TRUE(export_actions().empty());
}

TEST_F(AccountingTest, APreviewSendsFourHundredEntriesAndTotalsOverAll) {
  shop().store().with([](tavo_fakeshop::ShopData& d) {
    auto invoice = d.accounting.invoices.at(0);  // four lines: customer, sales, shipping, VAT
    // 250 copies of a four-line invoice make 1000 entries, well over the 400 that are sent.
    d.accounting.invoices.assign(250, invoice);
    // Without slips, the totals below come from the invoices alone.
    d.accounting.slips.clear();
    // Numbers the copies 1 to 250, so that they are distinct and leave no gap.
    for (std::size_t i = 0; i < d.accounting.invoices.size(); ++i) d.accounting.invoices[i].sequence = i + 1;
  });
  const nlohmann::json sales = ok("accounting_preview", period()).at("sales");
  EXPECT_EQ(sales.at("entries").size(), 400u);
  // 400 entries cover only 100 invoices, so the count and the total below must come from all 250
  // and not from the entries sent.
  EXPECT_EQ(sales.at("pieces"), 250);
  EXPECT_EQ(sales.at("totalDebit"), "16725.00");  // 250 × 66.90
}

TEST_F(AccountingTest, AnUnbalancedJournalIsRefusedWithoutAFile) {
  // Raises only the invoice's total by 0.10 and leaves its lines alone, so the debit becomes
  // 480.00 against a credit of 479.90.
  shop().store().with([](tavo_fakeshop::ShopData& d) { d.accounting.invoices.at(2).total_tax_incl = "120.10"; });
  // The preview still answers and lists the anomaly first; only the export refuses the journal.
  EXPECT_EQ(ok("accounting_preview", period()).at("sales").at("anomalies").at(0),
            "Facture FA000104 déséquilibrée de 0.10 € : vérifiez-la dans PrestaShop");
  EXPECT_EQ(refusal("accounting_export", export_args("sales", "fec")),
            "journal déséquilibré (débit 480.00 ≠ crédit 479.90) : voir les anomalies");
  // The choice is case-sensitive: "Sales" is not "sales".
  EXPECT_EQ(refusal("accounting_export", export_args("Sales", "fec")), "export : sales, payments ou documents");
  EXPECT_FALSE(invoke("accounting_export", export_args("sales", "xls")).ok);
  // The refusals come before any effect: no folder, no journalled action, nothing revealed to the
  // user.
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(export_actions().empty());
  EXPECT_TRUE(host_->revealed().empty());
}

TEST_F(AccountingTest, AmountsAtTheEdgeOfTheDecimalRangeFailTheCommandNotTheProcess) {
  // This is 2^96 - 1, the largest value of a decimal with a 96-bit coefficient; adding two of them
  // leaves the range.
  const std::string most = "79228162514264337593543950335";
  const std::vector<std::function<void(tavo_fakeshop::ShopData&)>> hostile = {
      // Two payments that cannot be added up.
      [&](tavo_fakeshop::ShopData& d) {
        d.accounting.payments.at(0).amount = most;
        d.accounting.payments.at(1).amount = most;
      },
      // A base at the limit, and its tax on top.
      [&](tavo_fakeshop::ShopData& d) {
        auto& invoice = d.accounting.invoices.at(0);
        invoice.lines = {{"20", most, "1"}};
        invoice.total_tax_excl = most;
        invoice.total_tax_incl = "-" + most;
      },
      // A charge whose implied rate leaves the range.
      [&](tavo_fakeshop::ShopData& d) {
        auto& invoice = d.accounting.invoices.at(0);
        // A minute net charge against an enormous gross one: each amount is readable alone, but
        // the rate worked out from the two is not representable.
        invoice.shipping_tax_excl = "0.0000000000000000000000000001";
        invoice.shipping_tax_incl = "1000000000000000000000000000";
      },
  };
  // A copy of the untouched month, put back after each case so that one bad amount does not carry
  // over into the next.
  const tavo_fakeshop::Accounting january =
      shop().store().with([](tavo_fakeshop::ShopData& d) { return d.accounting; });
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    shop().store().with([&](tavo_fakeshop::ShopData& d) { hostile[i](d); });
    // The first case spoils the payments and the other two the sales, so the export asks for the
    // journal concerned. The preview covers both and must fail each time.
    const std::string what = i == 0 ? "payments" : "sales";
    EXPECT_EQ(refusal("accounting_preview", period()), "montant hors limites") << i;
    EXPECT_EQ(refusal("accounting_export", export_args(what, "csv")), "montant hors limites") << i;
    if (i == 1) EXPECT_EQ(refusal("accounting_export", export_args("documents", "csv")), "montant hors limites");
    shop().store().with([&](tavo_fakeshop::ShopData& d) { d.accounting = january; });
    // Shows that the back end still answers after the failure and that the month was properly
    // restored.
    ASSERT_TRUE(invoke("accounting_preview", period()).ok) << i;
  }
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(AccountingTest, ExportsAreNamedMarkedJournalledAndRevealed) {
  // The spaces and the slash must be gone from the file name, which joins the cleaned number,
  // "FEC" and the last day of the period.
  const nlohmann::json settings = {{"siren", " 123/456789 "}};
  const std::string fec = ok("accounting_export", export_args("sales", "fec", settings)).get<std::string>();
  EXPECT_EQ(fs::path(fec), folder() / "123456789FEC20250131-ventes.txt");
  const std::string fec_text = bytes(fec);
  EXPECT_TRUE(fec_text.starts_with("JournalCode\tJournalLib\t")) << fec_text.substr(0, 20);
  EXPECT_NE(fec_text.find("VT\tVentes\t1\t20250105\t411000\tClients\tC000001\t"), std::string::npos);

  const std::string payments = ok("accounting_export", export_args("payments", "csv")).get<std::string>();
  EXPECT_EQ(fs::path(payments).filename(), "encaissements-2025-01-01_2025-01-31-csv.csv");
  // The three bytes are the UTF-8 byte-order mark, which the CSV exports carry and the
  // tab-separated one above does not.
  EXPECT_TRUE(bytes(payments).starts_with("\xEF\xBB\xBFJournal;Date;Pièce;"));

  // Documents come out as CSV even when "fec" is asked for, and the file name carries no format.
  const std::string documents = ok("accounting_export", export_args("documents", "fec")).get<std::string>();
  EXPECT_EQ(fs::path(documents).filename(), "factures-avoirs-2025-01-01_2025-01-31.csv");
  EXPECT_TRUE(bytes(documents).starts_with("\xEF\xBB\xBFType;Numéro;Date;"));

  const std::string sage = ok("accounting_export", export_args("sales", "sage")).get<std::string>();
  EXPECT_EQ(fs::path(sage).filename(), "ventes-2025-01-01_2025-01-31-sage.csv");

  // Each file is revealed once, in the order of the exports.
  EXPECT_EQ(host_->revealed(), (std::vector<fs::path>{fec, payments, documents, sage}));
  const auto actions = export_actions();
  ASSERT_EQ(actions.size(), 4u);
  // The third export, the documents one. Its params keep the format as requested, "fec", although
  // the file is a CSV.
  EXPECT_EQ(actions[2],
            (std::vector<std::string>{
                profile_id_, "Caisse", "export",
                "Export comptable documents 2025-01-01 → 2025-01-31 (factures-avoirs-2025-01-01_2025-01-31.csv)",
                R"({"format":"fec","from":"2025-01-01","to":"2025-01-31","what":"documents"})", "done"}));
  EXPECT_EQ(actions[3][3], "Export comptable sales 2025-01-01 → 2025-01-31 (ventes-2025-01-01_2025-01-31-sage.csv)");

  // An empty period still writes the header; the same choice replaces the file.
  const std::string empty =
      ok("accounting_export", export_args("sales", "fec", nlohmann::json::object(), "2030-01-01", "2030-01-31"))
          .get<std::string>();
  // No siren is given this time, so the name starts directly with "FEC".
  EXPECT_EQ(fs::path(empty).filename(), "FEC20300131-ventes.txt");
  const std::string header = bytes(empty);
  // A single newline means the header line and no entry.
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 1);
  EXPECT_TRUE(header.starts_with("JournalCode"));
}

}  // namespace
}  // namespace tavo_app_lib::testing
