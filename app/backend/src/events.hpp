#pragma once
// The events the back end sends the page, each declared once with the type of
// its payload: emitting one writes that type, and the page's types list it.

#include <string_view>
#include <vector>

#include "tavo_app_lib/host.hpp"
#include "tavo_base/json.hpp"

namespace tavo_app_lib::events {

template <class Payload>
struct Event {
  std::string_view name;
};

template <class Payload>
void emit(Host& host, Event<Payload> event, const Payload& payload) {
  host.emit(event.name, tavo_base::json::write(payload));
}

// Every event with its payload's kind, for the page's types.
struct Declared {
  std::string_view name;
  const tavo_base::json::Kind* payload;
};
std::vector<Declared> all();

}  // namespace tavo_app_lib::events
