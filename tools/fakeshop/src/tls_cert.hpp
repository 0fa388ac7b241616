#pragma once
// Internal: a self-signed certificate for 127.0.0.1 and localhost, made at
// start so that no key is ever stored with the sources.

#include <optional>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tavo_fakeshop {

struct SelfSigned {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  std::string pem;  // the certificate, for clients that pin it

  SelfSigned() = default;
  SelfSigned(const SelfSigned&) = delete;
  SelfSigned& operator=(const SelfSigned&) = delete;
  SelfSigned(SelfSigned&& o) noexcept : cert(o.cert), key(o.key), pem(std::move(o.pem)) {
    o.cert = nullptr;
    o.key = nullptr;
  }
  ~SelfSigned();
};

std::optional<std::string> make_self_signed(SelfSigned& out);

}  // namespace tavo_fakeshop
