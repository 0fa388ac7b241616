#pragma once

// The fake shop as a child process for the engine's benchmarks: its heap,
// its threads and its memory are its own, so that what a bench measures in
// its own process is the application's alone. Driven through the shop's
// control routes (reset, request log). Needs TAVO_FAKESHOP_PROGRAM.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tavo_connector/http.hpp"

namespace tavo_engine::bench {

// A request as the shop logged it.
struct ShopRequest {
  std::string method;
  std::string path;   // raw, as sent
  std::string query;  // raw text after "?", empty when none
  std::string body;

  // The path and query as sent on the request line.
  std::string target() const { return query.empty() ? path : path + "?" + query; }
};

// tavo-fakeshop started with a seed, ended with the object. A failure to
// start or to answer a control route ends the bench: there is nothing to
// measure without the shop.
class ShopProcess {
 public:
  explicit ShopProcess(const std::string& seed) : client_(control_client()) {
    int out[2];
    if (::pipe(out) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{TAVO_FAKESHOP_PROGRAM, "--listen", "127.0.0.1:0", "--seed", seed};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) fail("cannot start " + args[0]);
    // The program prints one JSON line once it accepts connections.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    auto ready = nlohmann::json::parse(line, nullptr, false);
    if (!ready.is_object()) fail("the fake shop did not start: " + line);
    url_ = ready.value("url", "");
    key_ = ready.value("webserviceKey", "");
    control_ = ready.value("control", "");
  }
  ~ShopProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ShopProcess(const ShopProcess&) = delete;
  ShopProcess& operator=(const ShopProcess&) = delete;

  const std::string& url() const { return url_; }
  const std::string& key() const { return key_; }
  // "http://127.0.0.1:PORT", what a raw client connects to.
  std::string server_root() const { return control_.substr(0, control_.rfind("/__ctl")); }

  // The shop's data back to what the seed generates, its log emptied.
  void reset(const std::string& seed) const {
    const std::string body = nlohmann::json{{"seed", seed}}.dump();
    control(tavo_connector::HttpRequest::post_json(control_ + "/reset", body));
  }

  // Every request the shop received since the last reset, in order.
  std::vector<ShopRequest> request_log() const {
    auto log = nlohmann::json::parse(control(tavo_connector::HttpRequest::get(control_ + "/log")), nullptr, false);
    if (!log.is_array()) fail("the shop's request log is not a list");
    std::vector<ShopRequest> out;
    out.reserve(log.size());
    for (const auto& entry : log) {
      out.push_back(
          {entry.value("method", ""), entry.value("path", ""), entry.value("query", ""), entry.value("body", "")});
    }
    return out;
  }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "fake shop process: %s\n", why.c_str());
    std::exit(1);
  }

  static tavo_connector::HttpClient control_client() {
    auto client = tavo_connector::HttpClient::create();
    if (!client) fail(client.error());
    return std::move(*client);
  }

  std::string control(const tavo_connector::HttpRequest& request) const {
    auto answer = client_.send(request);
    if (!answer) fail("control route: " + answer.error().text);
    if (answer->status != 200) fail("control route " + request.url + ": " + answer->body);
    return std::move(answer->body);
  }

  pid_t pid_ = 0;
  std::string url_, key_, control_;
  tavo_connector::HttpClient client_;
};

}  // namespace tavo_engine::bench
