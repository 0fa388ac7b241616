// tavo-shell-harness: the real window and page with a scripted back end, so
// that the page's smoke test can make the back end answer from a worker
// thread, fail, and send events on demand.
//
//   "echo"  resolves with its argument object, from another thread
//   "fail"  rejects with {"kind":"Validation","detail":"aucune boutique ouverte"}
//   "emit"  sends the event {event} with the payload {payload}, then resolves
//   "large" resolves, from another thread, with a text of {bytes} bytes of
//           UTF-8 (French letters, the euro sign, escapes)
//   "rows"  resolves with {"items": [{"id": 0, "name": ...}, ...], "count":
//           {count}}, a list of {count} rows, from another thread; with
//           {"fail": true}, rejects with a detail of about 2 MB instead
//   "customers" resolves with {"items": [...], "groups": [...], "cachedAt":
//           ...}, {count} rows shaped as the customers screen's list, from
//           another thread
//   "stall" resolves with the longest time, in milliseconds, the window's
//           thread went without running its 2 ms tick since the last "stall"
// and "tavo-thumb" answers a 1 × 1 PNG for the path /p%201/42, 404 otherwise.

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "tavo_app/permissions.hpp"
#include "tavo_app/run.hpp"
#include "tavo_base/json_args.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The window's thread ticks every 2 ms; the longest gap between two ticks is
// how long it was held (by a large answer, say) and could draw nothing.
struct StallWatch {
  Clock::time_point last = Clock::now();
  std::atomic<long long> longest_us{0};

  static gboolean tick(gpointer data) {
    auto* watch = static_cast<StallWatch*>(data);
    const auto now = Clock::now();
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(now - watch->last).count();
    watch->last = now;
    long long seen = watch->longest_us.load();
    while (gap > seen && !watch->longest_us.compare_exchange_weak(seen, gap)) {
    }
    return G_SOURCE_CONTINUE;
  }
};

// A JSON string of about `bytes` bytes: accented letters, the euro sign and
// escapes, as shop texts have.
std::string large_text(std::size_t bytes) {
  static constexpr std::string_view kPiece = R"(Pull « col roulé » 19,90 € \"laine\"\n )";
  std::string text = "\"";
  text.reserve(bytes + kPiece.size() + 2);
  while (text.size() < bytes) text += kPiece;
  text += '"';
  return text;
}

// A list of `count` rows, each with a name holding quotes, brackets and
// accents, as a command's answer of many lines is.
std::string many_rows(std::size_t count) {
  std::string text = R"({"items":[)";
  for (std::size_t id = 0; id < count; ++id) {
    if (id > 0) text += ',';
    text += R"({"id":)" + std::to_string(id) + R"(,"name":"Zoë \"[)" + std::to_string(id % 97) + R"(]\", {é}"})";
  }
  text += R"(],"count":)" + std::to_string(count) + "}";
  return text;
}

// `count` customers as the customers screen receives them, highest id first.
std::string customer_rows(std::size_t count) {
  static constexpr std::array<std::string_view, 8> kFirst = {"Léa",  "Hugo",   "Chloé", "Noël",
                                                             "Inès", "Jérôme", "Anaïs", "Loïc"};
  static constexpr std::array<std::string_view, 6> kLast = {"Martin",  "Bernard",       "D'Almeida",
                                                            "Lefèvre", "Dupont & Fils", "Rousseau"};
  std::string text = R"({"items":[)";
  text.reserve((count * 280) + 100);
  // Figures that vary as a shop's do, so that the text deflates as a real list does.
  std::uint64_t state = 7;
  const auto next = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % below;
  };
  for (std::size_t at = 0; at < count; ++at) {
    const std::size_t id = count - at;
    const std::string number = std::to_string(id);
    if (at > 0) text += ',';
    text += R"({"id":)" + number + R"(,"firstname":")" + std::string(kFirst[next(kFirst.size())]) +
            R"(","lastname":")" + std::string(kLast[next(kLast.size())]) + R"(","email":"client)" +
            std::to_string(next(1000000)) + R"(@example.fr","company":")" +
            (id % 9 == 0 ? R"(Société \"Les Amis\" SARL)" : "") + R"(","active":true,"guest":false,"newsletter":)" +
            (next(5) == 0 ? "true" : "false") + R"(,"defaultGroupId":)" + (id % 20 == 0 ? "4" : "3") +
            R"(,"groupIds":)" + (id % 20 == 0 ? "[3,4]" : "[3]") + R"(,"orders":)" + std::to_string(next(40)) +
            R"(,"spent":")" + std::to_string(next(100000)) + "." + std::to_string(10 + next(90)) +
            R"(","lastOrder":"2025-)" + std::to_string(10 + next(3)) + "-" + std::to_string(10 + next(18)) + " " +
            std::to_string(10 + next(14)) + ":" + std::to_string(10 + next(50)) + ":" + std::to_string(10 + next(50)) +
            R"(","since":"2024-02-01 09:00:00"})";
  }
  text += R"(],"groups":[{"id":3,"name":"Client"},{"id":4,"name":"Pro"}],"cachedAt":1760000000})";
  return text;
}

