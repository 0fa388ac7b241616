/*
 * Makes an in-memory Ed25519 key pair and emits minisign-format text for it. The constructor fills
 * the key id and both keys, which the two const methods then only read, so a public key matches
 * signatures from the same object alone. The key id goes into both outputs, tying a signature to
 * its key.
 */
#include "signing.hpp"

#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "records.hpp"

namespace tavo_fakeshop {

UpdateSigner::UpdateSigner() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium indisponible");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
  key_id_[7] |= 0x10;  // keeps the printed key id at 16 digits
}

// Wipes the secret key before its memory is released; sodium_memzero is not optimised away as a
// plain memset could be.
UpdateSigner::~UpdateSigner() { sodium_memzero(secret_key_.data(), secret_key_.size()); }

std::string UpdateSigner::public_key_base64() const {
  std::uint64_t id = 0;
  // Reads the id as little-endian, so byte 7 gives the leading hex digits.
  for (int i = 7; i >= 0; --i) id = (id << 8) | key_id_[static_cast<std::size_t>(i)];
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(id));
  // The raw key is 2 + 8 + 32 = 42 bytes, which base64 turns into 56 characters.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  raw.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
  std::string file = std::string("untrusted comment: minisign public key: ") + hex + "\n" + base64_encode(raw) + "\n";
  return base64_encode(file);
}

std::string UpdateSigner::signature_file(const std::string& data, const std::string& file_name, bool broken) const {
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                     0);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, digest, sizeof digest, secret_key_.data());
  // XOR with a non-zero value always changes the byte. This happens before global_msg is built, so
  // the second signature covers the damaged bytes and still verifies; only the check against the
  // data fails.
  if (broken) sig[5] ^= 0x5A;
  std::string trusted = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + file_name + "\thashed";
  std::string global_msg(reinterpret_cast<const char*>(sig), sizeof sig);
  global_msg += trusted;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()), global_msg.size(),
                       secret_key_.data());
  std::string line = "ED";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line.append(reinterpret_cast<const char*>(sig), sizeof sig);
  return "untrusted comment: signature from tavo-fakeshop secret key\n" + base64_encode(line) +
         "\ntrusted comment: " + trusted + "\n" +
         base64_encode(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

}  // namespace tavo_fakeshop
