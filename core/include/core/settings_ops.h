// How one value stored in the settings file reads back: a text, a path or
// an integer. The file itself is loaded and saved whole by LoadSettings and
// SaveSettings (settings_table.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest setting read back, in characters; the rest is dropped.
inline constexpr std::size_t kMaxSettingLength = 2047;

// A stored text as Unicode (UTF-8), cut to kMaxSettingLength characters
// (never inside a character). The file holds UTF-8; a stored value that is
// not valid UTF-8 was written by an earlier version in ISO-8859-1 and is
// converted from it, so nothing stored is lost.
std::string SettingText(const std::string& stored);

// A stored path: the file system's own bytes, never converted; cut as
// SettingText cuts, counting a UTF-8 character as one, any other byte as one.
std::string SettingPath(const std::string& stored);

// A stored setting as a 32-bit integer: decimal digits with an optional "+"
// or "-"; or, for a text of three characters or more that begins with "0x"
// or "0X", hexadecimal digits (at most 32 bits; values from 0x80000000 on
// wrap to negative, so "0xFFFFFFFF" is -1). Anything else, the empty text
// and a decimal value outside the 32-bit range give 0.
std::int32_t ParseSettingInteger(const std::string& text);

