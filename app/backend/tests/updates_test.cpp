// Updates against the fake update service over HTTPS: the channel, the
// check, the background check's event, and the install into a temporary
// install root.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "catalog/catalog.hpp"
#include "tavo_app_lib/backend.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "test_host.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib::updates {
namespace {

namespace fs = std::filesystem;
using tavo_core::AppError;

// --- packages ----------------------------------------------------------------

struct TarEntry {
  std::string name;
  std::string content;
  // The tar type flag: '0' is a regular file, '1' a hard link, '2' a symbolic link and '5' a
  // directory.
  char type = '0';
  // The target of a link entry. tar() copies it whole, so it must fit the 100 bytes between offset
  // 157 and the magic at 257.
  std::string link;
};

// Builds an uncompressed ustar archive in memory: for each entry a 512-byte header and its content
// padded to a full block, in the order given. Names are written unchecked, which lets a test put
// "../evil" or an absolute path in an archive.
std::string tar(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const TarEntry& entry : entries) {
    std::string header(512, '\0');
    // The replaced range and the replacement have the same length, so the header stays 512 bytes
    // and the fixed offsets below hold. A name longer than 100 bytes is cut.
    header.replace(0, std::min<std::size_t>(entry.name.size(), 100), entry.name.substr(0, 100));
    std::snprintf(header.data() + 100, 8, "%07o", entry.type == '5' ? 0755 : 0644);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    // Numbers are octal text: eleven digits and the terminating NUL fill the twelve-byte field
    // exactly.
    std::snprintf(header.data() + 124, 12, "%011o", static_cast<unsigned>(entry.content.size()));
    std::snprintf(header.data() + 136, 12, "%011o", 0);
    header[156] = entry.type;
    header.replace(157, entry.link.size(), entry.link);
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is defined over the header with its own field read as eight spaces, so they go
    // in before the sum, and every other field must already be final.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const unsigned char c : header) sum += c;
    // Six octal digits and a NUL take offsets 148 to 154; the space at 155 ends the field.
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    header[155] = ' ';
    out += header;
    out += entry.content;
    // Pads to the next 512-byte boundary: 21 bytes of content get 491 zeros. The outer modulo
    // keeps empty content, or an exact multiple of 512, from gaining a whole extra block.
    out.append((512 - entry.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of a tar archive.
  out.append(1024, '\0');
  return out;
}

// Compresses in a single deflate call. The output buffer has the size deflateBound gives for this
// input, so Z_FINISH can reach the end of the stream without a loop, and the buffer is then cut to
// the bytes produced.
std::string gzip(const std::string& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The package offered by default. Only bin/ has a directory entry, so the installer must create
// share/ and lib/ itself, and the symbolic link comes before the file it names.
const std::string kPackage = gzip(tar({{"bin/", "", '5'},
                                       {"bin/vardelle", "#!/bin/sh\necho 1.1.0\n"},
                                       {"share/vardelle/resources/tavoro.version", "1.1.0\n"},
                                       {"lib/libtavo.so", "so", '2', "libtavo.so.1"},
                                       {"lib/libtavo.so.1", "ELF"}}));

// --- a host that records the restart -------------------------------------------

class RecordingHost final : public Host {
 public:
  explicit RecordingHost(fs::path root) : root_(std::move(root)) {}
  fs::path data_dir() const override { return root_ / "data"; }
  fs::path cache_dir() const override { return root_ / "cache"; }
  fs::path resource_dir() const override { return root_ / "resources"; }
  fs::path downloads_dir() const override { return root_ / "Downloads"; }
  const tavo_base::Clock& clock() const override { return clock_; }
  profiles::SecretStore& secrets() override { return secrets_; }
  // Locked because the background check can emit while the test thread is polling events().
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload));
  }
  // An empty expected is a success: nothing is opened.
  std::expected<void, std::string> open_path(const fs::path&) override { return {}; }
  void reveal_path(const fs::path&) override {}
  // Only records the request, so the test process goes on. The path has no lock or atomic of its
  // own: read it after install() has returned.
  void restart(const std::filesystem::path& executable) override {
    ++restarts;
    restarted_with = executable;
  }

  // Returns a copy made under the lock, so a caller can walk it while more events arrive.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::atomic<int> restarts{0};
  std::filesystem::path restarted_with;

 private:
  fs::path root_;
  tavo_base::ManualClock clock_;
  profiles::MemorySecretStore secrets_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// --- fixture ---------------------------------------------------------------------

class UpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // start() returns a value only when it fails, so an empty result is the success.
    ASSERT_FALSE(service_.start().has_value());
    auto opened = tavo_store::journal::Journal::open(dir_.path() / "settings.db");
    ASSERT_TRUE(opened);
    journal_ = std::make_unique<bulk::JournalState>(std::move(*opened));
    // Address, signing key and certificate all come from the running fake service, which must
    // therefore be started first. Without its certificate pinned and its key set, neither the
    // HTTPS connection nor a "valid" signature would be accepted.
    settings_.base_url = service_.url();
    settings_.public_key = service_.update_public_key();
    settings_.pinned_ca_pem = service_.certificate_pem();
    settings_.current_version = "1.0.0";
    settings_.target = "linux";
    settings_.arch = "x86_64";
    // An installed 1.0.0: <root>/vardelle-1.0.0 and "current" naming it.
    root_ = dir_.path() / "opt";
    fs::create_directories(root_ / "vardelle-1.0.0" / "bin");
    ASSERT_TRUE(tavo_base::write_file_atomic(root_ / "vardelle-1.0.0" / "bin" / "vardelle", "1.0.0"));
    // The link target is relative to root_, and the tests compare the text of the link itself, so
    // an absolute target here would make RefusalsChangeNothing fail.
    fs::create_symlink("vardelle-1.0.0", root_ / "current");
    settings_.install_root = root_;
  }

