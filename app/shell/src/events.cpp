/*
 * Keeps the page's event subscriptions and answers the two commands that change them. A command's
 * JSON arguments are checked first, then the registry is updated and a JSON reply returned.
 * Delivery works from the registry's lists, with one script built per subscription.
 */
#include "tavo_app/events.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "tavo_app/permissions.hpp"
#include "tavo_base/json_args.hpp"

namespace tavo_app {

namespace {

using tavo_app_lib::Reply;
namespace json = tavo_base::json;

// An empty name passes, since there is no character to refuse. The unsigned parameter matters:
// `isalnum` is undefined for negative char values.
bool valid_event_name(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'; });
}

// Invalid UTF-8 is replaced rather than making `dump` throw.
std::string json_text(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::string, std::string> event_argument(const json::Args& args) {
  auto event = args.required<std::string>("event");
  if (!event) return event;
  if (!valid_event_name(*event)) {
    return std::unexpected(json::invalid_args(
        "event", args.command(), "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  return event;
}

// Both arguments are read before the registry is touched, so a refused call leaves no subscription
// behind. The reply is the new id as a bare JSON number, which the page must give back as
// "eventId" to unsubscribe.
Reply listen(EventRegistry& events, std::string_view payload) {
  const json::Args args("listen", payload);
  auto event = event_argument(args);
  if (!event) return {false, json::protocol_error_json(event.error())};
  auto handler = args.required<std::uint64_t>("handler");
  if (!handler) return {false, json::protocol_error_json(handler.error())};
  return {true, std::to_string(events.listen(*event, *handler))};
}

Reply unlisten(EventRegistry& events, std::string_view payload) {
  const json::Args args("unlisten", payload);
  auto event = event_argument(args);
  if (!event) return {false, json::protocol_error_json(event.error())};
  auto event_id = args.required<std::uint64_t>("eventId");
  if (!event_id) return {false, json::protocol_error_json(event_id.error())};
  events.unlisten(*event, *event_id);
  return {true, "null"};
}

}  // namespace

std::uint64_t EventRegistry::listen(const std::string& event, std::uint64_t handler) {
  // Ids start at 1 and are shared by all events. `clear` does not reset the counter, so an id from
  // a replaced page cannot match a later subscription.
  const std::uint64_t id = next_id_++;
  by_event_[event].push_back({id, handler});
  return id;
}

void EventRegistry::unlisten(const std::string& event, std::uint64_t event_id) {
  const auto found = by_event_.find(event);
  if (found == by_event_.end()) return;
  // An unknown id removes nothing, and the command still answers null.
  std::erase_if(found->second, [&](const Subscription& s) { return s.event_id == event_id; });
  if (found->second.empty()) by_event_.erase(found);
}

// Returns a copy, so a caller can go through it while subscriptions change.
std::vector<Subscription> EventRegistry::subscriptions(const std::string& event) const {
  const auto found = by_event_.find(event);
  return found == by_event_.end() ? std::vector<Subscription>{} : found->second;
}

std::optional<Reply> run_shell_command(EventRegistry& events, std::string_view name, std::string_view payload_json) {
  if (name == "plugin:event|listen") return listen(events, payload_json);
  if (name == "plugin:event|unlisten") return unlisten(events, payload_json);
  return std::nullopt;
}

// The payload arrives as a string holding JSON, not as an object: handler 7, event "saved", id 1
// and payload {"a":2} give deliver(7,"saved",1,"{\"a\":2}"). The leading `&&` test skips delivery
// when the page has no bridge object.
std::string event_delivery_script(const std::string& event, const Subscription& to, std::string_view payload_json) {
  return "window.__TAVO_IPC__&&window.__TAVO_IPC__.deliver(" + std::to_string(to.handler) + "," + json_text(event) +
         "," + std::to_string(to.event_id) + "," + json_text(payload_json) + ");";
}

}  // namespace tavo_app
