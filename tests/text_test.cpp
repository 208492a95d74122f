#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Utf8.h"

namespace {

using namespace studtest::text;

constexpr char32_t refused = 0xFFFFFFFF;

// What decoding a text gives, one code point or refusal at a time.
std::vector<char32_t> decoded(std::string_view text)
{
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(nextCodePoint(text, pos).value_or(refused));
    return out;
}

TEST(Utf8Decoding, TakesEveryLengthAndRefusesWhatIsNotStrictUtf8ByteByByte)
{
    struct Row {
        const char* name;
        std::string_view text;
        std::vector<char32_t> expected;
    };
    const Row rows[]{
        {"ASCII", "a\x7F", {U'a', 0x7F}},
        {"two bytes", "Я", {U'Я'}},
        {"three bytes", "€", {U'€'}},
        {"four bytes", "😀", {U'😀'}},
        {"smallest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", {0x80, 0x800, 0x10000}},
        {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"a lone continuation byte",
         "\x80"
         "a",
         {refused, U'a'}},
        {"overlong two bytes", "\xC0\xAF", {refused, refused}},
        {"overlong three bytes", "\xE0\x80\xAF", {refused, refused, refused}},
        {"a surrogate", "\xED\xA0\x80", {refused, refused, refused}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {refused, refused, refused, refused}},
        {"cut short at the end", "a\xD0", {U'a', refused}},
        {"a lead byte where a continuation belongs",
         "\xD0"
         "a",
         {refused, U'a'}},
        {"bytes that lead nothing", "\xF8\xFF", {refused, refused}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decoded(row.text), row.expected) << row.name;
}

TEST(Utf8Decoding, TheLastCharacterStartsAtItsLeadByte)
{
    struct Row {
        std::string_view text;
        std::size_t start;
    };
    for (const Row& row : {Row{"", 0}, Row{"a", 0}, Row{"ab", 1}, Row{"aЯ", 1}, Row{"a😀", 1},
                           Row{"\x80\x80", 0}, Row{"a\xD0", 1}})
        EXPECT_EQ(lastCharacterStart(row.text), row.start) << row.text;
}

TEST(Characters, ControlsAreC0DelAndC1)
{
    for (char32_t c : {U'\0', U'\t', U'\x1F', U'\x7F', U'\x80', U'\x9F'})
        EXPECT_TRUE(isControl(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U' ', U'~', U'\xA0', U'Ё', U'😀'})
        EXPECT_FALSE(isControl(c)) << static_cast<unsigned>(c);
}

TEST(Utf8Encoding, EveryCodePointDecodesBackToItself)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string text;
        appendCodePoint(text, c);
        std::size_t pos = 0;
        ASSERT_EQ(nextCodePoint(text, pos), std::optional<char32_t>(c)) << static_cast<unsigned>(c);
        ASSERT_EQ(pos, text.size()) << static_cast<unsigned>(c);
    }
    std::string text = "a";
    appendCodePoint(text, U'ё');
    EXPECT_EQ(text, "aё");
}

}  // namespace
