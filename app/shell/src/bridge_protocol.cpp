#include "tavo_app/bridge_protocol.hpp"

#include <charconv>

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

std::string reply_envelope(tavo_app_lib::Reply reply) {
  // The answer is wrapped in its own buffer: a list of many megabytes is
  // neither copied nor held twice.
  std::string text = std::move(reply.json);
  if (text.empty()) text = "null";
  const std::string_view head = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  text.reserve(head.size() + text.size() + 1);
  text.insert(0, head);
  text.push_back('}');
  return text;
}

std::string HeldReplies::hold(std::string envelope) {
  const std::uint64_t id = ++next_;
  held_.emplace(id, std::move(envelope));
  return R"({"later":")" + std::string(kHeldReplyPrefix) + std::to_string(id) + R"("})";
}

std::optional<std::string> HeldReplies::take(std::string_view path) {
  if (!path.starts_with(kHeldReplyPrefix)) return std::nullopt;
  const std::string_view digits = path.substr(kHeldReplyPrefix.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const auto found = held_.find(id);
  if (found == held_.end()) return std::nullopt;
  std::string envelope = std::move(found->second);
  held_.erase(found);
  return envelope;
}

}  // namespace tavo_app
