#pragma once
// Helpers shared by the JSON sources of this library only.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "tavo_base/json.hpp"

namespace tavo_base::json {

// Length of the valid UTF-8 sequence at `p` (at most `n` bytes), 0 if invalid.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n);
// Bytes from `p` (at most `n`) up to the first quote, backslash, control
// character or invalid UTF-8 sequence: the part of a string's text that
// stands for itself.
std::size_t plain_string_run(const unsigned char* p, std::size_t n);
// " at line {} column {}" for the byte offset `index` of `text`.
std::string position_suffix(std::string_view text, std::size_t index);
// A JSON number token to the nearest double; false when it overflows.
bool parse_double(const char* first, const char* last, double& out);
// An untyped value of the node, as Value mode sees it (each key once, last value).
nlohmann::json to_untyped(Node node);
// Compact text of an untyped value with this writer's number forms.
void write_untyped(std::string& out, const nlohmann::json& value);

// Where a check of the written form stands in its text (see
// Kind::skip_written).
struct WrittenScan {
  const char* at;
  const char* end;
  int depth = 0;
};
// The written forms of the built-in kinds: an unsigned integer up to `max`,
// a signed one within [min, max], a boolean, a string without escapes.
bool skip_written_unsigned(WrittenScan& scan, std::uint64_t max);
bool skip_written_signed(WrittenScan& scan, std::int64_t min, std::int64_t max);
bool skip_written_bool(WrittenScan& scan);
bool skip_written_string(WrittenScan& scan);
// The keys of a record's fields as its written form carries them, the "{" or
// "," before each included; none when that form is not checked.
std::vector<std::string> written_keys(const std::vector<RecordBase::Field>& fields);

inline constexpr std::string_view kDecimalExpected = "a Decimal type representing a fixed-point number";

}  // namespace tavo_base::json
