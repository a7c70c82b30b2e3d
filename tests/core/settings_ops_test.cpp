#include "core/settings_ops.h"

#include <gtest/gtest.h>

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ParseSettingInteger, DecimalOrHexElseZero) {
  struct Case { std::string text; std::int32_t value; };
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"-1", -1},
      {"+7", 7},
      {"0999", 999},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},  // beyond 32 bits
      {"-2147483649", 0},
      {"0x1A", 26},
      {"0X1a", 26},
      {"0x0", 0},
      {"0x7FFFFFFF", 2147483647},
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"0x000000001", 1},
      {"0x100000000", 0},
      {"0x", 0},  // too short for hex, and no decimal
      {"0xG", 0},
      {"0x-1", 0},
      {"0x+1", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"+-1", 0},
      {"--1", 0},
      {"1 2", 0},
      {" 1", 0},
      {"1.5", 0},
      {"1e3", 0},
      {"$10", 0},
      {"abc", 0},
      {std::string("1\0", 2), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSettingInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

// The file is UTF-8; a value an earlier version stored in ISO-8859-1 is not
// valid UTF-8 and is converted from it, so nothing stored is lost. Paths are
// the file system's bytes and never converted. Every value is cut to 2047
// characters, never inside one.
TEST(SettingText, Utf8StaysEarlierLatin1IsConvertedPathsStayBytes) {
  const std::string cyrillic = "\xD0\x9C\xD1\x83\xD0\xBC\xD0\xB8\xD0\xB9 \xD0\xA2\xD1\x80\xD0\xBE\xD0\xBB\xD0\xBB\xD1\x8C";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  std::string cyrillic_long, cyrillic_2047;
  for (int i = 0; i < 3000; ++i) {
    cyrillic_long += "\xD0\x96";
    if (i < 2047) cyrillic_2047 += "\xD0\x96";
  }
  struct Case {
    const char* what;
    std::string stored;
    std::string text;  // SettingText
    std::string path;  // SettingPath
  };
  const Case cases[] = {
      {"ASCII", "Rock", "Rock", "Rock"},
      {"UTF-8 Cyrillic", cyrillic, cyrillic, cyrillic},
      {"UTF-8 Japanese", japanese, japanese, japanese},
      {"UTF-8 e acute stays one character", "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Latin-1 from an earlier version", "Caf\xE9 \xC0 l'\xEEle", "Caf\xC3\xA9 \xC3\x80 l'\xC3\xAEle",
       "Caf\xE9 \xC0 l'\xEEle"},
      {"Latin-1 that looks half like UTF-8", "\xC3t\xE9", "\xC3\x83t\xC3\xA9", "\xC3t\xE9"},
      {"long ASCII", std::string(3000, 'v'), std::string(2047, 'v'), std::string(2047, 'v')},
      {"long UTF-8: 2047 characters, 4094 bytes", cyrillic_long, cyrillic_2047, cyrillic_2047},
      {"long Latin-1: 2047 characters", std::string(3000, '\xE9'), Repeat("\xC3\xA9", 2047),
       std::string(2047, '\xE9')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingText(c.stored), c.text) << c.what;
    EXPECT_EQ(SettingPath(c.stored), c.path) << c.what;
  }
}

}  // namespace
