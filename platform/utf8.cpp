/*
 * Decodes and encodes UTF-8, and builds validity checks, Latin-1 conversion, character counting,
 * prefixing and repair on one decoder. Next is the core: it reads one code point at index i and
 * moves i past the whole sequence on success, or past just one byte on any failure. Because of
 * that, every loop over a string advances and ends. IsValid, SequenceLength, ToLatin1, CharCount,
 * Prefix and Repaired all loop over Next, and Append is the encoder FromLatin1 uses. Malformed
 * input is never an error: callers either replace each rejected byte or count it as one character.
 */
#include "platform/utf8.h"

namespace utf8text {

namespace {

constexpr char32_t kLastLatin1 = 0xFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF;
constexpr char kUnmappable = '?';

// The byte is read as unsigned so the range tests against 0x80 and above hold whether char is
// signed or not; there is no bounds check, so i must be below s.size().
unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

// The caller must pass i < s.size(). Lead bytes 0x80 to 0xC1 (continuation bytes and overlong
// two-byte leads) and 0xF5 to 0xFF fall to the final else and are rejected.
std::optional<char32_t> Next(std::string_view s, std::size_t& i) {
  const unsigned char lead = Byte(s, i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length;
  char32_t code, minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  // A sequence cut off by the end of the string fails with only its lead byte consumed, so the
  // remaining bytes are judged one by one.
  if (i + length > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = Byte(s, i + k);
    if ((next & 0xC0u) != 0x80) {
      ++i;
      return std::nullopt;
    }
    // Example: C3 A9 starts with code 0x03 from the lead, then (0x03 << 6) | 0x29 gives 0xE9.
    code = (code << 6) | (next & 0x3Fu);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80
  // 80), and surrogates (ED A0 80 decodes to 0xD800).
  if (code < minimum || code > kLastCodePoint || (code >= kSurrogateFirst && code <= kSurrogateLast)) {
    ++i;
    return std::nullopt;
  }
  i += length;
  return code;
}

// Writes the shortest form for c, which must be at most 0x10FFFF. Example: 0xE9 becomes C3 A9.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsValid(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!Next(bytes, i)) return false;
  }
  return true;
}

// Gives the byte length of the first sequence when it is well formed, and 0 for empty or malformed
// input.
std::size_t SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::size_t i = 0;
  return Next(bytes, i) ? i : 0;
}

std::string ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::optional<char32_t> c = Next(utf8, i);
    // C3 A9 becomes the single byte 0xE9, while E2 82 AC (U+20AC, above 0xFF) and any stray byte
    // each become one '?'.
    out += c && *c <= kLastLatin1 ? static_cast<char>(*c) : kUnmappable;
  }
  return out;
}

std::string FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  // The cast to unsigned char makes bytes 0x80 to 0xFF become code points 0x80 to 0xFF, each
  // encoded as two bytes.
  for (const char c : latin1) Append(out, static_cast<unsigned char>(c));
  return out;
}

// Each malformed byte counts as one character, so "caf\xE9" counts 4.
std::size_t CharCount(std::string_view utf8) {
  std::size_t count = 0, i = 0;
  while (i < utf8.size()) {
    (void)Next(utf8, i);
    ++count;
  }
  return count;
}

std::string Prefix(std::string_view utf8, std::size_t chars) {
  std::size_t i = 0;
  // Never cuts inside a well-formed sequence; a chars value of 0 gives an empty string.
  for (std::size_t n = 0; n < chars && i < utf8.size(); ++n) (void)Next(utf8, i);
  return std::string(utf8.substr(0, i));
}

std::string Repaired(std::string_view bytes, char replacement) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    // Only the first byte of a broken sequence is given up; what follows is
    // decoded afresh, so a cut sequence costs one replacement per byte and
    // the next character survives.
    if (Next(bytes, i)) {
      // A well-formed sequence is copied as its original bytes, not re-encoded.
      out.append(bytes.substr(start, i - start));
    } else {
      out += replacement;
    }
  }
  return out;
}

}  // namespace utf8text
