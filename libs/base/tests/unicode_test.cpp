#include "tavo_base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo_base::unicode {
namespace {

TEST(UnicodeTrim, RemovesEveryWhiteSpaceCodePointAtEachEnd) {
  struct Case {
    std::string text, both, start, end;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {" \t\n\r\v\f", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      // no-break space, em space, ideographic space, NEL, narrow no-break space
      {"\u00A0\u2003x\u3000\u0085", "x", "x\u3000\u0085", "\u00A0\u2003x"},
      {"\u202F12,5\u2028\u2029", "12,5", "12,5\u2028\u2029", "\u202F12,5"},
      // Not White_Space: zero-width space, U+180E, word joiner, BOM.
      {"\u200Bx\u180E", "\u200Bx\u180E", "\u200Bx\u180E", "\u200Bx\u180E"},
      {"\uFEFFx\u2060", "\uFEFFx\u2060", "\uFEFFx\u2060", "\uFEFFx\u2060"},
      // Inner white space is kept, accents and astral characters untouched.
      {"\tÉté  🙂 ", "Été  🙂", "Été  🙂 ", "\tÉté  🙂"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.text), c.both) << c.text;
    EXPECT_EQ(trim_start(c.text), c.start) << c.text;
    EXPECT_EQ(trim_end(c.text), c.end) << c.text;
  }
}

TEST(UnicodeTrim, IllFormedBytesAreNotWhiteSpace) {
  // A stray continuation byte or a truncated sequence stops trimming there.
  EXPECT_EQ(trim(" \x80 "), "\x80");
  EXPECT_EQ(trim(" a\xE2\x80 "), "a\xE2\x80");
  // E2 80 (start of U+2003) cut short is not a space either.
  EXPECT_EQ(trim_end("a \xE2\x80"), "a \xE2\x80");
}

TEST(UnicodeSplit, RunsOfWhiteSpaceSeparateWords) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), Words{});
  EXPECT_EQ(split_white_space(" \u00A0\t "), Words{});
  EXPECT_EQ(split_white_space("1024 6A\u00A0123\t\n456 "), (Words{"1024", "6A", "123", "456"}));
  EXPECT_EQ(split_white_space("\u3000robe  d'été"), (Words{"robe", "d'été"}));
}

TEST(UnicodeLength, CountsCodePointsNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"été", 3},
      {"straße", 6},
      {"🙂x", 2},
      {"e\u0301", 2},  // a combining accent is its own code point
      {"日本語", 3},
      {"\xFF\xC3", 2},  // each ill-formed subpart counts once
      {"\xF0\x9F\x99", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(count_code_points(c.text), c.count) << c.text;
}

TEST(UnicodeLength, PrefixCutsAtCodePointBoundaries) {
  EXPECT_EQ(prefix_code_points("été", 2), "ét");
  EXPECT_EQ(prefix_code_points("🙂🙂🙂", 1), "🙂");
  EXPECT_EQ(prefix_code_points("abc", 0), "");
  EXPECT_EQ(prefix_code_points("abc", 64), "abc");
  const std::string long_reference = std::string(63, 'R') + "ÉÉ";
  EXPECT_EQ(prefix_code_points(long_reference, 64), std::string(63, 'R') + "É");
}

