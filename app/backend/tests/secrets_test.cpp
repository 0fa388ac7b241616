// The keyring tests talk to the Secret Service of the test bus (the test
// script starts an unlocked gnome-keyring); the same cases run against the
// memory store.

#include <gtest/gtest.h>

#include <cstdlib>

#include "profiles/profiles.hpp"
#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_app_lib::profiles {
namespace {

enum class Kind { Memory, Keyring };

// Each case below runs once for each store, so both have to keep the same contract.
class SecretStoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Memory) {
      store_ = std::make_unique<MemorySecretStore>();
      return;
    }
    // Without a session bus the keyring cases are skipped, not failed. A skip in SetUp also keeps
    // the test body from running with a null store_.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
    store_ = make_keyring_store();
  }
  static std::string account(const char* suffix) {
    // A real keyring outlives the test, so each account carries the name of its test, for example
    // "test-AccountsAreKeptApart/Keyring:http". Tests then do not meet each other's entries.
    return std::string("test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
  }
  std::unique_ptr<SecretStore> store_;
};

TEST_P(SecretStoreTest, SecretsRoundTripExactlyAsTyped) {
  // The explicit length 8 keeps the text after the NUL byte; without it the string would stop at
  // "nul". An empty secret must read back as present and empty, not as missing.
  const std::string secrets[] = {" k ", "clé\twith\ttabs", std::string("nul\0byte", 8), ""};
  for (const auto& secret : secrets) {
    // The same account is written on each turn, so this also checks that a write replaces the
    // earlier value.
    ASSERT_TRUE(store_->write(account(""), secret)) << "store";
    const auto read = store_->read(account(""));
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(*read, std::optional<std::string>(secret));
  }
  ASSERT_TRUE(store_->remove(account("")));
}

TEST_P(SecretStoreTest, MissingAndRemovedSecretsReadAsNothing) {
  // The result has two levels: the outer one says whether the store could be read, the inner one
  // whether the account exists.
  const auto missing = store_->read(account(":http"));
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(store_->write(account(":http"), "pw"));
  // remove() reports whether there was something to remove. Each fallback is the opposite of the
  // expected answer, so a store error cannot pass for success.
  EXPECT_EQ(store_->remove(account(":http")).value_or(false), true);
  EXPECT_EQ(store_->remove(account(":http")).value_or(true), false);
  EXPECT_FALSE(store_->read(account(":http"))->has_value());
}

TEST_P(SecretStoreTest, AccountsAreKeptApart) {
  ASSERT_TRUE(store_->write(account(""), "key"));
  ASSERT_TRUE(store_->write(account(":http"), "password"));
  EXPECT_EQ(store_->read(account(""))->value_or(""), "key");
  EXPECT_EQ(store_->read(account(":http"))->value_or(""), "password");
  EXPECT_TRUE(store_->remove(account("")));
  EXPECT_TRUE(store_->remove(account(":http")));
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreTest, ::testing::Values(Kind::Memory, Kind::Keyring),
                         [](const auto& info) { return info.param == Kind::Memory ? "Memory" : "Keyring"; });

TEST(KeyringStore, WithoutSecretServiceSavingFailsAndWritesNothing) {
  // A bus address that leads nowhere: no secret is ever kept elsewhere.
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied before setenv, which may invalidate the pointer returned by getenv.
  const std::string previous = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  auto keyring = make_keyring_store();
  const auto written = keyring->write("test-no-service", "secret");

  tavo_base::testing::TempDir dir;
  const Store store(dir.path() / "profiles.json");
  ProfileInput input;
  input.kind = ConnectionKind::Webservice;
  input.name = "Boutique";
  input.url = "https://s.example";
  input.secret = "KEY";
  const auto profile = store.save(input, *keyring, 1);
  // The address is put back before any assertion, since a failing ASSERT leaves the function at
  // once and later tests would inherit the dead address.
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().kind(), tavo_core::AppError::Kind::Server);
  EXPECT_TRUE(profile.error().text().starts_with("trousseau : trousseau du bureau injoignable ("))
      << profile.error().text();
  // The way out, in French.
  EXPECT_TRUE(profile.error().text().ends_with(
      " ; ouvrez une session de bureau, ou déverrouillez le trousseau « Connexion » dans le gestionnaire de "
      "trousseaux (Mots de passe et clés)"))
      << profile.error().text();
  // save() leaves no profiles.json behind when the secret cannot be stored, so no profile is
  // listed without its key.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace tavo_app_lib::profiles
