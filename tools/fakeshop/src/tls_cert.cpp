/*
 * Builds a short-lived self-signed TLS certificate for the loopback address, with a fresh P-256
 * key. The result goes into the caller's struct as OpenSSL handles plus PEM text, and the return
 * value is empty on success or an error message.
 */
#include "tls_cert.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace tavo_fakeshop {

SelfSigned::~SelfSigned() {
  if (cert) X509_free(cert);
  if (key) EVP_PKEY_free(key);
}

// Pass an empty SelfSigned, since its pointers are overwritten without being freed.
std::optional<std::string> make_self_signed(SelfSigned& out) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return "génération de la clé TLS impossible";
  X509* cert = X509_new();
  if (!cert) {
    EVP_PKEY_free(key);
    return "certificat TLS impossible";
  }
  // Ownership moves to out here, so the later error returns free nothing themselves and leave it
  // to the destructor.
  out.key = key;
  out.cert = cert;
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the DER integer within 16 bytes, with no leading zero byte added.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  // Starting an hour in the past tolerates a client clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Boutique de test"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, as self-signing needs; the name is copied, so its entries must be added
  // first.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  struct {
    int nid;
    const char* value;
  } extensions[] = {{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                    {NID_basic_constraints, "critical,CA:TRUE"},
                    {NID_key_usage, "critical,digitalSignature,keyCertSign"}};
  for (const auto& e : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, e.nid, e.value);
    if (!ext) return "extension de certificat refusée";
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes after every field and extension is set, because the signature covers them all.
  if (X509_sign(cert, key, EVP_sha256()) == 0) return "signature du certificat impossible";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  // The BIO owns the buffer behind data, so the text is copied before bio goes away.
  out.pem.assign(data, static_cast<std::size_t>(len));
  return std::nullopt;
}

}  // namespace tavo_fakeshop
