// tavo-embed-assets: turns the page's build output into a C++ table that the
// executable carries, every file brotli-compressed, with its content type and
// the script hashes the content security policy needs.
//
//   tavo-embed-assets DIST_DIR INIT_SCRIPT OUT_CPP OUT_MANIFEST
//
// The manifest (JSON) lists what was embedded and the policy of each page
// document, for the page tests.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavo_app/page_policy.hpp"
#include "tavo_base/sha256.hpp"

namespace fs = std::filesystem;

namespace {

struct FileEntry {
  std::string path;  // "/assets/…"
  std::string type;
  std::string plain;
  std::string compressed;
  std::vector<std::string> inline_hashes;  // page documents only
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string content_type(const std::string& path) {
  static const std::vector<std::pair<std::string, std::string>> kTypes = {
      {".html", "text/html"},         {".js", "text/javascript"},     {".mjs", "text/javascript"},
      {".css", "text/css"},           {".json", "application/json"},  {".map", "application/json"},
      {".svg", "image/svg+xml"},      {".ico", "image/vnd.microsoft.icon"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},        {".gif", "image/gif"},
      {".webp", "image/webp"},        {".woff", "font/woff"},         {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},           {".otf", "font/otf"},           {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::string compress(const std::string& plain, const std::string& type) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  const BrotliEncoderMode mode = type.starts_with("font/") ? BROTLI_MODE_FONT
                                 : type.starts_with("text/") || type.find("json") != std::string::npos
                                     ? BROTLI_MODE_TEXT
                                     : BROTLI_MODE_GENERIC;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(size);
  return out;
}

// Inline <script> bodies of a page document (those without a src).
std::vector<std::string> inline_script_hashes(const std::string& html) {
  static const std::regex kScript(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
  static const std::regex kSrc(R"(\bsrc\s*=)", std::regex::icase);
  std::vector<std::string> hashes;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kScript); it != std::sregex_iterator(); ++it) {
    if (std::regex_search((*it)[1].str(), kSrc)) continue;
    hashes.push_back(tavo_app::script_hash_source((*it)[2].str()));
  }
  return hashes;
}

// A C++ string literal; bytes outside printable ASCII as three-digit octal
// escapes, which never run into the next character.
std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out << "0x" << kHex[byte >> 4] << kHex[byte & 15] << ',';
    if (i % 24 == 23) out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tavo-embed-assets DIST_DIR INIT_SCRIPT OUT_CPP OUT_MANIFEST\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    const std::string init_script = read_file(argv[2]);

    std::vector<FileEntry> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      FileEntry file;
      file.path = "/" + fs::relative(entry.path(), dist).generic_string();
      file.type = content_type(file.path);
      file.plain = read_file(entry.path());
      file.compressed = compress(file.plain, file.type);
      if (file.path.ends_with(".html")) file.inline_hashes = inline_script_hashes(file.plain);
      files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    if (std::none_of(files.begin(), files.end(), [](const FileEntry& f) { return f.path == "/index.html"; })) {
      throw std::runtime_error(dist.string() + " holds no index.html");
    }
    const std::string init_hash = tavo_app::script_hash_source(init_script);

    std::ostringstream cpp;
    cpp << "// Generated by tavo-embed-assets from the page's build output. Do not edit.\n"
        << "#include \"tavo_app/assets.hpp\"\n\nnamespace tavo_app {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      cpp << "// " << files[i].path << "\nconst unsigned char kData" << i << "[] = {\n";
      write_bytes(cpp, files[i].compressed);
      cpp << "};\n";
      if (!files[i].inline_hashes.empty()) {
        cpp << "const std::string_view kHashes" << i << "[] = {";
        for (const auto& hash : files[i].inline_hashes) cpp << cpp_string(hash) << ", ";
        cpp << "};\n";
      }
      cpp << "\n";
    }
    cpp << "const EmbeddedFile kFiles[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      cpp << "    {" << cpp_string(files[i].path) << ", " << cpp_string(files[i].type) << ", {kData" << i
          << ", sizeof kData" << i << "}, " << files[i].plain.size() << "},\n";
    }
    cpp << "};\n\nconst std::string_view kGlobalHashes[] = {" << cpp_string(init_hash) << "};\n\n";
    cpp << "const DocumentHashes kDocumentHashes[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i].path.ends_with(".html")) continue;
      cpp << "    {" << cpp_string(files[i].path) << ", "
          << (files[i].inline_hashes.empty() ? std::string("{}") : "kHashes" + std::to_string(i)) << "},\n";
    }
    cpp << "};\n\nconst char kInitScript[] = " << cpp_string(init_script) << ";\n\n";
    cpp << "}  // namespace\n\nconst AssetTable& embedded_assets() {\n"
        << "  static const AssetTable table{kFiles, {kInitScript, sizeof kInitScript - 1}, kGlobalHashes, "
           "kDocumentHashes};\n  return table;\n}\n\n}  // namespace tavo_app\n";

    nlohmann::ordered_json manifest;
    manifest["files"] = nlohmann::json::array();
    manifest["policies"] = nlohmann::json::object();
    for (const FileEntry& file : files) {
      manifest["files"].push_back({{"path", file.path},
                                   {"type", file.type},
                                   {"size", file.plain.size()},
                                   {"compressed", file.compressed.size()},
                                   {"sha256", tavo_base::sha256_hex(file.plain)}});
      if (file.path.ends_with(".html")) {
        std::vector<std::string_view> hashes = {init_hash};
        hashes.insert(hashes.end(), file.inline_hashes.begin(), file.inline_hashes.end());
        manifest["policies"][file.path] = tavo_app::document_policy(hashes);
      }
    }

    // Written through a temporary file so that an interrupted run never
    // leaves half a table for the next build to compile.
    for (const auto& [target, text] : {std::pair{fs::path(argv[3]), cpp.str()},
                                       std::pair{fs::path(argv[4]), manifest.dump(2) + "\n"}}) {
      const fs::path temporary = target.string() + ".tmp";
      std::ofstream(temporary, std::ios::binary) << text;
      fs::rename(temporary, target);
    }
  } catch (const std::exception& e) {
    std::cerr << "tavo-embed-assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
