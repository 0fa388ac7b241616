/*
 * Checks atomic writing, atomic copying and reading of files, and the removal of temporaries that
 * a killed write leaves behind. Each test works on real files in a fresh folder, made by the
 * fixture and removed after the test. Several tests compare the folder's full listing as well as
 * the content, so a stray temporary fails them too. The last test kills a child process in
 * mid-write to get a genuine temporary name, on which its later steps build.
 */
#include "tavo_base/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <filesystem>
#include <random>
#include <string>

namespace tavo_base {
namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The process id and the random number keep the folders of tests that run at the same time
    // apart.
    dir_ =
        fs::temp_directory_path() / ("tavo-file-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // remove_all cannot unlink the entries of a folder without write permission, which one test
    // takes away, so the owner's bits are added back first.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Everything in the folder; a left-over temporary file would show here.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static unsigned mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
  }

  fs::path dir_;
};

TEST_F(FileTest, WriteThenReadBackBinaryContent) {
  const fs::path target = dir_ / "profiles.json";
  // The explicit length carries the bytes past the NUL; built from a plain C string, this part
  // would end after 4 bytes.
  const std::string content = std::string("\xEF\xBB\xBF[\0]\n", 6) + std::string(200'000, 'x');
  ASSERT_TRUE(write_file_atomic(target, content).has_value());
  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(entries(), std::vector<std::string>{"profiles.json"});

  // Empty content is a valid write: it replaces the long file and reads back as an empty text, not
  // as an error.
  ASSERT_TRUE(write_file_atomic(target, "").has_value());
  EXPECT_EQ(read_file(target), "");
}

TEST_F(FileTest, ReplacingKeepsThePermissionBitsOfTheOldFile) {
  const fs::path target = dir_ / "thumb.jpg";
  ASSERT_TRUE(write_file_atomic(target, "old").has_value());
  // umask() tells the current mask only while setting a new one, so it is set and put straight
  // back. A mask of 022 makes a new file 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(mode_of(target), 0666u & ~mask);

  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(target, "new").has_value());
  EXPECT_EQ(read_file(target), "new");
  // With a umask of 022 a newly created file would have 0644, so 0640 shows that the bits came
  // from the replaced file.
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST_F(FileTest, FailuresLeaveTargetAndFolderAsTheyWere) {
  // Target is a folder: the rename fails after the temporary was written.
  fs::create_directory(dir_ / "folder");
  const auto onto_folder = write_file_atomic(dir_ / "folder", "x");
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_EQ(onto_folder.error(), "Is a directory");
  EXPECT_EQ(entries(), std::vector<std::string>{"folder"});

  const auto no_folder = write_file_atomic(dir_ / "missing" / "file.txt", "x");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(), "No such file or directory");

  if (::geteuid() != 0) {  // root writes through permission bits
    ASSERT_TRUE(write_file_atomic(dir_ / "kept.txt", "before").has_value());
    // kept.txt itself stays writable, so overwriting it in place would succeed; the refusal comes
    // from the folder, in which no temporary can be created.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto read_only = write_file_atomic(dir_ / "kept.txt", "after");
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(read_only.has_value());
    EXPECT_EQ(read_only.error(), "Permission denied");
    EXPECT_EQ(read_file(dir_ / "kept.txt"), "before");
  }
}

TEST_F(FileTest, ReadErrorsAreTheSystemsText) {
  EXPECT_EQ(read_file(dir_ / "absent").error(), "No such file or directory");
  EXPECT_EQ(read_file(dir_).error(), "Is a directory");
}

TEST_F(FileTest, CopyReplacesAtomicallyWithTheSourcesPermissions) {
  const fs::path source = dir_ / "settings.db";
  const fs::path target = dir_ / "settings-copy.db";
  ASSERT_TRUE(write_file_atomic(source, std::string(150'000, 's')).has_value());
  ::chmod(source.c_str(), 0600);
  ASSERT_TRUE(write_file_atomic(target, "stale").has_value());
  ::chmod(target.c_str(), 0644);

  ASSERT_TRUE(copy_file_atomic(source, target).has_value());
  EXPECT_EQ(read_file(target), std::string(150'000, 's'));
  // The copy takes the source's 0600 over the target's own 0644, whereas write_file_atomic keeps
  // the target's bits.
  EXPECT_EQ(mode_of(target), 0600u);

  ::chmod(source.c_str(), 0755);
  ASSERT_TRUE(copy_file_atomic(source, dir_ / "fresh.db").has_value());
  EXPECT_EQ(mode_of(dir_ / "fresh.db"), 0755u);  // not cut by the umask

  const auto missing = copy_file_atomic(dir_ / "nope.db", target);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.db", "settings-copy.db", "settings.db"}));
}

TEST_F(FileTest, TemporaryFilesOfAKilledWriteAreRecognisedAndRemoved) {
  ASSERT_TRUE(write_file_atomic(dir_ / "profiles.json", "[]").has_value());
  // A write killed halfway: past the file size limit the kernel ends the
  // process (SIGXFSZ) in the middle of writing its temporary file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit skips the exit handlers and stream buffers inherited from the parent. If no signal
    // came, this is an ordinary exit, which fails the WIFSIGNALED check below.
    _exit(write_file_atomic(dir_ / "profiles.json", std::string(65536, 'x')) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  std::vector<std::string> left;
  for (const auto& name : entries()) {
    if (name != "profiles.json") left.push_back(name);
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(is_atomic_write_temp_name(left[0])) << left[0];

  // Files that only look alike are someone else's.
  const std::vector<std::string> kept{".profiles.json.tmp",
                                      ".profiles.json.0123456789abcdeg.tmp",
                                      ".profiles.json.0123456789ABCDEF.tmp",
                                      "profiles.json.0123456789abcdef.tmp",
                                      "..0123456789abcdef.tmp",
                                      "notes.tmp",
                                      "profiles.json"};
  // The near misses have, in turn, no hex part, a `g` in it, capitals in it, no leading dot, and
  // nothing between the first two dots. profiles.json is skipped, since opening it here would
  // empty it.
  for (const auto& name : kept) {
    if (name != "profiles.json") std::ofstream(dir_ / name) << "x";
  }
  fs::create_directory(dir_ / "sub");
  // A genuine temporary name one level down: the plain removal must leave it, the one with
  // `_below` must take it.
  std::ofstream(dir_ / "sub" / left[0]) << "x";
  remove_atomic_write_temps(dir_);
  auto expected = kept;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
  EXPECT_TRUE(fs::exists(dir_ / "sub" / left[0]));
  EXPECT_EQ(read_file(dir_ / "profiles.json"), "[]");

  // Below: the sub-folders too, and still only such names.
  fs::create_directories(dir_ / "sub" / "deeper");
  std::ofstream(dir_ / "sub" / "deeper" / left[0]) << "x";
  std::ofstream(dir_ / "sub" / "notes.tmp") << "x";
  remove_atomic_write_temps_below(dir_);
  EXPECT_EQ(entries(), expected);
  EXPECT_FALSE(fs::exists(dir_ / "sub" / left[0]));
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "deeper" / left[0]));
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "notes.tmp"));
}

}  // namespace
}  // namespace tavo_base
