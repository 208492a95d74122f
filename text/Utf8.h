// Strict UTF-8 decoding, shared by the controls' input filter and the report's encoder.
// Decoding only; what a character may be is for the caller to decide.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace studtest::text {

// Decodes the code point at `pos`, refusing overlong forms, surrogates and values past
// U+10FFFF, and advances `pos` past it; on a refusal `pos` moves on by one byte.
inline std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    }
    const bool fits = length != 0 && text.size() - pos >= length;
    for (std::size_t i = 1; fits && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (!fits || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return value;
}

}  // namespace studtest::text