  // Publishes an update on one channel, replacing whatever that channel offered before; other
  // channels keep theirs. The signature is a word the fake service acts on: the tests use "valid"
  // and "broken". Absent notes come back as null in the check's answer.
  void offer(const std::string& channel, std::string version, std::optional<std::string> notes,
             std::string signature = "valid", std::string package = kPackage) {
    service_.configure([&](tavo_fakeshop::ShopConfig& c) {
      tavo_fakeshop::UpdateOffer o;
      o.version = version;
      o.notes = notes;
      o.package = package;
      o.signature = signature;
      c.updates[channel] = o;
    });
  }

  // The sorted names in the install root. The lock file is left out because an install may leave
  // it there; anything else, such as a half-unpacked folder, shows up and fails the comparison.
  std::vector<std::string> root_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path().filename() != ".install.lock") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tavo_fakeshop::FakeShop service_{tavo_fakeshop::Options{.https = true, .seed = "empty"}};
  // Declared before host_, which takes its path, and before journal_, whose database lies inside
  // it; members are destroyed in reverse order, so the journal goes before the directory does.
  testing::TempDir dir_;
  RecordingHost host_{dir_.path()};
  catalog::Current current_;
  std::unique_ptr<bulk::JournalState> journal_;
  Settings settings_;
  fs::path root_;
};

TEST_F(UpdatesTest, ChannelIsBetaOnlyWhenExactlyBeta) {
  // With no row stored yet, the channel is stable.
  EXPECT_EQ(channel(*journal_), "stable");
  const std::pair<const char*, const char*> cases[] = {{"beta", "beta"},    {"Beta", "stable"}, {"BETA", "stable"},
                                                       {"beta ", "stable"}, {"", "stable"},     {"nightly", "stable"}};
  // The value is normalised when written: asking for "Beta" stores "stable", not the text
  // received. Both the raw row and what channel() reads are compared.
  for (const auto& [requested, stored] : cases) {
    ASSERT_TRUE(set_channel(*journal_, requested));
    EXPECT_EQ(journal_->with([](auto& j) { return j.ui_get("update_channel"); }).value(),
              std::optional<std::string>(stored))
        << requested;
    EXPECT_EQ(channel(*journal_), stored) << requested;
  }
  // Whatever else the row holds reads as stable.
  ASSERT_TRUE(journal_->with([](auto& j) { return j.ui_set("update_channel", "beta\n"); }));
  // The row was written past set_channel(), so this shows that reading compares exactly too: a
  // trailing line break is enough to lose beta.
  EXPECT_EQ(channel(*journal_), "stable");
}

