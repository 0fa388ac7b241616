// Product images, the update service with minisign signatures, HTTPS with a
// pinned certificate, and the tavo-fakeshop program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shop_client.hpp"

namespace tavo_fakeshop::testing {
namespace {

// Decoding turns 4 characters into at most 3 bytes, so a buffer as long as the text is large
// enough. No characters are skipped and the whole text must parse; a stray newline makes the
// result empty.
std::string b64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  out.resize(len);
  return out;
}

std::string to_b64(const std::string& bytes) {
  // The macro counts the terminating zero that sodium writes. For 25 bytes it gives 37, and the
  // resize below leaves the 36 characters of the text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A final newline adds no empty last line, so a text of four terminated lines gives four entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// What an updater does with the key of its configuration and an offer.
bool minisign_verifies(const std::string& public_key_config, const std::string& signature_field,
                       const std::string& data) {
  // Both fields are base64 around a whole minisign text. The key text has a comment line and then
  // the key; the signature text has a comment, the signature, the trusted comment and the global
  // signature. A field that does not decode yields no lines and is turned down by the size check.
  auto key_lines = lines_of(b64(public_key_config));
  auto sig_lines = lines_of(b64(signature_field));
  if (key_lines.size() < 2 || sig_lines.size() < 4) return false;
  std::string key = b64(key_lines[1]);
  std::string sig = b64(sig_lines[1]);
  // The key is 2 bytes of algorithm, 8 of key id and 32 of Ed25519 key, 42 in all. The signature
  // has the same 10-byte head and 64 bytes of signature, 74 in all. "ED" in the signature marks
  // the variant that signs a hash of the data.
  if (key.size() != 42 || sig.size() != 74 || key.substr(0, 2) != "Ed" || sig.substr(0, 2) != "ED") return false;
  // Bytes 2 to 9 are the key id; a signature made with another key is refused before any
  // cryptography.
  if (key.substr(2, 8) != sig.substr(2, 8)) return false;
  auto pk = reinterpret_cast<const unsigned char*>(key.data() + 10);
  // The signature covers this unkeyed 64-byte BLAKE2b digest, not the package itself, so the size
  // must stay 64.
  unsigned char digest[64];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                     0);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data() + 10), digest, sizeof digest, pk) !=
      0)
    return false;
  // Only the text after this 17-character label is signed, so the label is cut off before the
  // check.
  const std::string prefix = "trusted comment: ";
  std::string trusted = sig_lines[2].substr(prefix.size());
  // The global signature covers the 64 signature bytes followed by the trusted comment. Changing
  // the comment alone is therefore enough to fail.
  std::string global = sig.substr(10) + trusted;
  std::string global_sig = b64(sig_lines[3]);
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global_sig.data()),
                                     reinterpret_cast<const unsigned char*>(global.data()), global.size(), pk) == 0;
}

// The folders spell the digits of the image id, so image 42 lives under 4/2 and image 1 under 1.
TEST(FakeShopImages, ServedUnderTheShopImagePaths) {
  Options o;
  o.path_prefix = "/shop/";
  FakeShop shop(o);
  ASSERT_FALSE(shop.start().has_value());
  ShopClient c(shop);
  Answer img = c.get("/img/p/4/2/42-home_default.jpg");
  ASSERT_EQ(img.status, 200);
  EXPECT_EQ(img.headers.find("Content-Type")->second, "image/jpeg");
  // The body is a PNG although the header says image/jpeg, so a reader has to go by the bytes and
  // not by the declared type.
  EXPECT_EQ(img.body.substr(0, 4), "\x89PNG");
  EXPECT_NE(c.get("/img/p/1/1-small_default.jpg").body, img.body);
  // Three ways to get 404: folders not split into digits, an unknown size name, and an id the shop
  // does not have.
  EXPECT_EQ(c.get("/img/p/42/42-home_default.jpg").status, 404);
  EXPECT_EQ(c.get("/img/p/4/2/42-huge_default.jpg").status, 404);
  EXPECT_EQ(c.get("/img/p/9/9/9/999-small_default.jpg").status, 404);

  // Puts the images behind Basic credentials of their own and changes the declared type, both on
  // the running shop.
  shop.configure([](ShopConfig& cfg) {
    cfg.image_auth = std::make_pair(std::string("demo"), std::string("s3cret"));
    cfg.image_content_type = "text/html";
  });
  EXPECT_EQ(c.get("/img/p/4/2/42-home_default.jpg").status, 401);
  Answer authed =
      c.get("/img/p/4/2/42-home_default.jpg", {httplib::make_basic_authentication_header("demo", "s3cret")});
  EXPECT_EQ(authed.status, 200);
  EXPECT_EQ(authed.headers.find("Content-Type")->second, "text/html");
}

