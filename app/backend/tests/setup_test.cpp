/*
 * Exercises start-up of the back end against real files in a temporary directory. The fixture
 * tests call prepare_data_dir directly: a result that converts to true is an error that stops the
 * start, while a failed migration leaves it false and writes its message to the stream passed in.
 * The later tests go through Backend::start, one with the leftovers of a killed process already on
 * disk, the other with two hosts on the same folder. Wherever a test opens a folder or journal
 * again, the previous owner has to be destroyed first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "setup.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_store/journal.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first. The stream is a temporary, so the file is flushed and
// closed before the function returns and the code under test sees the whole text.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// text also checks that the file exists.
std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SetupTest : public ::testing::Test {
 protected:
  // The fixture does not create this folder; a test that needs it beforehand writes a file into
  // it. The earlier folder is its sibling under the same temporary root.
  fs::path data() const { return dir_.path() / "com.calderwick.vardelle"; }
  fs::path earlier() const { return dir_.path() / "com.calderwick.tavoro"; }
  testing::TempDir dir_;
  std::ostringstream errors_;
};

TEST_F(SetupTest, FirstStartCreatesTheFolderAndMigratesNothing) {
  // False means start-up may go on.
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_TRUE(fs::is_empty(data()));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(SetupTest, EarlierFolderIsCopiedIntoAnEmptyDataFolder) {
  write(earlier() / "settings.db", "journal");
  write(earlier() / "cache" / "p1.db", "catalog");
  // Owner read and write, set explicitly so that the comparison below shows the copy took the mode
  // of its source and not a default.
  fs::permissions(earlier() / "cache" / "p1.db", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_EQ(read(data() / "settings.db"), "journal");
  EXPECT_EQ(read(data() / "cache" / "p1.db"), "catalog");
  EXPECT_EQ(fs::status(data() / "cache" / "p1.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(errors_.str(), "");
  // No temporary file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    // Looks at the file name alone, since the path of the temporary directory may itself contain
    // "tmp".
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
  }
}

// The existing profiles.json marks the data folder as in use, so the old settings.db must not
// appear beside it.
TEST_F(SetupTest, NoMigrationOnceProfilesOrJournalExist) {
  write(earlier() / "settings.db", "old");
  write(data() / "profiles.json", "[]");
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_FALSE(fs::exists(data() / "settings.db"));
}

TEST_F(SetupTest, EarlierPathThatIsAFileIsIgnored) {
  write(earlier(), "not a folder");
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_TRUE(fs::is_empty(data()));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(SetupTest, DanglingLinkStopsTheCopyButNotStartUp) {
  write(earlier() / "a.txt", "a");
  fs::create_directories(earlier());
  // The link's target does not exist, so copying what it points to fails with the system's "No
  // such file or directory".
  fs::create_symlink(dir_.path() / "nowhere", earlier() / "broken");
  // The failure goes to the error stream; the result stays false and start-up continues.
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_TRUE(errors_.str().starts_with("migration des données de " + earlier().string() + " impossible : "))
      << errors_.str();
  EXPECT_TRUE(errors_.str().ends_with("No such file or directory\n")) << errors_.str();
}

TEST_F(SetupTest, DataFolderThatCannotBeCreatedIsAnError) {
  // A regular file stands where a parent folder is needed, so no directory can be created below
  // it.
  write(dir_.path() / "blocker", "file");
  EXPECT_TRUE(prepare_data_dir(dir_.path() / "blocker" / "data", errors_));
}

// What a killed process leaves behind is put right before the first command:
// the apply it was running is closed, its temporary files are gone.
TEST(StartAfterACrash, ClosesInterruptedAppliesAndRemovesTemporaryFiles) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  // Set before the start, because this is the time expected below as the end of the interrupted
  // action.
  host->manual_clock().set_unix_seconds(1'800'000'000);
  const fs::path data = host->data_dir();
  const fs::path exports = host->downloads_dir() / "Vardelle";
  // Declared outside the block because the journal must be closed before the start, while its
  // action id is compared at the end.
  std::int64_t cut_off = 0;
  {
    fs::create_directories(data);
    auto journal = tavo_store::journal::Journal::open(data / "settings.db");
    ASSERT_TRUE(journal);
    cut_off = journal
                  ->start({std::nullopt, "p1", "Caisse", "price", "Prix +1 €", "{}"},
                          std::vector<tavo_store::journal::Change>{{7, "price", "1", "2"}, {8, "price", "1", "2"}},
                          1'700'000'000)
                  .value();
    // Two changes were started but an outcome is recorded for product 7 alone, which leaves the
    // action open as a kill in mid-apply would.
    ASSERT_TRUE(journal->record(cut_off, std::vector<tavo_store::journal::ChangeOutcome>{{7, "ok", std::nullopt}}));
  }
  write(data / ".profiles.json.0123456789abcdef.tmp", "[{");
  write(data / "profiles.json", "[]");
  write(exports / ".catalogue.csv.fedcba9876543210.tmp", "id;");
  write(exports / "catalogue.csv", "id;nom");
  // Hidden and ending in .tmp, but without the 16 hexadecimal digits that the leftovers carry
  // before the suffix: it belongs to the user and must survive.
  write(exports / ".mes-notes.tmp", "à moi");
  // Every folder the application writes into: the accounting and PDF
  // exports, the cached PDFs, the thumbnails.
  const std::vector<fs::path> nested = {
      exports / "Comptabilité" / ".123456789FEC20240101-ventes.txt.00112233445566ff.tmp",
      exports / "factures-2024-01-01_2024-01-31" / ".F1.pdf.0123456789abcdef.tmp",
      host->cache_dir() / "pdf" / ".facture-1.pdf.0123456789abcdef.tmp",
      data / "cache" / "thumbs" / "p1" / ".7.jpg.0123456789abcdef.tmp",
  };
  for (const fs::path& leftover : nested) write(leftover, "à moitié");
  write(exports / "Comptabilité" / "notes.txt", "à moi");

  auto started = Backend::start(host);
  ASSERT_TRUE(started) << started.error();
  EXPECT_FALSE(fs::exists(data / ".profiles.json.0123456789abcdef.tmp"));
  EXPECT_FALSE(fs::exists(exports / ".catalogue.csv.fedcba9876543210.tmp"));
  EXPECT_EQ(read(data / "profiles.json"), "[]");
  EXPECT_EQ(read(exports / "catalogue.csv"), "id;nom");
  EXPECT_EQ(read(exports / ".mes-notes.tmp"), "à moi");
  for (const fs::path& leftover : nested) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  EXPECT_EQ(read(exports / "Comptabilité" / "notes.txt"), "à moi");

  // Destroys the back end so that the test can open the journal itself.
  started->reset();
  auto journal = tavo_store::journal::Journal::open(data / "settings.db");
  ASSERT_TRUE(journal);
  const auto actions = journal->list("p1", 10);
  ASSERT_TRUE(actions);
  ASSERT_EQ(actions->size(), 1u);
  // Started at 1'700'000'000 and closed at the manual clock's 1'800'000'000. The 1 matches the
  // single ok recorded before the cut.
  EXPECT_EQ(actions->front(),
            (tavo_store::journal::ActionRow{cut_off, "price", "Prix +1 €", 1'700'000'000, 1'800'000'000, "stopped", 1,
                                            0, 0, "interrompue : l'application s'est arrêtée pendant l'envoi",
                                            std::nullopt, std::nullopt}));
}

TEST(OneInstancePerDataFolder, ASecondBackEndOnAHeldFolderRefusesToStart) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  auto first = Backend::start(host);
  ASSERT_TRUE(first) << first.error();
  // A running apply of the first must not be closed as interrupted by the
  // second, which must not even open the journal.
  const auto second = Backend::start(std::make_shared<testing::TestHost>(dir.path()));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Vardelle est déjà ouvert sur le dossier de données " + host->data_dir().string() +
                                " : fermez l'autre instance avant d'en lancer une autre");

  // Another folder is another instance's business.
  testing::TempDir other;
  EXPECT_TRUE(Backend::start(std::make_shared<testing::TestHost>(other.path())));

  // Destroying the first back end gives the folder up, so the same host can start again.
  first->reset();
  EXPECT_TRUE(Backend::start(host));
}

}  // namespace
}  // namespace tavo_app_lib
