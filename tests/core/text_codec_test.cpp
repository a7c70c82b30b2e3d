/*
 * Checks the utf8text helpers against fixed byte strings. IsValid, CharCount and Prefix are read
 * together over one table of valid and malformed input. Prefix is then probed with a multibyte
 * character on either side of a cut, and FromLatin1 is checked over every byte value.
 */
#include "core/text_codec.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table for the three readers: whether the bytes are valid UTF-8, how
// many characters they count, and where a cut after two characters falls.
TEST(TextCodec, ValidityCountAndPrefix) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::size_t chars;
    std::string first_two;
  };
  // Malformed rows still count: a byte that does not begin a whole valid sequence counts as one
  // character. So the sequence cut by the end counts 3, the a plus each leftover byte, and its
  // first two characters are the a and the first leftover byte.
  const Case cases[] = {
      {"empty", "", true, 0, ""},
      {"ASCII", "abc", true, 3, "ab"},
      {"NUL is a character", std::string("a\0b", 3), true, 3, std::string("a\0", 2)},
      {"two-byte e acute", "\xC3\xA9t\xC3\xA9", true, 3, "\xC3\xA9t"},
      {"Cyrillic", "\xD0\x9C\xD1\x83\xD0\xBC", true, 3, "\xD0\x9C\xD1\x83"},
      {"Japanese, three bytes each", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true, 3, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"emoji, four bytes", "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6!", true, 3, "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6"},
      {"U+10FFFF is the last", "\xF4\x8F\xBF\xBF", true, 1, "\xF4\x8F\xBF\xBF"},
      {"Latin-1 byte", "Caf\xE9", false, 4, "Ca"},
      {"Latin-1 bytes that look like a lead", "\xE9t\xE9", false, 3, "\xE9t"},
      {"stray continuation", "\x80\x80", false, 2, "\x80\x80"},
      {"sequence cut by the end", "a\xE2\x82", false, 3, "a\xE2"},
      {"overlong C0 80", "\xC0\x80", false, 2, "\xC0\x80"},
      {"overlong E0 80 AF", "\xE0\x80\xAF", false, 3, "\xE0\x80"},
      {"surrogate ED A0 80", "\xED\xA0\x80", false, 3, "\xED\xA0"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 4, "\xF4\x90"},
      {"FF", "\xFF", false, 1, "\xFF"},
      {"bad byte between characters", "\xD0\x9C\xFF\xE6\x97\xA5", false, 3, "\xD0\x9C\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8text::IsValid(c.bytes), c.valid) << c.what;
    EXPECT_EQ(utf8text::CharCount(c.bytes), c.chars) << c.what;
    // The second argument of Prefix is a character count, not a byte count: the Cyrillic row keeps
    // four bytes for two characters.
    EXPECT_EQ(utf8text::Prefix(c.bytes, 2), c.first_two) << c.what;
  }
}

TEST(TextCodec, PrefixNeverCutsASequence) {
  // 254 ASCII characters, then one of two, three and four bytes.
  const std::string head(254, 'a');
  // With 254 single-byte characters ahead, the tail is character 255. A limit of 255 must take all
  // of its bytes and a limit of 254 none of them. A limit of 1000 exceeds the 257 characters and
  // returns the text whole.
  for (const std::string tail : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x8E\xB5"}) {
    const std::string text = head + tail + "zz";
    EXPECT_EQ(utf8text::Prefix(text, 255), head + tail);
    EXPECT_EQ(utf8text::Prefix(text, 254), head);
    EXPECT_EQ(utf8text::Prefix(text, 1000), text);
    EXPECT_TRUE(utf8text::IsValid(utf8text::Prefix(text, 255)));
  }
  EXPECT_EQ(utf8text::Prefix("abc", 0), "");
}

TEST(TextCodec, Latin1BecomesItsCodePoints) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = utf8text::FromLatin1(all);
  EXPECT_TRUE(utf8text::IsValid(utf8));
  EXPECT_EQ(utf8text::CharCount(utf8), 256u);
  // Bytes 0 to 127 stay one byte each and bytes 128 to 255 become two, giving 384 bytes for 256
  // characters.
  EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
  EXPECT_EQ(utf8text::FromLatin1("Caf\xE9 \xB0\xFF"), "Caf\xC3\xA9 \xC2\xB0\xC3\xBF");
  EXPECT_EQ(utf8text::FromLatin1(std::string("\0\x7F\x80", 3)), std::string("\0\x7F\xC2\x80", 4));
  EXPECT_EQ(utf8text::FromLatin1(""), "");
}

}  // namespace