TEST(FakeShopUpdates, OffersSignedPackages) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  FakeShop shop;
  ASSERT_FALSE(shop.start().has_value());
  ShopClient c(shop);
  EXPECT_EQ(shop.update_public_key().size(), 152u);
  // Nothing has been offered yet, and "no update" is 204 without a body, not an error.
  EXPECT_EQ(c.get("/v1/updates/linux/x86_64/0.1.0?channel=stable").status, 204);

  // The explicit length is needed because the text has a zero byte inside; building it from the
  // bare literal would stop there.
  std::string package = std::string("\x1f\x8b pretend archive \0 bytes", 25);
  json offer = {
      {"updates",
       {{"stable", {{"version", "0.2.0"}, {"notes", "Corrections « été »"}, {"packageBase64", to_b64(package)}}},
        {"beta", {{"version", "0.3.0-beta.1"}, {"signature", "broken"}}}}}};
  ASSERT_EQ(c.ctl("POST", "/config", offer.dump()).status, 200);

  Answer a = c.get("/v1/updates/linux/x86_64/0.1.0?channel=stable");
  ASSERT_EQ(a.status, 200);
  json j = a.parsed();
  EXPECT_EQ(j["version"], "0.2.0");
  EXPECT_EQ(j["notes"], "Corrections « été »");
  std::string url = j["url"];
  // The offer carries an absolute address while the client takes a path, so scheme, host and port
  // are cut off.
  Answer pkg = c.get(url.substr(ShopClient::root(shop.url()).size()));
  ASSERT_EQ(pkg.status, 200);
  EXPECT_EQ(pkg.body, package);
  EXPECT_TRUE(minisign_verifies(shop.update_public_key(), j["signature"], pkg.body));
  // One extra byte changes the digest, which proves that the signature is bound to the package.
  EXPECT_FALSE(minisign_verifies(shop.update_public_key(), j["signature"], pkg.body + "x"));
  EXPECT_EQ(c.get("/v1/updates/linux/x86_64/0.2.0?channel=stable").status, 204);
  // Versions compare number by number: 0.10.0 is newer than the offered 0.2.0, so nothing is
  // offered. A plain text comparison would put "0.10.0" first and offer a downgrade.
  EXPECT_EQ(c.get("/v1/updates/linux/x86_64/0.10.0?channel=stable").status, 204);

  // The beta offer was configured without notes, so the key is absent and not empty. Its package
  // still downloads, but the signature must fail.
  json beta = c.get("/v1/updates/linux/x86_64/0.2.0?channel=beta").parsed();
  std::string beta_pkg = c.get(beta["url"].get<std::string>().substr(ShopClient::root(shop.url()).size())).body;
  EXPECT_FALSE(beta.contains("notes"));
  EXPECT_FALSE(minisign_verifies(shop.update_public_key(), beta["signature"], beta_pkg));
}

// Two clients verify the same server; only the one given the shop's certificate may get through.
TEST(FakeShopHttps, ServesWithItsOwnCertificate) {
  Options o;
  o.https = true;
  FakeShop shop(o);
  ASSERT_FALSE(shop.start().has_value());
  ASSERT_EQ(shop.url().rfind("https://127.0.0.1:", 0), 0u);
  ASSERT_NE(shop.certificate_pem().find("BEGIN CERTIFICATE"), std::string::npos);
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("fakeshop-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the client reads it.
  std::ofstream(dir / "ca.pem") << shop.certificate_pem();
  httplib::SSLClient client("127.0.0.1", shop.port());
  client.set_ca_cert_path((dir / "ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  auto r = client.Get("/api/tavo_meta", {httplib::make_basic_authentication_header(shop.webservice_key(), "")});
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  // The same verification without the certificate has to fail, which shows that the success above
  // rested on the pinned file.
  httplib::SSLClient stranger("127.0.0.1", shop.port());
  stranger.enable_server_certificate_verification(true);
  EXPECT_FALSE(stranger.Get("/api/"));
  std::filesystem::remove_all(dir);
}

// Runs the real program as a child process, reads the one line it prints, uses the address in it,
// and checks that SIGTERM ends it in an orderly way.
TEST(FakeShopProgram, PrintsItsAddressThenServesUntilSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Sends the child's standard output into the pipe; it has to happen before execl replaces the
    // process.
    dup2(out[1], 1);
    close(out[0]);
    execl(TAVO_FAKESHOP_PROGRAM, "tavo-fakeshop", "--listen", "127.0.0.1:0", "--seed", "300", "--prefix", "/shop",
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves at once, so the child neither continues the tests
    // nor runs the parent's exit handlers.
    _exit(127);
  }
  // The parent must drop its write end. Otherwise the read loop below would never see the end of
  // the pipe if the child died without printing a line, and the test would hang.
  close(out[1]);
  std::string line;
  // Read one character at a time up to the newline, because the program keeps running and the pipe
  // would not end by itself.
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  // The ordered variant keeps the keys as printed; the default json type would sort them and hide
  // a change of order.
  auto ready = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (auto it = ready.begin(); it != ready.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "webserviceKey", "clientId", "clientSecret", "control"}));
  std::string url = ready["url"];
  EXPECT_EQ(url.substr(url.size() - 5), "/shop");
  httplib::Client client(ShopClient::root(url));
  auto r = client.Get("/shop/api/tavo_meta",
                      {httplib::make_basic_authentication_header(ready["webserviceKey"].get<std::string>(), "")});
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["counts"]["product"], 300);
  // The control address hangs off the root, outside the /shop prefix.
  EXPECT_EQ(ready["control"], ShopClient::root(url) + "/__ctl");
  // A process killed by the signal's default action would not count as exited, so the checks below
  // need the program to handle SIGTERM and return 0.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FakeShopProgram, RefusesToListenBeyondLoopback) {
  Options o;
  o.host = "0.0.0.0";
  FakeShop shop(o);
  EXPECT_TRUE(shop.start().has_value());
}

}  // namespace
}  // namespace tavo_fakeshop::testing