TEST_F(UpdatesTest, CheckAsksTheServiceForTheChannel) {
  // Nothing is offered yet: that is a successful check with a null version, not an error.
  auto info = check(settings_, *journal_);
  ASSERT_TRUE(info) << info.error().debug();
  EXPECT_EQ(tavo_base::json::write(*info), R"({"current":"1.0.0","channel":"stable","version":null,"notes":null})");
  const auto log = service_.request_log();
  ASSERT_FALSE(log.empty());
  // The path is built from the target, architecture and current version in the settings; the
  // channel travels in the query.
  EXPECT_EQ(log.back().path, "/v1/updates/linux/x86_64/1.0.0");
  EXPECT_EQ(log.back().query, "channel=stable");

  offer("beta", "1.1.0-beta.1", "Corrections");
  // The journal is still on stable, so an offer on beta stays invisible until the channel changes.
  EXPECT_EQ(check(settings_, *journal_).value().version, std::nullopt);
  ASSERT_TRUE(set_channel(*journal_, "beta"));
  EXPECT_EQ(tavo_base::json::write(check(settings_, *journal_).value()),
            R"({"current":"1.0.0","channel":"beta","version":"1.1.0-beta.1","notes":"Corrections"})");
}

TEST_F(UpdatesTest, OnlyHttpsReachesTheServiceAndFailuresReadInFrench) {
  Settings plain = settings_;
  // The same host and port as the HTTPS service, so only the scheme differs and the refusal can be
  // put down to it.
  plain.base_url = "http://127.0.0.1:" + std::to_string(service_.port());
  const auto info = check(plain, *journal_);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), AppError::Kind::Network);
  EXPECT_TRUE(info.error().text().starts_with("mises à jour : protocole non autorisé (")) << info.error().text();

  Settings unknown = settings_;
  // The .invalid top-level domain is reserved and never resolves, so this needs no outside
  // network.
  unknown.base_url = "https://service-introuvable.invalid";
  const auto unresolved = check(unknown, *journal_);
  ASSERT_FALSE(unresolved);
  EXPECT_TRUE(unresolved.error().text().starts_with("mises à jour : adresse introuvable (Could"))
      << unresolved.error().text();
}

TEST_F(UpdatesTest, BackgroundCheckEmitsAnOfferAndStopsAtOnce) {
  offer("stable", "1.1.0", std::nullopt);
  Settings quick = settings_;
  // Runs the first check without the usual delay.
  quick.first_check = std::chrono::seconds(0);
  auto shared_host = std::make_shared<RecordingHost>(dir_.path());
  {
    PeriodicCheck periodic;
    periodic.start(shared_host, *journal_, quick);
    // Waits at most 500 times 20 ms, ten seconds, and leaves as soon as an event is there.
    for (int i = 0; i < 500 && shared_host->events().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Leaving the scope stops it while it sleeps for six hours.
  }
  const auto events = shared_host->events();
  // Counted after the periodic check is destroyed, so no later event can change the number.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "update-available");
  EXPECT_EQ(events[0].second, R"({"current":"1.0.0","channel":"stable","version":"1.1.0","notes":null})");
}

TEST_F(UpdatesTest, ValidPackageIsInstalledBesideAndSwitchedTo) {
  offer("stable", "1.1.0", "Nouveautés");
  const auto installed = install(host_, settings_, current_, *journal_);
  ASSERT_TRUE(installed) << installed.error().debug();
  EXPECT_EQ(host_.restarts, 1);
  // The restart goes through "current", not the versioned folder, so the path stays the same from
  // one version to the next.
  EXPECT_EQ(host_.restarted_with, root_ / "current" / "bin" / "vardelle");
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "vardelle-1.1.0");
  EXPECT_EQ(tavo_base::read_file(root_ / "current" / "bin" / "vardelle").value_or(""), "#!/bin/sh\necho 1.1.0\n");
  EXPECT_EQ(fs::read_symlink(root_ / "current" / "lib" / "libtavo.so"), "libtavo.so.1");
  // The previous version stays beside the new one, and no temporary folder remains.
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "vardelle-1.0.0", "vardelle-1.1.0"}));
}