TEST(UnicodeCase, FullMappingOfTheRootLocale) {
  struct Case {
    std::string text, upper, lower;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"straße", "STRASSE", "straße"},
      {"Été à l'œil", "ÉTÉ À L'ŒIL", "été à l'œil"},
      // The root locale: the Turkish dotless/dotted i rules never apply.
      {"istanbul", "ISTANBUL", "istanbul"},
      {"İ", "İ", "i\u0307"},
      // Final sigma is context-sensitive in lower case.
      {"ΟΔΟΣ ΟΔΟΣ", "ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"ﬁ", "FI", "ﬁ"},
      {"abc123-_.", "ABC123-_.", "abc123-_."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
  }
}

TEST(UnicodeCase, IllFormedInputGivesWellFormedOutput) {
  const std::string upper = to_upper(
      "a\xFF"
      "b");
  EXPECT_EQ(upper,
            "A\uFFFD"
            "B");
  EXPECT_TRUE(is_valid_utf8(to_lower("\xC0\xAFX")));
}

TEST(UnicodeClasses, AlphabeticAndNumeric) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric;
  };
  const std::vector<Case> cases = {
      {U'a', true, false},       {U'É', true, false},      {U'ß', true, false},
      {U'日', true, false},      {U'5', false, true},      {U'²', false, true},  // superscript two
      {U'½', false, true},       {U'٣', false, true},                            // Arabic-Indic three
      {U'Ⅻ', true, true},  // a Roman numeral is a letter number: both
      {U'-', false, false},      {U' ', false, false},     {U'€', false, false},
      {U'\u0301', false, false},  // combining acute accent
      {U'🙂', false, false},     {0x110000, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(UnicodeWhiteSpace, ExactlyThePropertysMembers) {
  std::size_t members = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) members += is_white_space(c) ? 1 : 0;
  EXPECT_EQ(members, 25u);
  EXPECT_TRUE(is_white_space(U'\u1680'));
  EXPECT_TRUE(is_white_space(U'\u205F'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
}

// Validation and lossy decoding share one table: the well-formed cases keep
// their bytes, the others show where each U+FFFD goes.
TEST(UnicodeUtf8, StrictValidationAndMaximalSubpartSubstitution) {
  const std::string R = "\uFFFD";
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::vector<Case> cases = {
      {"", true, ""},
      {"plain ASCII", true, "plain ASCII"},
      {"\u007F\u0080\u07FF\u0800\uFFFF", true, "\u007F\u0080\u07FF\u0800\uFFFF"},
      {"\U00010000\U0010FFFF", true, "\U00010000\U0010FFFF"},
      {"\uD7FF\uE000\uFFFD", true, "\uD7FF\uE000\uFFFD"},
      // Overlong forms: C0/C1 and E0 80..9F, F0 80..8F never start a sequence.
      {"\xC0\xAF", false, R + R},
      {"\xE0\x80\xAF", false, R + R + R},
      {"\xF0\x80\x80\xAF", false, R + R + R + R},
      // Surrogates (ED A0..BF) and values above U+10FFFF.
      {"\xED\xA0\x80", false, R + R + R},
      {"\xF4\x90\x80\x80", false, R + R + R + R},
      {"\xF5\x80", false, R + R},
      // Truncated sequences: the bytes read so far form one subpart.
      {"\xE2\x82", false, R},
      {"a\xF0\x9F\x99"
       "b",
       false, "a" + R + "b"},
      {"\xE2\x82\xE2\x82\xAC", false, R + "€"},
      // Stray continuation bytes, each its own subpart.
      {"\x80\xBF", false, R + R},
      {"\xFF", false, R},
      // The Unicode Standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false, "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decode_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid_utf8(decode_lossy(c.bytes)));
  }
}

TEST(UnicodeUtf8, IteratorYieldsCodePointsWithOffsets) {
  const std::string text = "aé🙂\xFF";
  std::vector<char32_t> values;
  std::vector<std::size_t> offsets;
  const CodePoints points(text);
  for (auto it = points.begin(); it != points.end(); ++it) {
    values.push_back(*it);
    offsets.push_back(it.offset());
  }
  EXPECT_EQ(values, (std::vector<char32_t>{U'a', U'é', U'🙂', kReplacementCharacter}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 7}));

  std::string rebuilt;
  for (char32_t c : CodePoints("Été 🙂")) append_utf8(rebuilt, c);
  EXPECT_EQ(rebuilt, "Été 🙂");
  append_utf8(rebuilt, 0xD800);
  append_utf8(rebuilt, 0x110000);
  EXPECT_EQ(rebuilt, "Été 🙂\uFFFD\uFFFD");
}

}  // namespace
}  // namespace tavo_base::unicode
