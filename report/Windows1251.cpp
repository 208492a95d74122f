#include "Windows1251.h"

#include <array>
#include <cstdint>

#include "text/Utf8.h"

namespace studtest::report {

namespace {

// Bytes 0x80..0xBF; the letters А..я follow from 0xC0 in alphabetical order. 0x98 has
// no character.
constexpr std::array<char16_t, 64> upperHalf = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\0',     u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};

}  // namespace

std::optional<unsigned char> windows1251Byte(char32_t codePoint)
{
    if (codePoint < 0x80)
        return static_cast<unsigned char>(codePoint);
    if (codePoint >= 0x0410 && codePoint <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (codePoint - 0x0410));
    for (std::size_t i = 0; i < upperHalf.size(); ++i)
        if (upperHalf[i] != u'\0' && upperHalf[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::optional<std::string> toWindows1251(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::optional<char32_t> codePoint = text::nextCodePoint(utf8, pos);
        if (!codePoint)
            return std::nullopt;
        const std::optional<unsigned char> byte = windows1251Byte(*codePoint);
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::optional<char32_t> windows1251CodePoint(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return static_cast<char32_t>(0x0410 + (byte - 0xC0));
    const char16_t codePoint = upperHalf[byte - 0x80];
    if (codePoint == u'\0')
        return std::nullopt;
    return codePoint;
}

bool appendFromWindows1251(std::string_view bytes, std::string& utf8)
{
    const std::size_t start = utf8.size();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
            continue;
        }
        const std::optional<char32_t> codePoint = windows1251CodePoint(byte);
        if (!codePoint) {
            utf8.resize(start);
            return false;
        }
        text::appendCodePoint(utf8, *codePoint);
    }
    return true;
}

std::optional<std::string> fromWindows1251(std::string_view bytes)
{
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    if (!appendFromWindows1251(bytes, utf8))
        return std::nullopt;
    return utf8;
}

}  // namespace studtest::report
