// Windows-1251, the report's code page: a checked encoder from the program's UTF-8 texts.
// It never substitutes a character: a text that the code page cannot hold is refused whole.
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

}  // namespace studtest::report
