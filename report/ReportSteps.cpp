#include "ReportSteps.h"

#include <optional>
#include <utility>

#include "Windows1251.h"

namespace studtest::report {

namespace {

// A text the code page cannot hold is refused, never written with a stand-in.
std::string encoded(ReportFile& file, std::string_view utf8)
{
    std::optional<std::string> bytes = toWindows1251(utf8);
    if (!bytes)
        file.fail(WindowsError::NoUnicodeTranslation);
    return std::move(*bytes);
}

// A text in a field of `width`: spaces in front when it is shorter, whole when it is not.
std::string rightAligned(std::string_view text, std::size_t width)
{
    std::string field(text.size() < width ? width - text.size() : 0, ' ');
    field += text;
    return field;
}

}  // namespace

void OpenReport(ReportFile& file)
{
    file.open();
}

void WriteReportHeader(ReportFile& file, std::string_view caption, std::string_view surname,
                       std::string_view firstName, std::string_view patronymic, std::string_view group)
{
    // Every text is encoded before the first line goes out.
    const std::string captionBytes = encoded(file, caption);
    const std::string nameBytes = encoded(file, format::namePrefix);
    const std::string surnameBytes = encoded(file, surname);
    const std::string firstNameBytes = encoded(file, firstName);
    const std::string patronymicBytes = encoded(file, patronymic);
    const std::string groupLabelBytes = encoded(file, format::groupPrefix);
    const std::string groupBytes = encoded(file, group);

    file.writeLine({captionBytes});
    file.writeLine({nameBytes, surnameBytes, " ", firstNameBytes, " ", patronymicBytes});
    file.writeLine({groupLabelBytes, groupBytes});
}

void WriteAnswerTable(ReportFile& file, const AnswerTexts& answers)
{
    file.writeLine({encoded(file, format::headingNumber), encoded(file, format::headingAnswer)});
    for (int question = 1; question <= format::answerCount; ++question) {
        const std::string answer = encoded(file, answers[static_cast<std::size_t>(question - 1)]);
        file.writeLine({rightAligned(std::to_string(question), format::numberWidth), format::columnGap,
                        rightAligned(answer, format::answerWidth)});
    }
}

void WriteResultBlock(ReportFile& file, std::string_view resultText)
{
    const std::string result = encoded(file, resultText);
    file.writeLine({result});
    file.writeLine({});
    file.close();
}

}  // namespace studtest::report
