#include "Shown.h"

#include <cstdio>

#include "text/Utf8.h"

namespace studtest::results {

namespace {

// The marks that turn the order of what follows, which a terminal or a spreadsheet obeys.
constexpr bool isDirectionMark(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x061C;
}

void appendCode(std::string& out, const char* format, unsigned value)
{
    char code[16];
    std::snprintf(code, sizeof code, format, value);
    out += code;
}

}  // namespace

bool needsEscaping(std::string_view utf8)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++pos;
            continue;
        }
        // A two-byte letter (Cyrillic ones are D0 and D1): no control (C2 80 to C2 9F) or mark
        // (D8 9C) among them, so no decoding. Tables of names are mostly these.
        if (byte >= 0xC3 && byte <= 0xDF && byte != 0xD8 && pos + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[pos + 1]) & 0xC0) == 0x80) {
            pos += 2;
            continue;
        }
        const std::optional<char32_t> c = text::nextCodePoint(utf8, pos);
        if (!c || text::isControl(*c) || isDirectionMark(*c))
            return true;
    }
    return false;
}

std::string shownText(std::string_view utf8)
{
    if (!needsEscaping(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 16);
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const std::optional<char32_t> c = text::nextCodePoint(utf8, pos);
        if (!c)
            appendCode(out, "\\x%02X", static_cast<unsigned char>(utf8[start]));
        else if (text::isControl(*c))
            appendCode(out, "\\x%02X", static_cast<unsigned>(*c));
        else if (isDirectionMark(*c))
            appendCode(out, "\\u%04X", static_cast<unsigned>(*c));
        else
            out.append(utf8.substr(start, pos - start));
    }
    return out;
}

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        text::nextCodePoint(utf8, pos);
    return count;
}

std::string cutToCell(std::string_view utf8, std::size_t most)
{
    // Most texts are far shorter in bytes than the limit in characters.
    if (utf8.size() <= most)
        return std::string(utf8);
    const std::size_t characters = characterCount(utf8);
    if (characters <= most)
        return std::string(utf8);
    const std::string mark = " … [обрезано: всего " + std::to_string(characters) + " знаков]";
    const std::size_t kept = most > characterCount(mark) ? most - characterCount(mark) : 0;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < kept && pos < utf8.size(); ++n)
        text::nextCodePoint(utf8, pos);
    return std::string(utf8.substr(0, pos)) + mark;
}

}  // namespace studtest::results
