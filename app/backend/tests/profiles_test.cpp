/*
 * Checks what a shop profile must satisfy before it is kept, and what the profile store then
 * leaves on disk and in the secret store. The input and id rules are tested on plain values. The
 * store tests share a fixture with a temporary folder and an in-memory secret store: they save,
 * list and remove profiles, then look at both places, because profiles.json holds the visible
 * fields while secrets sit under accounts derived from the profile id. A clock value passed to
 * save() gives new profiles their id, so the expected ids are fixed numbers.
 */
#include "profiles/profiles.hpp"

#include <gtest/gtest.h>

#include "tavo_app_lib/secrets.hpp"
#include "tavo_base/file.hpp"
#include "test_host.hpp"

namespace tavo_app_lib::profiles {
namespace {

// A complete input that passes validation and has no id, so saving it creates a profile. The tests
// below spoil or change one part at a time.
ProfileInput webservice_input() {
  ProfileInput input;
  input.kind = ConnectionKind::Webservice;
  input.name = "Boutique";
  input.url = "https://s.example";
  input.secret = "KEY";
  input.station = "Caisse 1";
  return input;
}

// A row can break several rules at once, and the expected error shows which check answers first:
// the first row has neither a host nor a name, and the URL error wins.
TEST(ProfileInput, ChecksComeInOrder) {
  struct Case {
    const char* url;
    bool dev;
    ConnectionKind kind;
    const char* client_id;
    const char* name;
    const char* error;  // nullptr: valid
  };
  const Case cases[] = {
      {"https://", false, ConnectionKind::Webservice, "", "", "URL de la boutique requise (https://…)"},
      {"  ", false, ConnectionKind::Webservice, "", "x", "URL de la boutique requise (https://…)"},
      {"HTTPS://s.example", false, ConnectionKind::Webservice, "", "x", "URL de la boutique requise (https://…)"},
      {"ftp://s.example", false, ConnectionKind::Webservice, "", "x", "URL de la boutique requise (https://…)"},
      {"http://s.example", false, ConnectionKind::Webservice, "", "x",
       "URL en https:// requise (http:// seulement pour une boutique de développement, case à cocher)"},
      {"http://s.example", true, ConnectionKind::Webservice, "", "x", nullptr},
      {" https://s.example ", false, ConnectionKind::AdminApi, "  ", "x", "Client ID requis"},
      {"https://s.example", false, ConnectionKind::Webservice, "", " \u00a0", "nom du profil requis"},
      {"https://s.example", false, ConnectionKind::AdminApi, "cid", "x", nullptr},
  };
  for (const auto& c : cases) {
    ProfileInput input;
    input.url = c.url;
    input.dev_insecure_tls = c.dev;
    input.kind = c.kind;
    input.client_id = c.client_id;
    input.name = c.name;
    const auto checked = input.validate();
    if (c.error == nullptr) {
      EXPECT_TRUE(checked) << c.url;
    } else {
      // ASSERT stops the test here, since the next line reads an error that a successful result
      // does not hold.
      ASSERT_FALSE(checked) << c.url;
      EXPECT_EQ(checked.error(), tavo_core::AppError::validation(c.error)) << c.url;
    }
  }
}

TEST(ProfileInput, NameAndStationAreBounded) {
  std::string hundred;
  // The limit counts characters and not bytes: é takes two bytes in UTF-8, so this text is 200
  // bytes long and must still pass.
  for (int i = 0; i < 100; ++i) hundred += "é";
  ProfileInput input = webservice_input();
  input.name = hundred;
  input.station = hundred;
  EXPECT_TRUE(input.validate());
  input.name = hundred + "x";
  EXPECT_EQ(input.validate().error(), tavo_core::AppError::validation("nom du profil : 100 caractères au plus"));
  // The name goes back to a valid length, otherwise its error would hide the one for the station.
  input.name = hundred;
  input.station = std::string(1'000'000, 'P');
  EXPECT_EQ(input.validate().error(), tavo_core::AppError::validation("poste : 100 caractères au plus"));
}

// An id takes ASCII letters, digits, underscore and hyphen, from 1 to 64 characters. Dots and
// slashes are refused, and so is an accented letter.
TEST(ProfileId, OnlySafeCharacters) {
  EXPECT_TRUE(valid_profile_id("p1734000000000"));
  EXPECT_TRUE(valid_profile_id("Shop_2-a"));
  EXPECT_TRUE(valid_profile_id(std::string(64, 'a')));
  for (const char* bad : {"", "a/b", "..", "a b", "é", "a.b"}) EXPECT_FALSE(valid_profile_id(bad)) << bad;
  EXPECT_FALSE(valid_profile_id(std::string(65, 'a')));
}

class StoreTest : public ::testing::Test {
 protected:
  // Declared before store_, whose initialiser reads the folder's path: members are built in the
  // order of declaration.
  testing::TempDir dir_;
  Store store_{dir_.path() / "profiles.json"};
  MemorySecretStore secrets_;
};

// No file yet is a success with no profiles, not an error, so a first start needs no special case.
TEST_F(StoreTest, MissingFileIsAnEmptyList) {
  const auto list = store_.list();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

// The URL loses its outer spaces and its trailing slashes and the name is trimmed, but the secret
// keeps its spaces, since they may be part of it. The id is "p" followed by the clock value given
// to save().
TEST_F(StoreTest, SaveWritesThePrettyFileAndTheSecretAsTyped) {
  auto input = webservice_input();
  input.url = "  https://s.example//  ";
  input.secret = " k ";
  input.name = " Boutique ";
  const auto saved = store_.save(input, secrets_, 1734000000123);
  ASSERT_TRUE(saved) << saved.error().debug();
  EXPECT_EQ(saved->id, "p1734000000123");
  EXPECT_EQ(saved->url, "https://s.example");
  EXPECT_EQ(saved->name, "Boutique");
  EXPECT_EQ(secrets_.read("p1734000000123")->value_or(""), " k ");
  // The whole text is compared, which fixes the key order, the two-space indent and the absence of
  // a final newline. It also shows that the secret does not reach the file.
  EXPECT_EQ(*tavo_base::read_file(store_.path()),
            "[\n"
            "  {\n"
            "    \"id\": \"p1734000000123\",\n"
            "    \"kind\": \"webservice\",\n"
            "    \"name\": \"Boutique\",\n"
            "    \"url\": \"https://s.example\",\n"
            "    \"clientId\": \"\",\n"
            "    \"station\": \"Caisse 1\",\n"
            "    \"devInsecureTls\": false,\n"
            "    \"httpUser\": \"\"\n"
            "  }\n"
            "]");
}

TEST_F(StoreTest, ResavingKeepsPlaceAndSecret) {
  const auto first = store_.save(webservice_input(), secrets_, 1);
  const auto second = store_.save(webservice_input(), secrets_, 2);
  ASSERT_TRUE(first && second);
  auto again = webservice_input();
  // With an id, save() updates that entry where it stands. The clock value 3 then creates no "p3",
  // and the list keeps two entries in their first order.
  again.id = first->id;
  // An absent secret means it was not typed again, so the stored one stays.
  again.secret = std::nullopt;
  again.name = "Renommée";
  ASSERT_TRUE(store_.save(again, secrets_, 3));
  const auto list = store_.list();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "Renommée");
  EXPECT_EQ((*list)[1].id, "p2");
  EXPECT_EQ(read_secret(secrets_, "p1").value_or(""), "KEY");
}

// For a new profile an empty secret and an absent one are both refused, and the wording follows
// the kind of connection. The refusal comes before any write, so profiles.json does not even exist
// afterwards.
TEST_F(StoreTest, NewProfileNeedsASecret) {
  auto input = webservice_input();
  input.secret = "";
  EXPECT_EQ(store_.save(input, secrets_, 1).error(), tavo_core::AppError::validation("clé Webservice requise"));
  input.kind = ConnectionKind::AdminApi;
  input.secret = std::nullopt;
  EXPECT_EQ(store_.save(input, secrets_, 1).error(), tavo_core::AppError::validation("client secret requis"));
  EXPECT_FALSE(std::filesystem::exists(store_.path()));
}

TEST_F(StoreTest, HttpPasswordFollowsTheUser) {
  auto input = webservice_input();
  input.http_user = "admin";
  input.http_password = "pw";
  const auto saved = store_.save(input, secrets_, 7);
  ASSERT_TRUE(saved);
  // The password lives in the secret store under the profile id plus ":http", here "p7:http", and
  // read_http_auth joins it to the user name held in the profile.
  EXPECT_EQ(read_http_auth(secrets_, *saved), (std::pair<std::string, std::string>{"admin", "pw"}));

  // Setting the id turns the next saves into updates of p7, whatever clock value they get.
  input.id = saved->id;
  input.http_password = "";  // keeps the stored one
  ASSERT_TRUE(store_.save(input, secrets_, 8));
  EXPECT_EQ(secrets_.read("p7:http")->value_or(""), "pw");

  input.http_user = "  ";  // clearing the user deletes the password
  const auto cleared = store_.save(input, secrets_, 9);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(secrets_.read("p7:http")->has_value());
  EXPECT_FALSE(read_http_auth(secrets_, *cleared).has_value());
}

// Removal takes out the entry and both of its accounts, the main secret and the HTTP password.
TEST_F(StoreTest, DeleteRemovesProfileAndSecrets) {
  auto input = webservice_input();
  input.http_user = "u";
  input.http_password = "pw";
  ASSERT_TRUE(store_.save(input, secrets_, 5));
  ASSERT_TRUE(store_.remove("p5", secrets_));
  EXPECT_TRUE(store_.list()->empty());
  EXPECT_FALSE(secrets_.read("p5")->has_value());
  EXPECT_FALSE(secrets_.read("p5:http")->has_value());
  // Removing an unknown id succeeds and leaves an empty array in the file.
  EXPECT_TRUE(store_.remove("nobody", secrets_));
  EXPECT_EQ(*tavo_base::read_file(store_.path()), "[]");
  // The store's own read() reports a missing secret as an empty value, while read_secret turns it
  // into an authentication error that tells the user to type it again.
  EXPECT_EQ(read_secret(secrets_, "p5").error(),
            tavo_core::AppError::auth("secret introuvable dans le trousseau, ressaisissez-le"));
}

TEST_F(StoreTest, UnreadableFileNamesTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1. In the first text, column 59 is the closing brace, where the missing
  // field becomes certain. In the second, column 15 is the closing quote of the repeated "id" key.
  const Case cases[] = {
      {R"([{"id":"a","name":"n","url":"u","clientId":"","station":""}])",
       "profiles.json illisible : missing field `devInsecureTls` at line 1 column 59"},
      {R"([{"id":"a","id":"b"}])", "profiles.json illisible : duplicate field `id` at line 1 column 15"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tavo_base::write_file_atomic(store_.path(), c.text));
    const auto list = store_.list();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), tavo_core::AppError::server(c.error));
  }
}

TEST_F(StoreTest, DefaultsForOlderEntries) {
  // This entry has neither "kind" nor "httpUser". Both have defaults, AdminApi and an empty user,
  // whereas a missing devInsecureTls makes the file unreadable, as the test above shows.
  ASSERT_TRUE(tavo_base::write_file_atomic(
      store_.path(), R"([{"id":"a","name":"n","url":"u","clientId":"c","station":"","devInsecureTls":true}])"));
  const auto list = store_.list();
  ASSERT_TRUE(list) << list.error().debug();
  EXPECT_EQ((*list)[0].kind, ConnectionKind::AdminApi);
  EXPECT_EQ((*list)[0].http_user, "");
}

}  // namespace
}  // namespace tavo_app_lib::profiles
