// Minisign signatures of update packages (Ed25519, libsodium).

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

#include "tavo_base/base64.hpp"
#include "updates/updates.hpp"

namespace tavo_app_lib::updates {

namespace {

// Keys and signatures share one layout: two letters for the algorithm, this many bytes of key id,
// then the key or the signature itself.
constexpr std::size_t kKeyIdBytes = 8;

// The lines of a minisign file, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. A final newline adds no empty
  // line: "a\nb\n" gives two.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this, npos + 1 would wrap to 0, nothing would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// Base64 is undone twice: once for the whole key file, then for its second line, which holds the
// key.
std::expected<PublicKey, std::string> read_public_key(std::string_view base64) {
  const auto file = tavo_base::base64::decode(base64);
  if (!file) return std::unexpected("clé publique illisible");
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return std::unexpected("clé publique illisible");
  const auto raw = tavo_base::base64::decode(lines[1]);
  // The exact size, 2 + 8 + 32 = 42 bytes, is what allows the two fixed-length copies below.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || !raw->starts_with("Ed")) {
    return std::unexpected("clé publique illisible");
  }
  PublicKey out;
  std::memcpy(out.key_id.data(), raw->data() + 2, kKeyIdBytes);
  std::memcpy(out.key.data(), raw->data() + 2 + kKeyIdBytes, out.key.size());
  return out;
}

}  // namespace

// Refuses at the first mismatch, in this order: the form of both files, the key id, the signature
// over the data, then the signature over the trusted comment. Success needs all of them.
std::expected<void, std::string> verify_signature(std::string_view public_key_base64, std::string_view signature_base64,
                                                  std::string_view data) {
  // Needed before other libsodium calls; a repeated call returns 1, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return std::unexpected("libsodium indisponible");
  const auto key = read_public_key(public_key_base64);
  if (!key) return std::unexpected(key.error());

  const auto file = tavo_base::base64::decode(signature_base64);
  if (!file) return std::unexpected("signature illisible");
  const auto lines = lines_of(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The four lines are an untrusted comment, the signature, the trusted comment and a second
  // signature that covers the first one and that comment.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted)) {
    return std::unexpected("signature illisible");
  }
  const auto signature = tavo_base::base64::decode(lines[1]);
  const auto global = tavo_base::base64::decode(lines[3]);
  // 2 + 8 + 64 = 74 bytes for the first signature and 64 for the second. The verify calls take
  // bare pointers without a length, so a shorter text must not get past here.
  if (!signature || signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return std::unexpected("signature illisible");
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return std::unexpected("signature illisible");
  // Only tells a wrong key apart from damaged data in the error; the id proves nothing by itself.
  if (std::memcmp(signature->data() + 2, key->key_id.data(), kKeyIdBytes) != 0) {
    return std::unexpected("signature faite par une autre clé");
  }
  const std::string_view sig = std::string_view(*signature).substr(2 + kKeyIdBytes);

  bool valid = false;
  if (algorithm == "ED") {
    // Prehashed: the signature covers the BLAKE2b-512 digest of the data.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes(data), data.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(bytes(sig), digest.data(), digest.size(), key->key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(bytes(sig), bytes(data), data.size(), key->key.data()) == 0;
  }
  if (!valid) return std::unexpected("signature invalide");

  // The trusted comment is signed together with the signature.
  std::string signed_comment(sig);
  // The signed message is the 64 raw signature bytes followed by the comment's text without its
  // "trusted comment: " label.
  signed_comment += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), key->key.data()) != 0) {
    return std::unexpected("commentaire de signature invalide");
  }
  return {};
}

}  // namespace tavo_app_lib::updates
