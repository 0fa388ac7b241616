/*
 * Formats amounts, dates and cells for the accounting exports. Dates are cut by character position
 * without being validated, and short or odd text gives empty parts rather than an error.
 */
#include "tavo_core/accounting_text.hpp"

#include "tavo_base/unicode.hpp"

namespace tavo_core::accounting {

namespace {

using tavo_base::unicode::count_code_points;
using tavo_base::unicode::prefix_code_points;

// Characters [at, at + count) of the date, empty when the text is too short.
std::string_view part(std::string_view text, std::size_t at, std::size_t count) {
  // Counting code points keeps a multi-byte character whole. For "2024-0", asking for two
  // characters at 5 finds one, so the result is empty.
  const std::string_view rest = text.substr(prefix_code_points(text, at).size());
  const std::string_view wanted = prefix_code_points(rest, count);
  return count_code_points(wanted) == count ? wanted : std::string_view{};
}

}  // namespace

std::string fr(const tavo_base::Decimal& value) {
  const tavo_base::Decimal rounded = value.round(2, tavo_base::Rounding::HalfAwayFromZero);
  // Returning early keeps a tiny negative amount such as -0.004 from showing a minus sign.
  if (rounded.is_zero()) return "0,00";
  // Restores trailing zeros, so 1234.5 ends as 1234,50. If the rescale fails, the rounded value is
  // printed as it is.
  std::string text = rounded.rescale(2).value_or(rounded).to_string();
  if (const auto point = text.find('.'); point != std::string::npos) text[point] = ',';
  return text;
}

// 2024-03-05 gives 050324 in short form and 05/03/2024 otherwise. In the long form the slashes
// stay even when parts are missing.
std::string dmy(std::string_view date, bool short_form) {
  const std::string_view day = part(date, 8, 2);
  const std::string_view month = part(date, 5, 2);
  if (short_form) {
    std::string out(day);
    out += month;
    out += part(date, 2, 2);
    return out;
  }
  // A date under four characters is kept whole in the year's place, so "24" gives //24.
  const std::string_view year = count_code_points(date) < 4 ? date : part(date, 0, 4);
  std::string out(day);
  out += '/';
  out += month;
  out += '/';
  out += year;
  return out;
}

// Quotes only when the separator or a quote occurs, doubling inner quotes: a"b becomes "a""b".
// Control characters replaced by a space never trigger quoting.
std::string field(std::string_view text, char separator) {
  std::string cell;
  cell.reserve(text.size());
  bool quote = false;
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') {
      cell += ' ';
      continue;
    }
    quote = quote || c == separator || c == '"';
    cell += c;
  }
  if (!quote) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace tavo_core::accounting