// A size the script asked for under `key`: 0 when absent.
std::size_t size_arg(const nlohmann::json& args, const char* key) {
  return args.is_object() ? args.value(key, std::size_t{0}) : std::size_t{0};
}

// "large" and "customers": a text made to the size asked for under `key`,
// from another thread.
void answer_made(const std::string& payload_json, const char* key, std::string (*make)(std::size_t),
                 tavo_app_lib::Responder respond) {
  const auto size = size_arg(nlohmann::json::parse(payload_json, nullptr, false), key);
  std::thread([size, make, respond = std::move(respond)] { respond(tavo_app_lib::Reply{true, make(size)}); }).detach();
}

// "rows": the list, or the large rejection, from another thread.
void answer_rows(const std::string& payload_json, tavo_app_lib::Responder respond) {
  const auto args = nlohmann::json::parse(payload_json, nullptr, false);
  const auto count = size_arg(args, "count");
  const bool fail = args.is_object() && args.value("fail", false);
  std::thread([count, fail, respond = std::move(respond)] {
    using tavo_app_lib::Reply;
    constexpr std::size_t kDetailBytes = std::size_t{2} << 20;
    respond(fail ? Reply{false, R"({"kind":"Validation","detail":)" + large_text(kDetailBytes) + "}"}
                 : Reply{true, many_rows(count)});
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  using tavo_app_lib::Reply;
  static StallWatch stalls;
  g_timeout_add(2, StallWatch::tick, &stalls);
  return tavo_app::run_application(
      argc, argv, tavo_app::embedded_assets(),
      [](std::shared_ptr<tavo_app::EventSink> events) -> std::expected<tavo_app::ShellServices, std::string> {
        tavo_app::ShellServices services;
        services.commands = [events](tavo_app_lib::Invocation call, tavo_app_lib::Responder respond) {
          if (call.name == "echo") {
            std::thread([payload = call.payload_json, respond] { respond(Reply{true, payload}); }).detach();
          } else if (call.name == "large") {
            answer_made(call.payload_json, "bytes", large_text, std::move(respond));
          } else if (call.name == "customers") {
            answer_made(call.payload_json, "count", customer_rows, std::move(respond));
          } else if (call.name == "rows") {
            answer_rows(call.payload_json, std::move(respond));
          } else if (call.name == "stall") {
            const double ms = static_cast<double>(stalls.longest_us.exchange(0)) / 1000.0;
            respond(Reply{true, std::to_string(ms)});
          } else if (call.name == "fail") {
            respond(Reply{false, R"({"kind":"Validation","detail":"aucune boutique ouverte"})"});
          } else if (call.name == "emit") {
            const auto args = nlohmann::json::parse(call.payload_json, nullptr, false);
            if (args.is_discarded() || !args.contains("event")) {
              respond(Reply{false, tavo_base::json::protocol_error_json("command emit missing required key event")});
              return;
            }
            const std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
            std::thread([events, event = args["event"].get<std::string>(), payload, respond] {
              events->emit(event, payload);
              respond(Reply{true, "null"});
            }).detach();
          } else {
            respond(Reply{false, tavo_base::json::protocol_error_json(tavo_app::not_found_text(call.name))});
          }
        };
        services.thumbnails = [](std::string path, tavo_app_lib::ThumbnailResponder respond) {
          static constexpr unsigned char kPixel[] = {
              0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
              0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
          std::thread([path = std::move(path), respond] {
            tavo_app_lib::ThumbnailResponse answer;
            if (path == "/p%201/42") {
              answer.status = 200;
              answer.content_type = "image/png";
              answer.body.assign(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
            }
            respond(std::move(answer));
          }).detach();
        };
        return services;
      });
}
