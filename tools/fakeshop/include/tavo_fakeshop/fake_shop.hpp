#pragma once
// A PrestaShop stand-in with the companion module, served over real HTTP or
// HTTPS on loopback. Tests run it in-process:
//
//   tavo_fakeshop::FakeShop shop({.seed = "demo"});
//   shop.start();                       // port 0, ready on return
//   auto url = shop.url();              // http://127.0.0.1:PORT (plus prefix)
//   auto key = shop.webservice_key();
//
// and the program tavo-fakeshop runs the same class as the demo shop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavo_fakeshop/config.hpp"
#include "tavo_fakeshop/store.hpp"

namespace tavo_fakeshop {

struct Options {
  std::string host = "127.0.0.1";  // loopback only; anything else is refused
  std::uint16_t port = 0;          // 0: any free port
  bool https = false;              // self-signed certificate made at start
  std::string path_prefix;         // e.g. "/shop" for a shop installed under /shop/
  std::string seed = "demo";       // "demo", "empty" or a product count such as "2345"
  ShopConfig config;               // starting configuration
};

class FakeShop {
 public:
  explicit FakeShop(Options options = {});
  ~FakeShop();
  FakeShop(const FakeShop&) = delete;
  FakeShop& operator=(const FakeShop&) = delete;

  // Binds and starts serving; connections are accepted once it returns.
  // Fails with a text (bind error, non-loopback host, TLS setup).
  std::optional<std::string> start();
  void stop();

  // Shop root URL, scheme, host, port and prefix, without trailing "/".
  std::string url() const;
  // Root of the control API: "{scheme}://127.0.0.1:{port}/__ctl".
  std::string control_url() const;
  std::uint16_t port() const;

  std::string webservice_key() const;
  std::string client_id() const;
  std::string client_secret() const;
  // The self-signed certificate (PEM) when serving HTTPS, else empty.
  std::string certificate_pem() const;
  // The update signing key in the updater's configuration form: base64 of the
  // minisign public-key file (152 characters).
  std::string update_public_key() const;

  Store& store();
  ShopConfig config() const;
  void configure(const std::function<void(ShopConfig&)>& edit);

  void add_fault(Fault fault);
  void clear_faults();
  std::vector<LoggedRequest> request_log() const;
  void clear_request_log();

  // Restores the seed data, the starting configuration, no faults, empty log.
  void reset(const std::string& seed);
  // Forgets every Admin API token it issued, as a shop does when its tokens
  // are revoked or it is restored from a backup; the data stays.
  void revoke_tokens();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavo_fakeshop
