#pragma once
// A back end with the demo shop open and its catalog synchronised, and
// short forms of calling commands through the dispatcher.

#include <string>

#include "backend_test.hpp"

namespace tavo_app_lib::testing {

class DemoShopTest : public ShopBackendTest {
 protected:
  void SetUp() override { open_demo(); }
  // The back end goes first: the shop then has no open connection to wait on.
  void TearDown() override { backend_.reset(); }

  void open_demo(tavo_fakeshop::Options options = {.seed = "demo"}) {
    start(std::move(options));
    open_shop();
    const Reply synced = invoke("catalog_sync", {{"full", true}});
    ASSERT_TRUE(synced.ok) << synced.json;
    shop_->clear_request_log();
  }

  Reply invoke(const std::string& name, const nlohmann::json& args) { return call(*backend_, name, args.dump()); }
  nlohmann::json ok(const std::string& name, const nlohmann::json& args) {
    const Reply reply = invoke(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
  }
  // The French text of a refusal, or the whole answer when it succeeded.
  std::string refusal(const std::string& name, const nlohmann::json& args) {
    const Reply reply = invoke(name, args);
    if (reply.ok) return "ok: " + reply.json;
    const auto error = nlohmann::json::parse(reply.json);
    return error.contains("detail") ? error.at("detail").get<std::string>() : reply.json;
  }
  // Requests the shop received whose path or query holds `part`.
  std::size_t requests_to(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& request : shop_->request_log()) {
      if (request.path.find(part) != std::string::npos || request.query.find(part) != std::string::npos) ++count;
    }
    return count;
  }
  void without_capability(const std::string& name) {
    shop_->configure([&](tavo_fakeshop::ShopConfig& config) { std::erase(config.capabilities, name); });
  }
  // Applies a preview's plan; the report must be clean.
  nlohmann::json apply(const nlohmann::json& preview) {
    const nlohmann::json applied = ok("bulk_apply", {{"planId", preview.at("planId")}});
    EXPECT_EQ(applied.at("report").at("problems"), nlohmann::json::array()) << applied.dump();
    return applied;
  }
  nlohmann::json undo(const nlohmann::json& applied) {
    return apply(ok("undo_preview", {{"actionId", applied.at("actionId")}}));
  }
};

}  // namespace tavo_app_lib::testing
