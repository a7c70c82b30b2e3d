// UTF-8, the program's text inside: the one set of helpers that every layer
// uses to walk, check, cut and convert it. Portable; nothing here throws
// except std::bad_alloc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8text {

// The code point starting at byte `i` of `s` (i < s.size()), advancing `i`
// past it; nullopt, having consumed one byte, when the bytes there are no
// well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF
// are not).
std::optional<char32_t> Next(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of `c` (at most U+10FFFF) to `out`.
void Append(std::string& out, char32_t c);

// True when `bytes` is well-formed UTF-8.
bool IsValid(std::string_view bytes);

// The length of the well-formed sequence at the start of `bytes`; 0 when
// none starts there (or `bytes` is empty).
std::size_t SequenceLength(std::string_view bytes);

// The UTF-8 text as ISO-8859-1 bytes, each character outside U+0000..U+00FF
// (and each invalid byte) as "?".
std::string ToLatin1(std::string_view utf8);

// ISO-8859-1 bytes as UTF-8.
std::string FromLatin1(std::string_view latin1);

// The number of characters in UTF-8 text (each invalid byte counts as one).
std::size_t CharCount(std::string_view utf8);

// The first `chars` characters of UTF-8 text, never cut inside a sequence.
std::string Prefix(std::string_view utf8, std::size_t chars);

// The text with each byte that is not part of a well-formed sequence
// replaced by `replacement` (one byte each); never longer than `bytes`.
std::string Repaired(std::string_view bytes, char replacement);

}  // namespace utf8text
