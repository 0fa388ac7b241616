#include <gtest/gtest.h>

#include "tavo_app_lib/backend.hpp"
#include "test_host.hpp"

namespace tavo_app_lib {
namespace {

using testing::call;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_shared<testing::TestHost>(dir_.path());
    auto started = Backend::start(host_);
    ASSERT_TRUE(started) << started.error();
    backend_ = std::move(*started);
  }

  testing::TempDir dir_;
  std::shared_ptr<testing::TestHost> host_;
  std::unique_ptr<Backend> backend_;
};

TEST_F(DispatchTest, NamesMatchWholeAndCaseSensitive) {
  for (const char* name : {"Requirements", "requirements ", "requirement", "", "a_name_that_is_far_too_long_to_be_any_command"}) {
    const Reply reply = call(*backend_, name);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.json, "\"Command " + std::string(name) + " not found\"");
  }
}

TEST_F(DispatchTest, UnknownNameIsNotTakenByDispatch) {
  bool answered = false;
  EXPECT_FALSE(backend_->dispatch(Invocation{"Catalog_open"}, [&](Reply) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST_F(DispatchTest, MainThreadCommandAnswersBeforeDispatchReturns) {
  bool answered = false;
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
    auto started = Backend::start(host);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(std::filesystem::exists(host->data_dir() / "settings.db"));
  }
  testing::TempDir other;
  auto broken = std::make_shared<testing::TestHost>(other.path());
  std::filesystem::create_directories(broken->data_dir() / "settings.db");  // a folder where the file should be
  auto refused = Backend::start(broken);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Erreur de la boutique : journal : ")) << refused.error();
}

}  // namespace
}  // namespace tavo_app_lib
