#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/QuestionBank.h"
#include "text/Utf8.h"

namespace {

using studtest::content::QuestionEntry;
using studtest::content::QuestionKind;
namespace QuestionBank = studtest::content::QuestionBank;

const std::set<int> multipleChoice{19, 23, 24, 26, 28, 29};

// Every code point of a UTF-8 text; a malformed sequence fails the test.
std::u32string codePoints(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = studtest::text::nextCodePoint(text, i);
        EXPECT_TRUE(c.has_value()) << "bad UTF-8 in " << text;
        if (!c)
            return out;
        out += *c;
    }
    return out;
}

std::vector<std::string_view> allTexts(const QuestionEntry& e)
{
    std::vector<std::string_view> texts{e.Prompt};
    texts.insert(texts.end(), e.Options.begin(), e.Options.end());
    return texts;
}

TEST(QuestionBank, LookupGivesEntryNOnlyForOneToThirty)
{
    for (int n = 1; n <= 30; ++n) {
        const QuestionEntry* e = QuestionBank::lookup(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->Number, n);
    }
    for (int n : {-1, 0, 31, 255, 1000})
        EXPECT_EQ(QuestionBank::lookup(n), nullptr) << n;
    EXPECT_EQ(QuestionBank::entries().size(), 30U);
}

TEST(QuestionBank, KindsCountsAndListSettings)
{
    struct ListSettings {
        std::size_t statements;
        int fontSize;
        int extent;
    };
    const std::map<int, ListSettings> lists{
        {19, {4, 11, 900}}, {23, {6, 12, 0}},    {24, {6, 12, 0}},
        {26, {7, 12, 0}},   {28, {20, 10, 800}}, {29, {7, 10, 900}},
    };
    int single = 0;
    for (const QuestionEntry& e : QuestionBank::entries()) {
        SCOPED_TRACE("question " + std::to_string(e.Number));
        if (multipleChoice.contains(e.Number)) {
            ASSERT_EQ(e.Kind, QuestionKind::MultipleChoice);
            const ListSettings& s = lists.at(e.Number);
            EXPECT_EQ(e.Options.size(), s.statements);
            EXPECT_EQ(e.ListFontSize, s.fontSize);
            EXPECT_EQ(e.ListExtent, s.extent);
        } else {
            ASSERT_EQ(e.Kind, QuestionKind::SingleChoice);
            EXPECT_EQ(e.Options.size(), 4U);
            ++single;
        }
    }
    EXPECT_EQ(single, 24);
}

TEST(QuestionBank, TextsFollowTheirPunctuationRules)
{
    for (const QuestionEntry& e : QuestionBank::entries()) {
        SCOPED_TRACE("question " + std::to_string(e.Number));
        const bool statementPrompt = e.Number == 23 || e.Number == 24;
        EXPECT_EQ(e.Prompt.back(), statementPrompt ? '.' : ':');
        for (std::size_t i = 0; i < e.Options.size(); ++i) {
            std::string_view text = e.Options[i];
            const bool last = i + 1 == e.Options.size();
            if (e.Kind == QuestionKind::SingleChoice) {
                const std::string prefix = std::string("&") + char('a' + i) + ") ";
                EXPECT_TRUE(text.starts_with(prefix)) << text;
                EXPECT_EQ(text.back(), last ? '.' : ';') << text;
                EXPECT_EQ(text.find('&', 1), std::string_view::npos) << text;
            } else {
                EXPECT_EQ(text.find('&'), std::string_view::npos) << text;
                EXPECT_EQ(text.back(), e.Number == 19 && !last ? ';' : '.') << text;
            }
        }
    }
}

TEST(QuestionBank, OnlyAsciiAndCyrillicLettersWithYo)
{
    int yo = 0;
    for (const QuestionEntry& e : QuestionBank::entries())
        for (std::string_view text : allTexts(e))
            for (char32_t c : codePoints(text)) {
                const bool cyrillic = (c >= U'А' && c <= U'я') || c == U'ё' || c == U'Ё';
                EXPECT_TRUE(c < 0x80 || cyrillic)
                    << "U+" << std::hex << static_cast<unsigned>(c) << " in " << text;
                yo += c == U'ё';
            }
    EXPECT_EQ(yo, 3);  // желёза (28), введён and трёх (29)
}

TEST(QuestionBank, DoubleBlanksStandInExactlyFourTexts)
{
    std::vector<std::string> found;
    for (const QuestionEntry& e : QuestionBank::entries()) {
        if (e.Prompt.find("  ") != std::string_view::npos)
            found.push_back(std::to_string(e.Number) + " prompt");
        for (std::size_t i = 0; i < e.Options.size(); ++i)
            if (e.Options[i].find("  ") != std::string_view::npos)
                found.push_back(std::to_string(e.Number) + " option " + std::to_string(i));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"15 prompt", "16 prompt", "27 prompt", "30 option 0"}));
}

TEST(QuestionBank, TextsThatAreEasilyMistyped)
{
    struct Row {
        const char* name;
        std::string_view actual;
        std::string_view expected;
    };
    const auto& q = [](int n) { return *QuestionBank::lookup(n); };
    const Row rows[]{
        {"first option", q(1).Options[0], "&a) анатомия;"},
        {"prompt 15", q(15).Prompt, "Действие  инсулина и адреналина на содержание сахара в крови:"},
        {"prompt 16", q(16).Prompt, "При  переломе костей предплечья шина накладывается:"},
        {"prompt 27", q(27).Prompt, "Сокращения левого желудочка  обеспечивают движение крови:"},
        {"option 30a", q(30).Options[0], "&a) больших  полушарий головного мозга;"},
        {"quotes of 29", q(29).Options[1], "Термин \"анализатор\" в физиологию был введён Ливартом."},
        {"prompt 28", q(28).Prompt, "Выберите из предложенных суждений 13 правильных:"},
        {"statement 28.8", q(28).Options[7], "Мышцы и желёза являются рецепторами."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

// The two share their statements and have opposite keys, so each prompt must ask for what its
// key holds: 23 for the inborn reflexes, 24 for the acquired ones.
TEST(QuestionBank, TwentyThreeAndTwentyFourShareStatementsButAskForOppositeReflexes)
{
    const QuestionEntry& a = *QuestionBank::lookup(23);
    const QuestionEntry& b = *QuestionBank::lookup(24);
    EXPECT_EQ(a.Prompt, "Из перечисленных ниже признаков выберите характерные для безусловных рефлексов.");
    EXPECT_EQ(b.Prompt, "Из перечисленных ниже признаков выберите характерные для условных рефлексов.");
    // What 24's key holds are the acquired reflexes' traits.
    std::vector<std::string_view> keyed;
    for (std::size_t i = 0; i < b.Options.size(); ++i)
        if (b.Key.holdsPosition(static_cast<int>(i) + 1))
            keyed.push_back(b.Options[i]);
    EXPECT_EQ(keyed, (std::vector<std::string_view>{"Индивидуальны для каждой особи.",
                                                    "Приобретены в течение жизни.",
                                                    "Не передаются по наследству."}));
    ASSERT_EQ(a.Options.size(), b.Options.size());
    for (std::size_t i = 0; i < a.Options.size(); ++i) {
        EXPECT_EQ(a.Options[i], b.Options[i]);
        const int position = static_cast<int>(i) + 1;
        EXPECT_NE(a.Key.holdsPosition(position), b.Key.holdsPosition(position)) << position;
    }
}

}  // namespace
