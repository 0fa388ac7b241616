#include "tavo_app/bridge_protocol.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <thread>
#include <vector>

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

namespace {

// A large text is deflated in pieces, each on a thread of its own: every
// piece starts a deflate stream of its own and ends on a byte boundary (a
// sync flush; the last one with the final block), so that the pieces put
// together are one raw deflate stream. A piece forgets what the one before
// it held, which costs a little in size and nothing in reading.
constexpr std::size_t kDeflatePiece = std::size_t{4} << 20;
constexpr std::size_t kDeflateThreads = 4;

std::optional<std::string> deflate_piece(std::string_view text, bool last) {
  z_stream stream{};
  // Raw deflate (negative window bits), as the page's DecompressionStream("deflate-raw") reads it.
  constexpr int kWindowBits = -15;
  constexpr int kMemoryLevel = 8;
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // A sync flush adds an empty block of at most 5 bytes to what a finished stream takes.
  constexpr std::size_t kFlushBytes = 8;
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + kFlushBytes, '\0');
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): zlib's input is not const, and is only read.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> deflate_raw(std::string_view text) {
  const std::size_t count = std::max<std::size_t>(1, (text.size() + kDeflatePiece - 1) / kDeflatePiece);
  std::vector<std::optional<std::string>> pieces(count);
  const auto deflate_every = [&](std::size_t first, std::size_t step) {
    for (std::size_t at = first; at < count; at += step)
      pieces[at] = deflate_piece(text.substr(at * kDeflatePiece, kDeflatePiece), at + 1 == count);
  };
  const std::size_t helpers = std::min(count, kDeflateThreads) - 1;
  {
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t helper = 1; helper <= helpers; ++helper) threads.emplace_back(deflate_every, helper, helpers + 1);
    deflate_every(0, helpers + 1);
  }
  if (count == 1) return std::move(pieces.front());
  std::size_t size = 0;
  for (const auto& piece : pieces) size += piece ? piece->size() : 0;
  std::string out;
  out.reserve(size);
  for (auto& piece : pieces) {
    if (!piece) return std::nullopt;
    out += *piece;
    piece.reset();
  }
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
