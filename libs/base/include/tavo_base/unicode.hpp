#pragma once
// Unicode text handling shared by every layer: trimming and splitting on the
// White_Space property, lengths in code points, case mapping, character
// classes and UTF-8 validation and repair.
//
// Texts are UTF-8 in std::string / std::string_view. Functions that read a
// text never fail on ill-formed input: each maximal ill-formed subpart reads
// as one U+FFFD, the same reading that decode_lossy writes out.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_base::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One code point read from UTF-8: its value (U+FFFD for an ill-formed
// subpart) and the number of bytes it took (1 to 4; 0 only at the end).
struct Decoded {
  char32_t value;
  std::size_t length;
};

// Reads the code point that starts at `offset` (which must be < text.size()).
Decoded decode_at(std::string_view text, std::size_t offset);

// Appends the UTF-8 form of `code_point`; surrogates and values above
// U+10FFFF are written as U+FFFD so the output stays well-formed.
void append_utf8(std::string& out, char32_t code_point);

// Forward iteration over the code points of a UTF-8 text:
//   for (char32_t c : CodePoints(text)) …
// The iterator also tells the byte offset of the current code point, which
// lets callers cut the text at code-point boundaries.
class CodePoints {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char32_t;

    iterator() = default;
    iterator(std::string_view text, std::size_t offset) : text_(text), offset_(offset) { load(); }

    char32_t operator*() const { return current_.value; }
    std::size_t offset() const { return offset_; }
    std::size_t length() const { return current_.length; }
    iterator& operator++() {
      offset_ += current_.length;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return offset_ == other.offset_; }

   private:
    void load() { current_ = offset_ < text_.size() ? decode_at(text_, offset_) : Decoded{0, 0}; }

    std::string_view text_;
    std::size_t offset_ = 0;
    Decoded current_{0, 0};
  };

  explicit CodePoints(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

// The White_Space property: tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t code_point);

// Removes White_Space code points from both ends, the start or the end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The words of `text` separated by runs of White_Space; no empty word.
std::vector<std::string_view> split_white_space(std::string_view text);

// The length of `text` in code points (Unicode scalar values), not bytes.
std::size_t count_code_points(std::string_view text);

// The first `count` code points of `text` (all of it when shorter).
std::string_view prefix_code_points(std::string_view text, std::size_t count);

// Full, context-sensitive case mapping of the root locale, so the user's
// locale never changes the result: "straße" → "STRASSE", a final Σ lowers to ς.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// The Alphabetic property (letters, letter numbers, many marks).
bool is_alphabetic(char32_t code_point);
// A numeric general category: decimal digits (Nd), letter numbers (Nl) and
// other numbers (No: superscripts, fractions, circled digits…).
bool is_numeric(char32_t code_point);

// Strict UTF-8: overlong forms, surrogates, values above U+10FFFF and
// truncated sequences are all ill-formed.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as well-formed UTF-8: each maximal ill-formed subpart becomes one
// U+FFFD (the Unicode "substitution of maximal subparts" practice).
std::string decode_lossy(std::string_view bytes);

}  // namespace tavo_base::unicode
