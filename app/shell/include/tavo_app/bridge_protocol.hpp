#pragma once
// The messages between the page's IPC script and the window.
//
// The page posts one text: the command name, a line break, and the JSON text
// of the argument object. The window answers with one JSON text, {"ok": true,
// "value": V} or {"ok": false, "error": E}, where E is the command's
// rejection (a JSON string or an {"kind","detail"} object); the page's
// promise rejects with it as is.

#include <expected>
#include <string>
#include <string_view>

#include "tavo_app_lib/backend.hpp"

namespace tavo_app {

// The call a message asks for; an error text when the message is not one.
std::expected<tavo_app_lib::Invocation, std::string> parse_call(std::string_view message);

std::string reply_envelope(const tavo_app_lib::Reply& reply);

}  // namespace tavo_app
