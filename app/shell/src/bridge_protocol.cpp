#include "tavo_app/bridge_protocol.hpp"

#include <zlib.h>

#include <charconv>
#include <limits>

#include "tavo_base/json_args.hpp"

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

std::optional<std::string> deflate_raw(std::string_view text) {
  z_stream stream{};
  // Raw deflate (negative window bits), as the page's DecompressionStream("deflate-raw") reads it.
  constexpr int kWindowBits = -15;
  constexpr int kMemoryLevel = 8;
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  // zlib counts in 32-bit units: the text goes in by pieces it can count.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
  std::size_t in_at = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t piece = std::min(kPiece, text.size() - in_at);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): zlib's input is not const, and is only read.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + in_at));
    stream.avail_in = static_cast<uInt>(piece);
    const std::size_t room = std::min(kPiece, out.size() - stream.total_out);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(room);
    const bool last = in_at + piece == text.size();
    const std::size_t before = stream.total_in;
    status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    in_at += stream.total_in - before;
  }
  const bool done = status == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) return std::nullopt;
  out.shrink_to_fit();
  return out;
}

OutgoingReply outgoing_reply(tavo_app_lib::Reply reply) {
  std::string envelope = reply_envelope(std::move(reply));
  if (envelope.size() < kHeldReplyBytes) return {std::move(envelope), false};
  auto deflated = deflate_raw(envelope);
  if (!deflated) return {reply_envelope({false, tavo_base::json::protocol_error_json(kLostReplyText)}), false};
  return {std::move(*deflated), true};
}

std::string HeldReplies::hold(std::string deflated) {
  const std::uint64_t id = ++next_;
  held_.emplace(id, std::move(deflated));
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
