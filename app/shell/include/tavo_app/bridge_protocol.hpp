#pragma once
// The messages between the page's IPC script and the window.
//
// The page posts one text: the command name, a line break, and the JSON text
// of the argument object. The window answers with one JSON text, {"ok": true,
// "value": V} or {"ok": false, "error": E}, where E is the command's
// rejection (a JSON string or an {"kind","detail"} object); the page's
// promise rejects with it as is.
//
// A large answer does not go through the message channel, whose script
// values the window would have to make on its own thread (tens of megabytes
// converted and copied while it draws nothing): the window holds the text,
// deflated (raw deflate) on the worker that answered, and answers {"later":
// PATH}; a worker of the page (the window's own script again, served at
// kBridgeScriptPath) fetches PATH from the application's own scheme,
// inflates it and cuts its lists in slices, which the page parses one task
// at a time. The scheme hands a body to the page in small
// pieces, each a message between the processes: deflated, a list of tens of
// megabytes is a sixth of them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tavo_app_lib/backend.hpp"

namespace tavo_app {

// The call a message asks for; an error text when the message is not one.
std::expected<tavo_app_lib::Invocation, std::string> parse_call(std::string_view message);

// The answer's text, built in the buffer of `reply.json` (worker threads
// build it, so that the window's thread only hands the bytes on).
std::string reply_envelope(tavo_app_lib::Reply reply);

// Answers from this size on are fetched by the page rather than posted.
inline constexpr std::size_t kHeldReplyBytes = std::size_t{1} << 20;

// An answer as it leaves the worker that made it: the envelope's text to
// post, or that text deflated, to hold for the page to fetch.
struct OutgoingReply {
  std::string bytes;
  bool held = false;
};

// The envelope of `reply`, deflated when it is large; an answer that cannot
// be deflated becomes the rejection the page gives for a lost answer.
OutgoingReply outgoing_reply(tavo_app_lib::Reply reply);

// `text` in raw deflate (no header), at the fastest level; nullopt when the
// compressor fails (out of memory).
std::optional<std::string> deflate_raw(std::string_view text);

// The rejection of an answer the page could not receive.
inline constexpr std::string_view kLostReplyText = "réponse de l'application perdue";

// The path under which the page fetches held answers.
inline constexpr std::string_view kHeldReplyPrefix = "/.reply/";

// The path under which the window serves its own script (the one it runs in
// every page document), which the page also runs as the worker that reads
// held answers.
inline constexpr std::string_view kBridgeScriptPath = "/.bridge/ipc-init.js";

// Large answers waiting for the page to fetch them, each taken once. Lives
// on the window's thread.
class HeldReplies {
 public:
  // Holds `deflated` (an envelope in raw deflate) and returns the text to
  // post in its place.
  std::string hold(std::string deflated);
  // The answer held under a request's path, removed; nullopt for any other
  // path or one already taken.
  std::optional<std::string> take(std::string_view path);
  // A new document never fetches what the old one was sent.
  void clear() { held_.clear(); }

 private:
  std::uint64_t next_ = 0;
  std::unordered_map<std::uint64_t, std::string> held_;
};

}  // namespace tavo_app
