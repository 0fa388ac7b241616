// The separator is guessed from the first lines: the candidate that occurs
// most, and as often on every line, outside quoted fields.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "readers.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_import/read.hpp"

namespace tavo_import {

namespace {

constexpr std::size_t kLinesLooked = 20;
// In order of preference: on equal scores the later one wins.
constexpr std::array<char, 4> kCandidates = {';', '\t', ',', '|'};

std::size_t count_outside_quotes(std::string_view line, char candidate) {
  std::size_t count = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == candidate && !quoted) {
      ++count;
    }
  }
  return count;
}

// The first lines a guess looks at, blank ones left out; `blank` says
// whether a line is.
template <class Blank>
std::vector<std::string_view> sample_lines(std::string_view text, Blank blank) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < kLinesLooked) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!blank(line)) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The candidates, the quote and the line end are ASCII: they are found
// alike in the bytes of any encoding the reader takes as they are.
char detect_in_lines(const std::vector<std::string_view>& lines) {
  char best = kCandidates.back();
  std::size_t best_score = 0;
  for (char candidate : kCandidates) {
    std::size_t score = 0;
    if (!lines.empty()) {
      std::size_t first = count_outside_quotes(lines.front(), candidate);
      if (first != 0) {
        bool steady = true;
        for (std::size_t i = 1; i < lines.size() && steady; ++i) {
          steady = count_outside_quotes(lines[i], candidate) == first;
        }
        score = first + (steady ? 1000 : 0);
      }
    }
    if (score >= best_score) {
      best = candidate;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

char detect_separator(std::string_view text) {
  return detect_in_lines(
      sample_lines(text, [](std::string_view line) { return tavo_base::unicode::trim(line).empty(); }));
}

char detect_separator_windows_1252(std::string_view bytes) {
  std::string decoded;
  return detect_in_lines(sample_lines(bytes, [&decoded](std::string_view line) {
    decoded.clear();
    append_windows_1252(decoded, line);
    return tavo_base::unicode::trim(decoded).empty();
  }));
}

}  // namespace tavo_import
