#pragma once
// The back end as one object that runs with or without a window: start-up,
// the managed state, and the command dispatcher. The window and the headless
// driver are two hosts of it.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_base/app_error.hpp"

namespace tavo_app_lib {

class Host;
struct State;

// One call from the page. The payload is the JSON text of the argument
// object; a call carrying raw bytes instead is refused by every command.
struct Invocation {
  std::string name;
  std::string payload_json = "{}";
  bool raw_bytes = false;
};

// The answer to a call: resolved with a JSON value, or rejected with one (a
// JSON string for protocol failures, an {"kind","detail"} object for errors).
struct Reply {
  bool ok = false;
  std::string json;
};

// Called exactly once per call, on the main thread for main-thread commands
// and on a worker thread for the others: hosts hop to their own loop.
using Responder = std::function<void(Reply)>;

// The answer of the "tavo-thumb" scheme.
struct ThumbnailResponse {
  int status = 404;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using ThumbnailResponder = std::function<void(ThumbnailResponse)>;

class Backend {
 public:
  // The setup sequence: data directory, migration of the earlier one, the
  // open-shop slot, the journal, the periodic update check. An error here is
  // fatal for the application.
  static std::expected<std::unique_ptr<Backend>, std::string> start(std::shared_ptr<Host> host);

  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Takes a call. Returns false, without answering, when no command bears the
  // name; the host then rejects the call with `not_found_text`.
  bool dispatch(Invocation call, Responder respond);
  // dispatch(), answering unknown names with "Command {} not found".
  void handle(Invocation call, Responder respond);
  static std::string not_found_text(std::string_view name);

  // Serves a "tavo-thumb" request for `path` (the URI's path, query dropped).
  void thumbnail(std::string path, ThumbnailResponder respond);

  // Blocks until every running command has answered (tests, shutdown).
  void wait_idle();

 private:
  explicit Backend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavo_app_lib
