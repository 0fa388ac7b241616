#pragma once
// The page's subscriptions to back-end events, and the window's own commands
// that manage them ("plugin:event|listen" and "plugin:event|unlisten").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app_lib/backend.hpp"

namespace tavo_app {

struct Subscription {
  std::uint64_t event_id = 0;
  std::uint64_t handler = 0;  // the page's callback id
};

class EventRegistry {
 public:
  std::uint64_t listen(const std::string& event, std::uint64_t handler);
  void unlisten(const std::string& event, std::uint64_t event_id);
  std::vector<Subscription> subscriptions(const std::string& event) const;
  // Every subscription ends when the page is replaced.
  void clear() { by_event_.clear(); }

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::vector<Subscription>, std::less<>> by_event_;
};

// Runs one of the window's own commands that the permission table admitted.
// nullopt when the window implements no such command.
std::optional<tavo_app_lib::Reply> run_shell_command(EventRegistry& events, std::string_view name,
                                                     std::string_view payload_json);

// The script that hands one event to one page callback. Every text goes in as
// a quoted JSON string, so nothing in a payload can become script.
std::string event_delivery_script(const std::string& event, const Subscription& to, std::string_view payload_json);

}  // namespace tavo_app
