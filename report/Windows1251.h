// Windows-1251, the report's code page: a checked encoder from the program's UTF-8 texts and
// the decoder back. Neither substitutes a character: what the other side cannot hold is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace studtest::report {

// The code page's byte for a Unicode code point, or nothing when it has none.
std::optional<unsigned char> windows1251Byte(char32_t codePoint);

// The text in Windows-1251, or nothing when it is not valid UTF-8 or holds a
// character outside the code page.
std::optional<std::string> toWindows1251(std::string_view utf8);

// The Unicode code point of a byte, or nothing for 0x98, the one byte without a character.
std::optional<char32_t> windows1251CodePoint(unsigned char byte);

// The bytes as UTF-8, or nothing when one of them is 0x98.
std::optional<std::string> fromWindows1251(std::string_view bytes);
// Appends the bytes as UTF-8 to `utf8`; false (with `utf8` as it was) when one is 0x98.
bool appendFromWindows1251(std::string_view bytes, std::string& utf8);

}  // namespace studtest::report
