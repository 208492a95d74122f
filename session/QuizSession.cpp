#include "QuizSession.h"

#include <algorithm>

namespace studtest::session {

void AnswerRecord::assign(std::string_view text)
{
    length_ = 0;
    append(text);
}

void AnswerRecord::append(std::string_view text)
{
    const std::size_t room = capacity - length_;
    const std::size_t taken = std::min(room, text.size());
    std::copy_n(text.data(), taken, chars_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + taken);
}

void QuizSession::setStartValues()
{
    CurrentQuestion = 1;
    FocusStep = 0;
    CorrectCount = 0;
    judgedCorrect.fill(false);
    resultShown = false;
}

}  // namespace studtest::session
