#include "core/settings_ops.h"

#include <charconv>
#include <string_view>

#include "platform/utf8.h"

namespace {

constexpr char kHexPrefix = '0';
constexpr std::size_t kHexPrefixLength = 2;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

}  // namespace

std::int32_t ParseSettingInteger(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.size() > kHexPrefixLength && text[0] == kHexPrefix && (text[1] == 'x' || text[1] == 'X')) {
    std::uint32_t bits = 0;
    auto [end, ec] = std::from_chars(first + kHexPrefixLength, last, bits, kHexBase);
    if (ec != std::errc() || end != last) return 0;
    return static_cast<std::int32_t>(bits);
  }
  // from_chars takes a "-" but no "+".
  if (!text.empty() && text[0] == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return 0;
  }
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value, kDecimalBase);
  if (ec != std::errc() || end != last) return 0;
  return value;
}

std::string SettingText(const std::string& stored) {
  if (utf8text::IsValid(stored)) return utf8text::Prefix(stored, kMaxSettingLength);
  return utf8text::FromLatin1(std::string_view(stored).substr(0, kMaxSettingLength));
}

std::string SettingPath(const std::string& stored) {
  // Counted as characters where the bytes are UTF-8, so a UTF-8 path is
  // never cut inside a character; other bytes count one each.
  return utf8text::Prefix(stored, kMaxSettingLength);
}
