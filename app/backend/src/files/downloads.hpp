#pragma once
// Text files handed to the user: written into the "Vardelle" folder of the
// Downloads folder (or a folder inside it), with a UTF-8 byte-order mark
// unless the file's format forbids one, then shown in the file manager.
// Declared in tavo_app_lib::import (import::save_download), kept with the other files.

#include <expected>
#include <string>
#include <string_view>

#include "tavo_base/app_error.hpp"

namespace tavo_app_lib {
class Host;
}

namespace tavo_app_lib::import {

struct DownloadOptions {
  std::string_view subfolder;   // a folder of "Vardelle", created when missing; empty: none
  bool byte_order_mark = true;  // spreadsheets need it to read UTF-8
  bool reveal = true;           // false: the caller shows the file once it is done with it
};

// Writes `text` as `name`, replacing any earlier file, and returns the path.
// `name` must be a plain file name: names from outside text go through
// safe_file_name first.
std::expected<std::string, tavo_core::AppError> save_download(Host& host, std::string_view name, std::string_view text,
                                                              const DownloadOptions& options = {});

// One cell of a semicolon-separated file: line breaks become blanks, and a
// cell holding ";" or '"' is quoted with its quotes doubled.
std::string csv_field(std::string_view text);

// Keeps letters and digits (in the Unicode sense) and "-", "." and "_".
std::string safe_file_name(std::string_view text);

}  // namespace tavo_app_lib::import
