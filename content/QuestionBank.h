// The built-in test: 30 constant questions with their answer texts, keys and list settings.
// Nothing here is read at run time or ever changed; judging an answer is the session's work.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace studtest::content {

enum class QuestionKind : std::uint8_t { SingleChoice, MultipleChoice };

// The correct answer: an option index for a single-choice question, a set of
// 1-based statement positions for a multiple-choice one.
struct QuestionKey {
    int option = -1;
    std::uint32_t positions = 0;

    constexpr bool holdsOption(int index) const { return index >= 0 && index == option; }
    constexpr bool holdsPosition(int position) const
    {
        return position >= 1 && position <= 32 && (positions >> (position - 1) & 1U) != 0;
    }
};

constexpr QuestionKey optionKey(int index)
{
    return {index, 0};
}

constexpr QuestionKey positionKey(std::initializer_list<int> positions)
{
    QuestionKey key;
    for (int position : positions)
        key.positions |= 1U << (position - 1);
    return key;
}

struct QuestionEntry {
    int Number = 0;
    QuestionKind Kind = QuestionKind::SingleChoice;
    std::string_view Prompt;
    std::span<const std::string_view> Options;  // options a..d, or the statements in display order
    QuestionKey Key;
    int ListFontSize = 0;  // points, multiple-choice only
    int ListExtent = 0;    // pixels of sideways scrolling, multiple-choice only
};

namespace QuestionBank {

constexpr int questionCount = 30;

// The test and variant these questions and keys are: the window's caption and the first
// line of every record.
inline constexpr std::string_view caption = "Тест по дисциплине: \"Зельвантика\". Вариант № 1";

// The entry numbered `number`, or nullptr for any number outside 1..30.
const QuestionEntry* lookup(int number);

std::span<const QuestionEntry> entries();

}  // namespace QuestionBank

}  // namespace studtest::content
