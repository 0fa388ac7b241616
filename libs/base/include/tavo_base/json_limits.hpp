#pragma once
// How deep the protocol's JSON may nest.

#include <string_view>

namespace tavo_base::json {

// The start of the reader's error for arrays and objects nested 128 or more
// levels deep: text that no command reads, and that no recursive writer may
// be handed.
inline constexpr std::string_view kDepthError = "recursion limit exceeded";

}  // namespace tavo_base::json
