/*
 * Converts tag text between stored bytes and UTF-8 strings for four encodings: Latin-1, UTF-16
 * with an optional byte order mark, UTF-16 big endian without a mark, and UTF-8. Decode picks the
 * routine for the encoding, and bad input becomes U+FFFD rather than an error. DecodeFirst cuts
 * one value at an encoding-sized zero terminator and hands back the remainder, and DecodeAll
 * repeats this to get every value. For writing, EncodingFor picks Latin-1 when the text fits and
 * UTF-16 otherwise, and Encode and Terminator produce the matching bytes.
 */
#include "core/text_codec.h"

#include <optional>

#include "platform/utf8.h"

namespace id3text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLastLatin1 = 0xFF;
constexpr char32_t kSurrogateFirst = 0xD800, kLowSurrogateFirst = 0xDC00, kSurrogateLast = 0xDFFF;
constexpr unsigned char kMarkLittle[2] = {0xFF, 0xFE};
constexpr unsigned char kMarkBig[2] = {0xFE, 0xFF};

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Pairs bytes into 16-bit units. A high surrogate followed by a low one forms a single code point,
// a lone surrogate becomes U+FFFD, and an odd trailing byte adds one more U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t {
    const char32_t a = Byte(bytes, 2 * k), b = Byte(bytes, 2 * k + 1);
    return bigEndian ? (a << 8) | b : (b << 8) | a;
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t u = unit(k);
    if (u >= kSurrogateFirst && u < kLowSurrogateFirst && k + 1 < units) {
      const char32_t low = unit(k + 1);
      if (low >= kLowSurrogateFirst && low <= kSurrogateLast) {
        // For example, units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        utf8text::Append(out, 0x10000 + ((u - kSurrogateFirst) << 10) + (low - kLowSurrogateFirst));
        ++k;
        continue;
      }
    }
    utf8text::Append(out, (u >= kSurrogateFirst && u <= kSurrogateLast) ? kReplacement : u);
  }
  if (bytes.size() % 2 != 0) utf8text::Append(out, kReplacement);  // a unit cut in half
  return out;
}

// Each code point of UTF-8 text in turn; invalid bytes give U+FFFD.
template <typename Visit>
void ForEachCodePoint(std::string_view utf8, Visit visit) {
  std::size_t i = 0;
  while (i < utf8.size()) visit(utf8text::Next(utf8, i).value_or(kReplacement));
}

}  // namespace

bool IsEncoding(std::uint8_t byte) { return byte <= kUtf8; }

std::size_t TerminatorSize(Encoding encoding) {
  return encoding == kUtf16 || encoding == kUtf16BigEndian ? 2 : 1;
}

std::size_t FindTerminator(Encoding encoding, std::string_view bytes) {
  if (TerminatorSize(encoding) == 1) return bytes.find('\0');
  // Stepping by two matches only zero pairs aligned to a unit. For bytes 41 00 00 42, the pairs
  // checked are (41,00) and (00,42), so there is no false split.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
  }
  return std::string_view::npos;
}

std::string Decode(Encoding encoding, std::string_view bytes) {
  switch (encoding) {
    case kLatin1:
      return utf8text::FromLatin1(bytes);
    case kUtf16: {
      if (bytes.size() >= 2 && Byte(bytes, 0) == kMarkLittle[0] && Byte(bytes, 1) == kMarkLittle[1]) {
        return DecodeUtf16(bytes.substr(2), false);
      }
      if (bytes.size() >= 2 && Byte(bytes, 0) == kMarkBig[0] && Byte(bytes, 1) == kMarkBig[1]) {
        return DecodeUtf16(bytes.substr(2), true);
      }
      // Without a mark, the text is read as little endian.
      return DecodeUtf16(bytes, false);
    }
    case kUtf16BigEndian:
      return DecodeUtf16(bytes, true);
    case kUtf8: {
      std::string out;
      out.reserve(bytes.size());
      ForEachCodePoint(bytes, [&out](char32_t c) { utf8text::Append(out, c); });
      return out;
    }
  }
  // Encoding values outside the switch fall back to Latin-1.
  return utf8text::FromLatin1(bytes);
}

std::string DecodeFirst(Encoding encoding, std::string_view bytes, std::string_view* rest) {
  const std::size_t end = FindTerminator(encoding, bytes);
  if (end == std::string_view::npos) {
    // With no terminator the rest is empty, which ends DecodeAll's loop.
    if (rest) *rest = std::string_view();
    return Decode(encoding, bytes);
  }
  if (rest) *rest = bytes.substr(end + TerminatorSize(encoding));
  return Decode(encoding, bytes.substr(0, end));
}

// A final terminator adds no empty value, but inner double terminators do. For example, Latin-1
// "a\0\0b" gives {"a", "", "b"}, while "a\0" gives {"a"}.
std::vector<std::string> DecodeAll(Encoding encoding, std::string_view bytes) {
  std::vector<std::string> values;
  while (!bytes.empty()) values.push_back(DecodeFirst(encoding, bytes, &bytes));
  return values;
}

std::string JoinValues(const std::vector<std::string>& values) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += '/';
    joined += values[i];
  }
  return joined;
}

bool FitsLatin1(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> c = utf8text::Next(utf8, i);
    // A zero would read back as a terminator, so text containing one, or containing malformed
    // UTF-8, goes to UTF-16.
    if (!c || *c == 0 || *c > kLastLatin1) return false;
  }
  return true;
}

Encoding EncodingFor(std::string_view utf8) { return FitsLatin1(utf8) ? kLatin1 : kUtf16; }

std::string Encode(Encoding encoding, std::string_view utf8) {
  std::string out;
  switch (encoding) {
    case kLatin1:
      return utf8text::ToLatin1(utf8);
    case kUtf8:
      out.reserve(utf8.size());
      ForEachCodePoint(utf8, [&out](char32_t c) { utf8text::Append(out, c); });
      return out;
    case kUtf16:
    case kUtf16BigEndian: {
      const bool big = encoding == kUtf16BigEndian;
      out.reserve(2 * utf8.size() + 2);
      // Only the marked form gets FF FE; the big endian form carries no mark, matching how Decode
      // reads kUtf16BigEndian.
      if (!big) out.append(reinterpret_cast<const char*>(kMarkLittle), 2);
      auto put = [&out, big](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
      };
      ForEachCodePoint(utf8, [&put](char32_t c) {
        // For example, U+1F600 becomes 0xF600, which is written as D83D then DE00.
        if (c >= 0x10000) {
          c -= 0x10000;
          put(kSurrogateFirst + (c >> 10));
          put(kLowSurrogateFirst + (c & 0x3FF));
        } else {
          put(c);
        }
      });
      return out;
    }
  }
  return utf8text::ToLatin1(utf8);
}

std::string Terminator(Encoding encoding) { return std::string(TerminatorSize(encoding), '\0'); }

}  // namespace id3text
