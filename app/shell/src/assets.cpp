#include "tavo_app/assets.hpp"

#include <brotli/decode.h>

namespace tavo_app {

const EmbeddedFile* AssetTable::find(std::string_view path) const {
  std::string absolute;
  if (!path.starts_with('/')) {
    absolute = "/";
    absolute += path;
    path = absolute;
  }
  for (const EmbeddedFile& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::vector<std::string_view> AssetTable::policy_hashes(std::string_view path) const {
  std::vector<std::string_view> out(global_script_hashes.begin(), global_script_hashes.end());
  for (const DocumentHashes& document : document_hashes) {
    if (document.path == path) out.insert(out.end(), document.hashes.begin(), document.hashes.end());
  }
  return out;
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.plain_size, '\0');
  std::size_t written = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      file.compressed.size(), file.compressed.data(), &written, reinterpret_cast<std::uint8_t*>(out.data()));
  // The table records each file's size: anything else means a damaged table.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != file.plain_size) {
    return std::unexpected("fichier embarqué illisible : " + std::string(file.path));
  }
  return out;
}

}  // namespace tavo_app
