#pragma once
// What every back-end benchmark needs around its own figures: a back end on
// the tests' host, a profile opened on a fake shop, commands that end the run
// when they fail, the best of a few timings, the shop's logged reads replayed
// raw as a floor, and one line per figure beside its floor.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app_lib/backend.hpp"
#include "tavo_fakeshop/fake_shop.hpp"
#include "tavo_store/store.hpp"
#include "test_host.hpp"

namespace tavo_app_lib::bench {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The command's answer as sent; a refused command ends the run, since every
// figure after it would measure something else.
inline std::string must_text(Backend& backend, const std::string& name, const Json& args) {
  Reply reply = testing::call(backend, name, args.dump());
  if (!reply.ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), reply.json.c_str());
    std::exit(1);
  }
  return std::move(reply.json);
}

// The command's answer, read.
inline Json must(Backend& backend, const std::string& name, const Json& args) {
  return Json::parse(must_text(backend, name, args));
}

// The best of `runs` timings of `body`.
template <typename Body>
double best_of(int runs, Body body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    best = std::min(best, millis(Clock::now() - start));
  }
  return best;
}

// How a figure's line is laid out: the label's width and the decimals.
struct Layout {
  int width = 48;
  int decimals = 1;
};

// One figure beside its floor and their ratio.
inline void print(const char* what, double ms, const char* floor_what, double floor_ms, Layout layout = {}) {
  std::printf("%-*s %9.*f ms   floor (%s) %9.*f ms   ratio %5.2f\n", layout.width, what, layout.decimals, ms,
              floor_what, layout.decimals, floor_ms, ms / floor_ms);
}

// A back end on the tests' host, in a folder of its own removed at the end.
struct Workspace {
  testing::TempDir dir;
  std::shared_ptr<testing::TestHost> host = std::make_shared<testing::TestHost>(dir.path());
  std::unique_ptr<Backend> backend;

  Workspace() {
    auto started = Backend::start(host);
    if (!started) std::exit(1);
    backend = std::move(*started);
  }

  // The catalog cache of `profile`, the file the open shop uses.
  std::filesystem::path catalog_cache(const std::string& profile) const {
    return host->data_dir() / "cache" / (profile + ".db");
  }
};

// Saves a webservice profile on `shop` and opens it; answers its id.
inline std::string open_profile(Backend& backend, tavo_fakeshop::FakeShop& shop) {
  const Json input = {{"id", nullptr},     {"kind", "webservice"},   {"name", "Banc"},
                      {"url", shop.url()}, {"clientId", ""},         {"secret", shop.webservice_key()},
                      {"station", "Banc"}, {"devInsecureTls", true}, {"httpUser", ""},
                      {"httpPassword", ""}};
  const std::string profile = must(backend, "save_profile", {{"input", input}}).at("id");
  must(backend, "catalog_open", {{"profileId", profile}});
  return profile;
}

// A second store on a cache file, opened beside the back end's own.
inline tavo_store::OpenedStore open_store(const std::filesystem::path& cache) {
  auto opened = tavo_store::Store::open(cache);
  if (!opened) {
    std::fprintf(stderr, "catalog cache: %s\n", opened.error().debug().c_str());
    std::exit(1);
  }
  return std::move(*opened);
}

// The shop's logged reads whose path holds `route`, of the first of `runs`
// identical runs.
inline std::vector<tavo_fakeshop::LoggedRequest> one_run_reads(tavo_fakeshop::FakeShop& shop, std::string_view route,
                                                               std::size_t runs) {
  std::vector<tavo_fakeshop::LoggedRequest> reads;
  for (auto& request : shop.request_log()) {
    if (request.path.find(route) != std::string::npos) reads.push_back(std::move(request));
  }
  reads.resize(reads.size() / runs);
  return reads;
}

// The logged requests sent again as they were, with their credentials: what
// the shop's part of a command costs at the least.
class Replay {
 public:
  Replay(const std::string& url, const tavo_fakeshop::LoggedRequest& sample) : client_(url) {
    client_.set_read_timeout(60, 0);
    for (const auto& [name, value] : sample.headers) {
      if (name == "Authorization" || name == "authorization") headers_.emplace(name, value);
    }
  }

  // Sends `request` again; a failed read ends the run.
  void get(const tavo_fakeshop::LoggedRequest& request) {
    auto answer = client_.Get(request.path + (request.query.empty() ? "" : "?" + request.query), headers_);
    if (!answer || answer->status != 200) std::exit(1);
  }

 private:
  httplib::Client client_;
  httplib::Headers headers_;
};

// Runs the benchmark; an exception is a failed run: say so instead of aborting.
template <typename Run>
int run_main(const char* name, Run run) {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown exception\n", name);
  }
  return 1;
}

}  // namespace tavo_app_lib::bench
