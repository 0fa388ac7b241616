// Small helpers shared by the entry points.

#include <openssl/rand.h>

#include <strings.h>
#include <cctype>
#include <set>

#include "context.hpp"

namespace tavo_fakeshop {

// Looks up headers and query parameters, decodes URL and base64 text, draws random strings and
// provides an interruptible wait. Query text is split by parse_query before percent_decode runs on
// the pieces, so an encoded "&" or "=" stays data. Credentials go from header() through
// base64_decode and are then split at a colon. Both lookups return the first match in stored
// order, and header names are compared without regard to case. Only Sleeper keeps state: a flag
// under its mutex that stays raised from wake_all until rearm.
std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

HttpResponse json_response(int status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  return r;
}

std::optional<std::string> param(const Params& params, const std::string& name) {
  for (const auto& [k, v] : params)
    if (k == name) return v;
  return std::nullopt;
}

// A percent sign without two hex digits after it is copied as it stands, so malformed text passes
// through and std::stoi only sees checked digits: "%41" gives "A", "%4" stays "%4".
std::string percent_decode(const std::string& text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Params parse_query(const std::string& raw) {
  Params out;
  std::size_t start = 0;
  while (start < raw.size()) {
    auto amp = raw.find('&', start);
    std::string pair = raw.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      // The first "=" separates name from value, so "a=b=c" gives "a" and "b=c"; without one the
      // value is empty.
      auto eq = pair.find('=');
      if (eq == std::string::npos) out.emplace_back(percent_decode(pair, true), "");
      else out.emplace_back(percent_decode(pair.substr(0, eq), true), percent_decode(pair.substr(eq + 1), true));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

void Sleeper::sleep_ms(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate makes a raised flag end the wait at once and keeps a spurious wakeup from ending
  // it early.
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void Sleeper::wake_all() {
  {
    // Setting the flag under the mutex means a sleeper cannot miss the wakeup between testing the
    // flag and starting to wait.
    std::lock_guard<std::mutex> g(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
}

void Sleeper::rearm() {
  std::lock_guard<std::mutex> g(mutex_);
  stopping_ = false;
}

std::map<std::string, std::set<std::string>> default_permissions() {
  const std::set<std::string> all = {"get", "put", "post", "delete", "head"};
  std::map<std::string, std::set<std::string>> p;
  for (const char* r :
       {"addresses", "carriers", "categories", "combinations", "countries", "customers", "groups", "images",
        "languages", "manufacturers", "order_states", "orders", "product_features", "product_option_values",
        "product_options", "products", "specific_prices", "stock_availables", "tax_rule_groups"})
    p[r] = all;
  for (const char* r :
       {"tavo_meta", "tavo_products", "tavo_categories", "tavo_combinations", "tavo_texts", "tavo_manufacturers",
        "tavo_changes", "tavo_orders", "tavo_order_lines", "tavo_order_pdf", "tavo_order", "tavo_accounting",
        "tavo_customer", "tavo_cart_rules", "tavo_customers", "tavo_promos"})
    p[r] = {"get", "head"};
  p["tavo_bulk"] = {"post"};
  return p;
}

std::optional<std::string> base64_decode(const std::string& text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else return std::nullopt;
    // Bits pile up six at a time and leave from the top eight at a time. For "TW", 19 and 22 make
    // the 12-bit value 1238; shifted right by 4 that is 77, "M", and four bits stay for the next
    // character.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> basic_credentials(const HttpRequest& req) {
  std::string h = req.header("Authorization");
  if (h.size() < 6 || strncasecmp(h.c_str(), "Basic ", 6) != 0) return std::nullopt;
  auto decoded = base64_decode(h.substr(6));
  if (!decoded) return std::nullopt;
  auto colon = decoded->find(':');
  if (colon == std::string::npos) return std::make_pair(*decoded, std::string());
  // Splitting at the first colon lets the password contain colons itself.
  return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

// Each random byte becomes two hex characters, so 16 bytes give a text of 32.
std::string random_token(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string random_key(std::size_t length) {
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string raw(length, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(length));
  std::string out;
  for (unsigned char c : raw) out += kAlphabet[c % 36];
  return out;
}

}  // namespace tavo_fakeshop
