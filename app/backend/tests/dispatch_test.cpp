/*
 * Checks how the backend takes a command name with a JSON payload and answers with a success flag
 * and a JSON text. Names must match exactly, arguments are decoded before the command's own rules
 * run, and commands that need a shop are refused while none is open. Replies are mostly compared
 * as whole texts, so key order and wording count as part of the contract. Other tests cover
 * starting the backend on a data folder, the life of a saved profile and the file name given to an
 * export.
 */
#include <gtest/gtest.h>

#include "backend_test.hpp"
#include "tavo_app_lib/backend.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;

class DispatchTest : public testing::BackendTest {};

TEST_F(DispatchTest, NamesMatchWholeAndCaseSensitive) {
  // Wrong case, a trailing space, a missing last letter, an empty name and an overlong one: none
  // may be matched to a near neighbour. The error is a bare JSON string, not an object with a
  // kind.
  for (const char* name :
       {"Requirements", "requirements ", "requirement", "", "a_name_that_is_far_too_long_to_be_any_command"}) {
    const Reply reply = call(*backend_, name);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.json, "\"Command " + std::string(name) + " not found\"");
  }
}

TEST_F(DispatchTest, UnknownNameIsNotTakenByDispatch) {
  bool answered = false;
  // A false return goes with a handler that is not called, so the caller still has the request to
  // answer itself.
  EXPECT_FALSE(backend_->dispatch(Invocation{"Catalog_open"}, [&](Reply) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST_F(DispatchTest, MainThreadCommandAnswersBeforeDispatchReturns) {
  bool answered = false;
  // The handler sets a local flag, and finding it set right after the call shows that the answer
  // was given inside dispatch. The payload has a key the command does not know, which is no error.
  EXPECT_TRUE(backend_->dispatch(Invocation{"requirements", R"({"ignored":1})"}, [&](Reply reply) {
    answered = true;
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.json.starts_with(R"({"scopes":["product_read",)"));
  }));
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace tavo_app_lib

namespace tavo_app_lib {
namespace {

TEST(BackendStart, CreatesTheJournalAndStopsOnAnUnopenableOne) {
  testing::TempDir dir;
  auto host = std::make_shared<testing::TestHost>(dir.path());
  {
    // The inner block ends the life of the first backend before the second part of the test
    // begins.
    auto started = Backend::start(host);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(std::filesystem::exists(host->data_dir() / "settings.db"));
  }
  testing::TempDir other;
  auto broken = std::make_shared<testing::TestHost>(other.path());
  std::filesystem::create_directories(broken->data_dir() / "settings.db");  // a folder where the file should be
  auto refused = Backend::start(broken);
  ASSERT_FALSE(refused);
  // Just the start of the message is compared, as the rest depends on why the file could not be
  // opened.
  EXPECT_TRUE(refused.error().starts_with("Erreur de la boutique : journal : ")) << refused.error();
}

}  // namespace
}  // namespace tavo_app_lib

namespace tavo_app_lib {
namespace {

class ProfileCommandsTest : public DispatchTest {};

TEST_F(ProfileCommandsTest, RequirementsAnswerTheConstantText) {
  const Reply reply = call(*backend_, "requirements");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, R"({"scopes":["product_read","product_write","category_read","category_write","customer_read",)"
                        R"("customer_write","tavo_read","tavo_write"],"webservice":[["products",["get","put","post"]],)"
                        R"(["combinations",["get","put","post"]],["categories",["get","put","post"]],)"
                        R"(["stock_availables",["get","put"]],["specific_prices",["get","post","delete"]],)"
                        R"(["customers",["get","put"]],["orders",["get","put"]],["tavo_meta",["get"]],)"
                        R"(["tavo_products",["get"]],["tavo_changes",["get"]],["tavo_bulk",["post"]],)"
                        R"(["tavo_categories",["get"]]]})");
}

TEST_F(ProfileCommandsTest, SaveListDeleteRoundTrip) {
  EXPECT_EQ(call(*backend_, "list_profiles").json, "[]");
  // The profile id is "p" and the clock in milliseconds: 1734000000 seconds gives p1734000000000.
  host_->manual_clock().set_unix_seconds(1734000000);
  const Reply saved = call(*backend_, "save_profile",
                           R"({"input":{"kind":"webservice","name":" Ma boutique ","url":"  https://s.example//  ",)"
                           R"("secret":" k ","station":"","devInsecureTls":false}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  // The name and address are trimmed and both final slashes dropped. The secret does not appear in
  // the reply, and the fields missing from the input, clientId and httpUser, come back as empty
  // texts.
  EXPECT_EQ(saved.json, R"({"id":"p1734000000000","kind":"webservice","name":"Ma boutique","url":"https://s.example",)"
                        R"("clientId":"","station":"","devInsecureTls":false,"httpUser":""})");
  EXPECT_EQ(call(*backend_, "list_profiles").json, "[" + saved.json + "]");
  const Reply deleted = call(*backend_, "delete_profile", R"({"id":"p1734000000000"})");
  EXPECT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.json, "null");
  EXPECT_EQ(call(*backend_, "list_profiles").json, "[]");
}

TEST_F(ProfileCommandsTest, RefusalsComeAsTheirKinds) {
  struct Case {
    const char* name;
    const char* payload;
    const char* error;
  };
  // Arguments that can't be decoded give a plain string, and broken rules give an object with a
  // kind. The second case has a bad address as well as a missing field, and the missing field is
  // reported: decoding comes first. The raw strings use the delimiter j because some texts contain
  // a closing parenthesis followed by a quote.
  const Case cases[] = {
      {"save_profile", "{}",
       R"j("invalid args `input` for command `save_profile`: command save_profile missing required key input")j"},
      {"save_profile", R"j({"input":{"kind":"webservice","name":"","url":"ftp://x","station":""}})j",
       R"j("invalid args `input` for command `save_profile`: missing field `devInsecureTls`")j"},
      {"save_profile",
       R"j({"input":{"kind":"webservice","name":"","url":"ftp://x","station":"","devInsecureTls":false}})j",
       R"j({"kind":"Validation","detail":"URL de la boutique requise (https://…)"})j"},
      {"save_profile",
       R"j({"input":{"id":"../x","kind":"webservice","name":"n","url":"https://x","station":"","devInsecureTls":false}})j",
       R"j({"kind":"Validation","detail":"identifiant de profil invalide"})j"},
      {"save_profile",
       R"j({"input":{"kind":"shop","name":"n","url":"https://x","station":"","devInsecureTls":false}})j",
       R"j("invalid args `input` for command `save_profile`: unknown variant `shop`, expected `admin_api` or `webservice`")j"},
      {"delete_profile", R"j({"id":3})j",
       R"j("invalid args `id` for command `delete_profile`: invalid type: integer `3`, expected a string")j"},
  };
  for (const auto& c : cases) {
    const Reply reply = call(*backend_, c.name, c.payload);
    EXPECT_FALSE(reply.ok) << c.payload;
    EXPECT_EQ(reply.json, c.error) << c.payload;
  }
}

}  // namespace
}  // namespace tavo_app_lib

namespace tavo_app_lib {
namespace {

TEST_F(DispatchTest, SessionCommandsNeedAnOpenShop) {
  // Neither command gets any arguments here; the missing session alone decides the refusal.
  for (const char* name : {"journal_list", "bulk_cancel"}) {
    const Reply reply = call(*backend_, name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"({"kind":"Validation","detail":"aucune boutique ouverte"})") << name;
  }
}

TEST_F(DispatchTest, SignedActionIdsAreAcceptedAtDecoding) {
  // A negative action id decodes; the body then finds no open shop.
  EXPECT_EQ(call(*backend_, "undo_preview", R"({"actionId":-1})").json,
            R"({"kind":"Validation","detail":"aucune boutique ouverte"})");
  // A fraction fails while the arguments are decoded, so the message is about the type and not
  // about the closed shop.
  EXPECT_EQ(
      call(*backend_, "undo_preview", R"({"actionId":1.5})").json,
      R"("invalid args `actionId` for command `undo_preview`: invalid type: floating point `1.5`, expected i64")");
}

TEST_F(DispatchTest, SaveExportNeedsACsvName) {
  // The extension is compared with its case, so ".CSV" is refused.
  const Reply refused = call(*backend_, "save_export", R"({"name":"liste.CSV","content":"a;b"})");
  EXPECT_EQ(refused.json, R"({"kind":"Validation","detail":"nom de fichier .csv attendu"})");
  // The spaces and the slash are removed from the name, not replaced: the file lands directly in
  // the export folder, and the reply is its full path.
  const Reply saved = call(*backend_, "save_export", R"({"name":"Clients 2024/ erreurs.csv","content":"a;b"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, "\"" + (dir_.path() / "Downloads" / "Vardelle" / "Clients2024erreurs.csv").string() + "\"");
}

}  // namespace
}  // namespace tavo_app_lib
