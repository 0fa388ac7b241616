// Declared in tavo_app_lib::import (import::save_download), kept with the other files.

#include "files/downloads.hpp"

#include <filesystem>

#include "tavo_app_lib/host.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/unicode.hpp"

namespace tavo_app_lib::import {

using tavo_core::AppError;

// The name is checked before any folder is created, so a refused name leaves nothing on disk. Each
// failure is returned as a server error, and success gives the full path.
std::expected<std::string, AppError> save_download(Host& host, std::string_view name, std::string_view text,
                                                   const DownloadOptions& options) {
  const std::filesystem::path downloads = host.downloads_dir();
  if (downloads.empty()) return std::unexpected(AppError::server("dossier Téléchargements introuvable"));
  // The name must stay a file of the folder: never a path, never the folder
  // itself or its parent.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::unexpected(AppError::server("nom de fichier invalide"));
  }
  std::filesystem::path folder = downloads / kDownloadsSubfolder;
  // Appending an empty part would add a trailing separator to the path, hence the test.
  if (!options.subfolder.empty()) folder /= std::string(options.subfolder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists is not an error here.
  if (error) return std::unexpected(AppError::server(error.message()));
  const std::filesystem::path path = folder / std::string(name);
  std::string bytes = options.byte_order_mark ? "\xEF\xBB\xBF" : "";
  bytes += text;
  if (auto written = tavo_base::write_file_atomic(path, bytes); !written) {
    return std::unexpected(AppError::server(written.error()));
  }
  // Reached only once the file is written, so the file manager has something to show.
  if (options.reveal) host.reveal_path(path);
  return path.string();
}

// The first pass blanks line breaks and notes whether quotes are needed; the second doubles the
// inner quotes, so a;"b" becomes "a;""b""".
std::string csv_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool quote = false;
  for (const char c : text) {
    // A NUL of a shop text would end the cell for many readers.
    if (c == '\n' || c == '\r' || c == '\0') {
      out += ' ';
      continue;
    }
    if (c == ';' || c == '"') quote = true;
    out += c;
  }
  if (!quote) return out;
  std::string quoted = "\"";
  for (const char c : out) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Other characters are dropped, not replaced: "prix été/2.csv" gives "prixété2.csv". The result
// can still be empty, "." or "..", which save_download refuses.
std::string safe_file_name(std::string_view text) {
  std::string out;
  for (const char32_t c : tavo_base::unicode::CodePoints(text)) {
    if (tavo_base::unicode::is_alphabetic(c) || tavo_base::unicode::is_numeric(c) || c == '-' || c == '.' || c == '_') {
      tavo_base::unicode::append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace tavo_app_lib::import
