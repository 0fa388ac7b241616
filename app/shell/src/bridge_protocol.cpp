#include "tavo_app/bridge_protocol.hpp"

namespace tavo_app {

std::expected<tavo_app_lib::Invocation, std::string> parse_call(std::string_view message) {
  const auto newline = message.find('\n');
  if (newline == std::string_view::npos || newline == 0) return std::unexpected("message illisible");
  tavo_app_lib::Invocation call;
  call.name = std::string(message.substr(0, newline));
  // The argument text goes on byte for byte: the command reads its own keys
  // with the protocol's rules (a repeated key keeps its last value there).
  const std::string_view payload = message.substr(newline + 1);
  call.payload_json = payload.empty() ? std::string("{}") : std::string(payload);
  return call;
}

std::string reply_envelope(const tavo_app_lib::Reply& reply) {
  const std::string& value = reply.json.empty() ? std::string("null") : reply.json;
  return reply.ok ? R"({"ok":true,"value":)" + value + "}" : R"({"ok":false,"error":)" + value + "}";
}

}  // namespace tavo_app
