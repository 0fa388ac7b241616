// tavo-fakeshop: the test and demo shop as a program.
//
//   tavo-fakeshop --listen 127.0.0.1:0 [--https] [--seed demo|empty|N] [--prefix /shop]
//
// Prints one JSON line once it accepts connections, then serves until
// SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tavo_fakeshop/fake_shop.hpp"

namespace {

int usage(const std::string& why) {
  std::cerr << "tavo-fakeshop : " << why << "\n"
            << "usage : tavo-fakeshop --listen 127.0.0.1:PORT [--https] [--seed demo|empty|N] [--prefix /shop]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tavo_fakeshop::Options options;
  options.port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--listen") {
      std::string listen = value();
      auto colon = listen.rfind(':');
      if (colon == std::string::npos) return usage("--listen attend HÔTE:PORT");
      options.host = listen.substr(0, colon);
      if (options.host.size() > 2 && options.host.front() == '[')
        options.host = options.host.substr(1, options.host.size() - 2);
      try {
        int port = std::stoi(listen.substr(colon + 1));
        if (port < 0 || port > 65535) return usage("port invalide");
        options.port = static_cast<std::uint16_t>(port);
      } catch (...) {
        return usage("port invalide");
      }
    } else if (arg == "--https") {
      options.https = true;
    } else if (arg == "--seed") {
      options.seed = value();
    } else if (arg == "--prefix") {
      options.path_prefix = value();
    } else if (arg == "--help" || arg == "-h") {
      usage("aide");
      return 0;
    } else {
      return usage("option inconnue : " + arg);
    }
  }

  // The signals are taken by sigwait below; blocking them before any thread
  // starts keeps them away from the server's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  tavo_fakeshop::FakeShop shop(options);
  if (auto err = shop.start()) {
    std::cerr << "tavo-fakeshop : " << *err << "\n";
    return 1;
  }
  nlohmann::ordered_json ready{{"url", shop.url()},
                               {"webserviceKey", shop.webservice_key()},
                               {"clientId", shop.client_id()},
                               {"clientSecret", shop.client_secret()},
                               {"control", shop.control_url()}};
  std::cout << ready.dump() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  shop.stop();
  return 0;
}
