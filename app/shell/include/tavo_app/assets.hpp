#pragma once
// The page's files, stored inside the executable by the build exactly as
// they are served, with what the content security policy needs to admit its
// scripts.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_app {

struct EmbeddedFile {
  std::string_view path;  // absolute within the page, "/index.html"
  std::string_view content_type;
  // The file's bytes. They are served as they are, without decoding or a
  // copy: nothing stands between the window's first request and its answer.
  std::span<const unsigned char> data;

  std::string_view bytes() const { return {reinterpret_cast<const char*>(data.data()), data.size()}; }
};

// Inline scripts of one page document, as policy sources ("'sha256-…'").
struct DocumentHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const EmbeddedFile> files;
  // The window's own script, run in every page document before the page's.
  std::string_view init_script;
  // Scripts every page document may run, as policy sources.
  std::span<const std::string_view> global_script_hashes;
  std::span<const DocumentHashes> document_hashes;

  // Exact lookup; a path without its leading "/" gets one first.
  const EmbeddedFile* find(std::string_view path) const;
  // The global hashes, then those of the document at `path`.
  std::vector<std::string_view> policy_hashes(std::string_view path) const;
};

// The table the build generated from the page's build output.
const AssetTable& embedded_assets();

}  // namespace tavo_app