TEST_F(UpdatesTest, RefusalsChangeNothing) {
  // Run after every refusal: the link, the folder list and the restart count must all be as
  // SetUp() left them.
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "vardelle-1.0.0") << what;
    EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "vardelle-1.0.0"})) << what;
    EXPECT_EQ(host_.restarts, 0) << what;
  };
  EXPECT_EQ(install(host_, settings_, current_, *journal_).error(),
            AppError::validation("aucune mise à jour à installer"));
  unchanged("no offer");

  offer("stable", "1.1.0", std::nullopt, "broken");
  EXPECT_EQ(install(host_, settings_, current_, *journal_).error(),
            AppError::network("mises à jour : signature invalide"));
  unchanged("broken signature");

  offer("stable", "1.1.0", std::nullopt);
  Settings other_key = settings_;
  // The fake service signs with its own key, so this build's key cannot match. The error is
  // distinct from that of a broken signature.
  other_key.public_key = Settings::for_this_build().public_key;
  EXPECT_EQ(install(host_, other_key, current_, *journal_).error(),
            AppError::network("mises à jour : signature faite par une autre clé"));
  unchanged("another key");

  // A signed package that tries to leave its folder.
  for (const TarEntry& evil : {TarEntry{"../evil", "x"}, TarEntry{"/tmp/evil", "x"}, TarEntry{"a/../../evil", "x"},
                               TarEntry{"bin/sh", "", '2', "../../evil"}, TarEntry{"bin/sh", "", '2', "/bin/sh"},
                               TarEntry{"bin/ln", "", '1', "bin/vardelle"}}) {
    // The signature is valid, so the refusal has to come from the contents. The harmless "ok"
    // entry comes first, so unchanged() also catches a file left behind by a partial unpacking.
    offer("stable", "1.1.0", std::nullopt, "valid", gzip(tar({{"ok", "1"}, evil})));
    const auto refused = install(host_, settings_, current_, *journal_);
    ASSERT_FALSE(refused) << evil.name;
    EXPECT_TRUE(refused.error().text().starts_with("mises à jour : ")) << refused.error().text();
    unchanged(evil.name.c_str());
  }
  // This path is one level above the install root, out of reach of the listing in root_entries().
  EXPECT_FALSE(fs::exists(dir_.path() / "evil"));
}

TEST_F(UpdatesTest, BulkApplyOnAnySessionBlocksTheInstallBeforeAnyRequest) {
  offer("stable", "1.1.0", std::nullopt);
  // The apply runs on a session that another shop's opening has replaced.
  auto applying = current_.mark_apply();
  // The mark was taken before the replacement, so looking at the current session alone would miss
  // the apply.
  current_.replace(std::make_shared<catalog::Session>());
  service_.clear_request_log();
  // The refusal must come before any contact with the service, which the emptied request log then
  // proves.
  EXPECT_EQ(install(host_, settings_, current_, *journal_).error(),
            AppError::validation("une opération en masse est en cours : la mise à jour attendra sa fin"));
  EXPECT_TRUE(service_.request_log().empty());
  EXPECT_EQ(host_.restarts, 0);
}

TEST(UpdateVersions, SemanticOrder) {
  // Numeric parts compare as numbers: 10 is above 9, and beta.2 comes before beta.10. A
  // pre-release precedes its release, a numeric identifier ranks below a textual one, a longer
  // identifier list wins when the rest is equal, and build metadata is ignored. A missing part, a
  // leading zero or a "v" prefix gives no order at all.
  const std::tuple<const char*, const char*, std::optional<int>> cases[] = {
      {"1.10.0", "1.9.9", 1},
      {"1.0.0", "1.0.0", 0},
      {"1.0.0-beta.2", "1.0.0", -1},
      {"1.0.0-beta.2", "1.0.0-beta.10", -1},
      {"1.0.0-alpha", "1.0.0-1", 1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-rc.1", "1.0.0-rc.1.1", -1},
      {"1.0", "1.0.0", std::nullopt},
      {"01.0.0", "1.0.0", std::nullopt},
      {"v1.0.0", "1.0.0", std::nullopt},
  };
  for (const auto& [a, b, expected] : cases) EXPECT_EQ(compare_versions(a, b), expected) << a << " " << b;
}

TEST(UpdateCommands, SetChannelRunsOnTheMainThreadAndNeedsAString) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  auto backend = Backend::start(host);
  ASSERT_TRUE(backend);
  bool answered = false;
  (*backend)->dispatch(Invocation{"update_set_channel", R"({"channel":"beta"})"}, [&](Reply reply) {
    answered = true;
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "null");
  });
  // Checked straight after dispatch() with no wait, so the command must answer before dispatch()
  // returns; handing it to a worker would break this.
  EXPECT_TRUE(answered);
  const Reply missing = testing::call(**backend, "update_set_channel", "{}");
  EXPECT_FALSE(missing.ok);
  // The rejection is itself a JSON string, hence the escaped quotes around the message.
  EXPECT_EQ(
      missing.json,
      "\"invalid args `channel` for command `update_set_channel`: command update_set_channel missing required key "
      "channel\"");
}

}  // namespace
}  // namespace tavo_app_lib::updates
