/*
 * Finds embedded files by path and collects the script hashes that apply to a document, scanning
 * the table in order.
 */
#include "tavo_app/assets.hpp"

namespace tavo_app {

const EmbeddedFile* AssetTable::find(std::string_view path) const {
  // Declared outside the branch because `path` goes on viewing it during the search.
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
    // Compared exactly, without the leading slash `find` would add.
    if (document.path == path) out.insert(out.end(), document.hashes.begin(), document.hashes.end());
  }
  return out;
}

}  // namespace tavo_app
