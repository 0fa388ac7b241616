#pragma once
// A journal as the file an accounting software imports: the statutory
// tab-separated FEC, or one of four semicolon-separated import layouts.
// Every line ends with CR LF; the byte-order mark is the writer's to add.

#include <span>
#include <string>

#include "tavo_core/accounting_format.hpp"
#include "tavo_core/accounting_records.hpp"

namespace tavo_core::accounting {

// The name the format travels as: "fec", "csv", "sage", "ebp", "pennylane".
std::string_view format_name(Format format);

std::string write(std::span<const Entry> entries, Format format, const Settings& settings);

}  // namespace tavo_core::accounting
