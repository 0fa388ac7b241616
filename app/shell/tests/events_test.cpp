/*
 * Checks the event commands of the shell and the script that delivers an event to the page.
 * run_shell_command reads a JSON payload and changes the EventRegistry it is given, whose
 * subscriptions can then be listed by event name. The reply to listen is the new event id as JSON,
 * and unlisten needs that id back.
 */
#include "tavo_app/events.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavo_app {
namespace {

TEST(ShellEvents, ListenAndUnlistenManageSubscriptions) {
  EventRegistry events;
  const auto first = run_shell_command(events, "plugin:event|listen", R"({"event":"bulk-progress","handler":7})");
  const auto second = run_shell_command(events, "plugin:event|listen", R"({"event":"bulk-progress","handler":9})");
  // Whether there is a reply at all is checked first, because ok can only be read from one that
  // exists.
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->ok && second->ok);
  EXPECT_NE(first->json, second->json);

  auto subscribed = events.subscriptions("bulk-progress");
  ASSERT_EQ(subscribed.size(), 2u);
  // Subscriptions are expected in the order they were made, so handler 7 stands before 9.
  EXPECT_EQ(subscribed[0].handler, 7u);
  EXPECT_EQ(std::to_string(subscribed[0].event_id), first->json);
  EXPECT_TRUE(events.subscriptions("sync-progress").empty());

  // The id goes into the payload without quotes, since the reply is already a JSON number.
  const auto removed =
      run_shell_command(events, "plugin:event|unlisten", R"({"event":"bulk-progress","eventId":)" + first->json + "}");
  ASSERT_TRUE(removed && removed->ok);
  EXPECT_EQ(removed->json, "null");
  subscribed = events.subscriptions("bulk-progress");
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].handler, 9u);
  // An unknown subscription is nothing to remove.
  EXPECT_TRUE(run_shell_command(events, "plugin:event|unlisten", R"({"event":"bulk-progress","eventId":999})")->ok);
}

TEST(ShellEvents, ArgumentErrorsAreTextsAndOtherCommandsAreNotImplemented) {
  EventRegistry events;
  struct Case {
    const char* payload;
    const char* fragment;
  };
  const Case cases[] = {
      {R"({"handler":1})", "missing required key event"},
      {R"({"event":"a b","handler":1})",
       "invalid args `event` for command `listen`: Event name must include only alphanumeric characters"},
      {R"({"event":"x","handler":"1"})", "invalid args `handler` for command `listen`"},
      {R"({"event":"x"})", "missing required key handler"},
  };
  for (const Case& c : cases) {
    const auto reply = run_shell_command(events, "plugin:event|listen", c.payload);
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    // The error is a JSON string, so it is parsed before the search and its escapes cannot hide
    // the fragment.
    const auto error = nlohmann::json::parse(reply->json);
    ASSERT_TRUE(error.is_string()) << reply->json;
    EXPECT_NE(error.get<std::string>().find(c.fragment), std::string::npos) << error;
  }
  // An unknown command gives no reply at all, unlike the bad arguments above, which give one with
  // ok false.
  EXPECT_FALSE(run_shell_command(events, "plugin:window|inner_size", "{}").has_value());
  EXPECT_FALSE(run_shell_command(events, "plugin:event|emit", R"({"event":"x"})").has_value());
}

TEST(ShellEvents, DeliveryScriptQuotesEverything) {
  // The payload is JSON text already; dump() quotes it once more, so deliver receives it as a
  // single string.
  const std::string payload = R"({"label":"</script><b>\"x\"</b>","n":1})";
  const std::string script = event_delivery_script("sync-progress", Subscription{3, 12}, payload);
  EXPECT_EQ(script, "window.__TAVO_IPC__&&window.__TAVO_IPC__.deliver(12,\"sync-progress\",3," +
                        nlohmann::json(payload).dump() + ");");
}

}  // namespace
}  // namespace tavo_app
