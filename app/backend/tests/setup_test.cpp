#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tavo_app_lib/setup.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SetupTest : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "com.calderwick.vardelle"; }
  fs::path earlier() const { return dir_.path() / "com.calderwick.tavoro"; }
  testing::TempDir dir_;
  std::ostringstream errors_;
};

TEST_F(SetupTest, FirstStartCreatesTheFolderAndMigratesNothing) {
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_TRUE(fs::is_empty(data()));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(SetupTest, EarlierFolderIsCopiedIntoAnEmptyDataFolder) {
  write(earlier() / "settings.db", "journal");
  write(earlier() / "cache" / "p1.db", "catalog");
  fs::permissions(earlier() / "cache" / "p1.db", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_EQ(read(data() / "settings.db"), "journal");
  EXPECT_EQ(read(data() / "cache" / "p1.db"), "catalog");
  EXPECT_EQ(fs::status(data() / "cache" / "p1.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(errors_.str(), "");
  // No temporary file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
  }
}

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
  fs::create_symlink(dir_.path() / "nowhere", earlier() / "broken");
  EXPECT_FALSE(prepare_data_dir(data(), errors_));
  EXPECT_TRUE(errors_.str().starts_with("migration des données de " + earlier().string() + " impossible : "))
      << errors_.str();
  EXPECT_TRUE(errors_.str().ends_with("No such file or directory\n")) << errors_.str();
}

TEST_F(SetupTest, DataFolderThatCannotBeCreatedIsAnError) {
  write(dir_.path() / "blocker", "file");
  EXPECT_TRUE(prepare_data_dir(dir_.path() / "blocker" / "data", errors_));
}

}  // namespace
}  // namespace tavo_app_lib
