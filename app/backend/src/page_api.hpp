#pragma once
// The page's API, generated from the command table and the declared events:
// the TypeScript types of every command's arguments and answer and of every
// event's payload, and one client method per command.

#include <expected>
#include <string>

namespace tavo_app_lib {

// The text of the page's "api/generated.ts". Fails, naming them, when two
// different kinds would give the page one type name.
std::expected<std::string, std::string> page_api_typescript();

}  // namespace tavo_app_lib
