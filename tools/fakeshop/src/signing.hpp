#pragma once
// Internal: a throw-away minisign key that signs update packages the way the
// updater expects (Ed25519 over the BLAKE2b-512 digest, "ED" signatures).

#include <array>
#include <cstdint>
#include <string>

namespace tavo_fakeshop {

class UpdateSigner {
 public:
  UpdateSigner();  // a fresh key pair each time
  ~UpdateSigner();
  UpdateSigner(const UpdateSigner&) = delete;
  UpdateSigner& operator=(const UpdateSigner&) = delete;

  // Base64 of the minisign public-key file (152 characters).
  std::string public_key_base64() const;
  // The text of a minisign signature file for `data`; `broken` damages the
  // signature so that verification fails while the format stays valid.
  std::string signature_file(const std::string& data, const std::string& file_name, bool broken) const;

 private:
  std::array<unsigned char, 8> key_id_{};
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

}  // namespace tavo_fakeshop
