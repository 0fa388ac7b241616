// tavo-invoke: runs back-end commands from a terminal or a test script.
//
// Reads one JSON request per line on standard input, {"cmd": NAME, "args":
// {...}}, runs them one after another, and prints one JSON line per answer,
// {"ok": RESULT} or {"err": ERROR}, and one per event, {"event": NAME,
// "payload": PAYLOAD}. An answer is printed and flushed before the next line
// is read, so another program can drive it line by line. The folders come
// from the environment (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME). Secrets go to
// the desktop keyring, or to memory when TAVO_SECRETS=memory.

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tavo_app_lib/backend.hpp"
#include "tavo_app_lib/desktop_host.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_limits.hpp"

namespace {

class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class InvokeHost final : public tavo_app_lib::DesktopHost {
 public:
  InvokeHost(Output& out, std::unique_ptr<tavo_app_lib::profiles::SecretStore> secrets)
      : DesktopHost(std::move(secrets)), out_(out) {}
  void emit(std::string_view event, std::string payload_json) override {
    out_.line(R"({"event":)" + nlohmann::json(std::string(event)).dump() + R"(,"payload":)" + payload_json + "}");
  }

 private:
  Output& out_;
};

std::string quoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int main() {
  Output out;
  // Secrets stay in the keyring unless a test asks for memory explicitly.
  const char* secrets = std::getenv("TAVO_SECRETS");
  auto host = std::make_shared<InvokeHost>(out, secrets != nullptr && std::string_view(secrets) == "memory"
                                                    ? std::make_unique<tavo_app_lib::profiles::MemorySecretStore>()
                                                    : tavo_app_lib::profiles::make_keyring_store());
  auto backend = tavo_app_lib::Backend::start(host);
  if (!backend) {
    std::fprintf(stderr, "tavo-invoke : démarrage impossible : %s\n", backend.error().c_str());
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    tavo_app_lib::Invocation call;
    // A request nested deeper than the protocol reads is refused here,
    // before anything walks it recursively (re-encoding it would exhaust
    // the stack).
    if (auto read = tavo_base::json::Document::parse(line, false);
        !read && read.error().starts_with(tavo_base::json::kDepthError)) {
      out.line(R"({"err":)" + quoted("requête illisible : " + read.error()) + "}");
      continue;
    }
    try {
      const auto request = nlohmann::json::parse(line);
      call.name = request.at("cmd").get<std::string>();
      const auto args = request.find("args");
      call.payload_json = args == request.end() ? "{}" : args->dump();
    } catch (const nlohmann::json::exception& e) {
      out.line(R"({"err":)" + quoted(std::string("requête illisible : ") + e.what()) + "}");
      continue;
    }
    std::promise<tavo_app_lib::Reply> answered;
    (*backend)->handle(std::move(call), [&](tavo_app_lib::Reply reply) { answered.set_value(std::move(reply)); });
    const auto reply = answered.get_future().get();
    out.line((reply.ok ? R"({"ok":)" : R"({"err":)") + reply.json + "}");
  }
  (*backend)->wait_idle();
  return 0;
}
