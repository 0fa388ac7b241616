#pragma once
// The bytes that matter to a reader of delimited text, found sixty-four at a
// time: in a file of one-character cells every other byte ends a field, and
// looking at the bytes one by one would cost more than the rest of the
// reading.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavo_import {

// Sixty-four bytes' worth of classes, bit i for byte i.
struct ByteMasks {
  static constexpr std::size_t kBytes = 64;

  std::uint64_t field_ends = 0;  // the separator, LF or CR
  std::uint64_t line_ends = 0;   // LF or CR
  std::uint64_t quotes = 0;
  std::uint64_t spaces = 0;  // ASCII white space (tab to carriage return, space)
  std::uint64_t high = 0;    // past ASCII
};

// The classes of the `count` bytes from `bytes` (up to 64 of them).
[[gnu::always_inline]] inline ByteMasks byte_masks(const char* bytes, std::size_t count, char separator) {
  ByteMasks masks;
#if defined(__SSE2__)
  if (count >= ByteMasks::kBytes) {
    const __m128i separators = _mm_set1_epi8(separator);
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i below_tab = _mm_set1_epi8('\t' - 1);
    const __m128i past_carriage_return = _mm_set1_epi8('\r' + 1);
    auto bits = [](__m128i lanes, std::size_t lane) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(lanes))) << (16 * lane);
    };
    for (std::size_t lane = 0; lane < ByteMasks::kBytes / 16; ++lane) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + (16 * lane)));
      __m128i lines = _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return));
      // Bytes past ASCII compare as negative: never within tab to CR.
      __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(chunk, below_tab), _mm_cmplt_epi8(chunk, past_carriage_return));
      masks.line_ends |= bits(lines, lane);
      masks.field_ends |= bits(_mm_or_si128(lines, _mm_cmpeq_epi8(chunk, separators)), lane);
      masks.quotes |= bits(_mm_cmpeq_epi8(chunk, quote), lane);
      masks.spaces |= bits(_mm_or_si128(controls, _mm_cmpeq_epi8(chunk, space)), lane);
      masks.high |= bits(chunk, lane);
    }
    return masks;
  }
#endif
  for (std::size_t i = 0; i < std::min(count, ByteMasks::kBytes); ++i) {
    char c = bytes[i];
    auto bit = [i](bool set) { return static_cast<std::uint64_t>(set) << i; };
    masks.line_ends |= bit(c == '\n' || c == '\r');
    masks.field_ends |= bit(c == '\n' || c == '\r' || c == separator);
    masks.quotes |= bit(c == '"');
    masks.spaces |= bit(c == ' ' || (c >= '\t' && c <= '\r'));
    masks.high |= bit(static_cast<unsigned char>(c) >= 0x80);
  }
  return masks;
}

// Where fields end, from any position on.
class FieldEnds {
 public:
  FieldEnds(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // The first separator or line end at or after `from`, or the text's size
  // when none follows.
  std::size_t next(std::size_t from) {
    if (from < block_ || from - block_ >= kBlock) load(from);
    std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (from - block_));
    while (ahead == 0) {
      if (text_.size() - block_ <= kBlock) return text_.size();
      load(block_ + kBlock);
      ahead = mask_;
    }
    return block_ + static_cast<std::size_t>(std::countr_zero(ahead));
  }

 private:
  static constexpr std::size_t kBlock = ByteMasks::kBytes;

  void load(std::size_t at) {
    block_ = at;
    mask_ = byte_masks(text_.data() + at, text_.size() - at, separator_).field_ends;
  }

  std::string_view text_;
  char separator_;
  // The block loaded: where it starts (none at first) and its field ends.
  std::size_t block_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t mask_ = 0;
};

}  // namespace tavo_import
