/*
 * Turns a problem found in the reports into the text of the records it concerns, read again from
 * their files, and shows them in a modal window. recordTextsOf gives one text, or two when the
 * problem names another record, and marksLegend the line that explains their marks; showRecords
 * takes both as plain strings. The texts and the window share one convention: the first character
 * of a row is its mark or a space, and showRecords finds the rows to colour by that character
 * alone.
 */
#include "RecordDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

#include "Tables.h"
#include "report/ReportFormat.h"
#include "report/Windows1251.h"
#include "results/Checks.h"
#include "results/ReportReader.h"

namespace studtest::results::window {

namespace {

namespace format = report::format;

// A record's lines as the file holds them: numbered, with the bytes that are no text shown
// by their codes and a line end other than CR LF named; `marks` by line number.
QString shownLines(const std::vector<std::string>& lines, std::uint64_t first,
                   const std::map<std::uint64_t, QChar>& marks)
{
    // Rows are numbered from `first`, so the keys of `marks` must be line numbers in the whole
    // file, not offsets in the record. A key outside the lines shown matches no row.
    QString out;
    std::uint64_t number = first;
    for (const std::string& line : lines) {
        // Only the view is shortened. A CR with no LF after it is not taken for a line end: it
        // stays in the text and appears as \x0D.
        std::string_view bytes = line;
        QString end;
        if (bytes.ends_with("\r\n"))
            bytes.remove_suffix(2);
        else if (bytes.ends_with("\n")) {
            bytes.remove_suffix(1);
            end = QStringLiteral("  [конец строки без CR]");
        } else {
            end = QStringLiteral("  [нет конца строки]");
        }
        QString text;
        for (unsigned char byte : bytes) {
            const std::optional<char32_t> c =
                byte >= 0x20 ? report::windows1251CodePoint(byte) : std::nullopt;
            // Control bytes, DEL and bytes with no character in the code page come out as codes,
            // so a tab reads \x09. Upper-casing the digits also raises the "x", which the replace
            // then lowers again.
            if (c && byte != 0x7F)
                text += QString::fromUcs4(&*c, 1);
            else
                text += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar('0')).toUpper().replace("\\X", "\\x");
        }
        const auto mark = marks.find(number);
        // The mark must stay the first character, since showRecords looks for it there. The
        // record's text and the line end go in by one call, so a "%4" inside the record is not
        // taken for a placeholder.
        out += QStringLiteral("%1%2 │ %3%4\n")
                   .arg(mark == marks.end() ? QChar(' ') : mark->second)
                   .arg(number, 6)
                   .arg(text, end);
        ++number;
    }
    return out;
}

// The answers two records gave alike and wrong: what makes a pair worth a look.
std::vector<int> alikeWrong(const Record& one, const Record& other)
{
    // Questions count from 1 and the answers array from 0, hence the q - 1.
    std::vector<int> questions;
    for (int q = 1; q <= static_cast<int>(Answers::count); ++q) {
        const std::string_view entry = one.answers[static_cast<std::size_t>(q - 1)];
        if (entry == other.answers[static_cast<std::size_t>(q - 1)] && !isCorrect(q, entry))
            questions.push_back(q);
    }
    return questions;
}

}  // namespace

QStringList recordTextsOf(const ClassResults& r, const Problem& p)
{
    // With no source there is no file to read, so the problem's detail stands in for the record.
    if (p.source == noIndex)
        return {qtText(p.detail)};
    // Matching answers are sought only when both records are known; a second record under another
    // kind of problem is shown without them.
    const bool pair = p.kind == ProblemKind::ToReview && p.record != noIndex && p.other != noIndex;
    const std::vector<int> alike =
        pair ? alikeWrong(r.reading.records[p.record], r.reading.records[p.other]) : std::vector<int>();
    // A problem may have no whole record behind it; then its own source and line say where to
    // read.
    const auto shown = [&](std::size_t record, bool own) {
        const Source& source =
            r.reading.sources[record == noIndex ? p.source : r.reading.records[record].source];
        const std::uint64_t first = record == noIndex ? p.line : r.reading.records[record].line;
        QString text = QStringLiteral("%1, со строки %2:\n").arg(qtText(source.file)).arg(first);
        const std::vector<std::string> lines = readLines(std::filesystem::path(source.file), first,
                                                         static_cast<std::size_t>(format::lineCount));
        if (lines.empty())
            return text + QStringLiteral("(файл не прочесть)\n");
        std::map<std::uint64_t, QChar> marks;
        // Question 1 stands firstRowLine lines below the record's first line; with `first` 41,
        // question 3 is at 41 + firstRowLine + 2.
        for (int q : alike)
            marks[first + format::firstRowLine + static_cast<std::uint64_t>(q) - 1] = matchMark;
        if (own && !pair) {
            // The line the problem is about: where the record breaks, its count or its grade;
            // else where it begins.
            std::uint64_t fault = p.line;
            // A zero breaksAt means no such line is known, and the mark stays on the problem's own
            // line.
            if (p.kind == ProblemKind::Damaged && p.breaksAt)
                fault = p.breaksAt;
            else if (p.kind == ProblemKind::Incomplete)
                fault = first + lines.size() - 1;  // the file ends in it
            else if (p.kind == ProblemKind::CountMismatch)
                fault = first + format::countLine;
            else if (p.kind == ProblemKind::GradeMismatch)
                fault = first + format::gradeLine;
            marks[fault] = faultMark;
        }
        return text + shownLines(lines, first, marks);
    };
    QStringList texts{shown(p.record, true)};
    if (p.other != noIndex)
        texts << shown(p.other, false);
    return texts;
}

QString marksLegend(const Problem& p)
{
    if (p.source == noIndex)
        return {};
    switch (p.kind) {
    case ProblemKind::ToReview:
        return QStringLiteral("«=» — ответы, одинаковые у обоих и неверные.");
    case ProblemKind::Damaged:
        return QStringLiteral("«▶» — строка, на которой запись обрывается.");
    case ProblemKind::Incomplete:
        return QStringLiteral("«▶» — последняя строка файла: на ней запись обрывается.");
    case ProblemKind::CountMismatch:
        return QStringLiteral("«▶» — строка со счётом правильных ответов.");
    case ProblemKind::GradeMismatch:
        return QStringLiteral("«▶» — строка с оценкой.");
    default:
        return QStringLiteral("«▶» — строка, о которой замечание.");
    }
}

// `parent` must not be null: its screen sets the size. The call returns only when the window is
// closed.
void showRecords(QWidget* parent, const QString& about, const QStringList& texts, const QString& legend)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(texts.size() > 1 ? QStringLiteral("Записи в файлах")
                                           : QStringLiteral("Запись в файле"));
    // The two of a pair or copy side by side, line against line.
    auto* records = new QHBoxLayout;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* text = new QPlainTextEdit(texts[i]);
        text->setObjectName(i == 0 ? "recordText" : "otherRecordText");
        text->setAccessibleName(i == 0 ? QStringLiteral("Запись, как она в файле")
                                       : QStringLiteral("Вторая запись, как она в файле"));
        // This must come before the interaction flags are set, because setReadOnly resets them and
        // would take the keyboard caret away.
        text->setReadOnly(true);
        // A caret all the same: it opens on the marked line, and a screen reader reads the
        // line it comes to.
        text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFont(QStringLiteral("Liberation Mono")));
        // Each marked line coloured as well as marked; the cursor on the first of them.
        QList<QTextEdit::ExtraSelection> marked;
        // The text's final newline leaves an empty last block, which has no first character to
        // take.
        for (QTextBlock block = text->document()->firstBlock(); block.isValid(); block = block.next()) {
            const QChar mark = block.text().isEmpty() ? QChar(' ') : block.text().front();
            if (mark != faultMark && mark != matchMark)
                continue;
            QTextEdit::ExtraSelection selection;
            selection.format.setBackground(mark == faultMark ? QColor(0xff, 0xd6, 0xd6) : QColor(0xff, 0xe8, 0xb0));
            selection.format.setForeground(QColor(Qt::black));
            // The cursor selects nothing, so without this property no colour would be seen.
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
            selection.cursor = QTextCursor(block);
            if (marked.isEmpty())
                text->setTextCursor(selection.cursor);
            marked << selection;
        }
        text->setExtraSelections(marked);
        records->addWidget(text);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // Close has the reject role, so the button box reports it as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(legend.isEmpty() ? about : about + "\n" + legend);
    label->setObjectName("recordAbout");
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    // The panes get the dialog as their parent here; it then deletes them, and findChildren below
    // can find them.
    layout->addLayout(records);
    layout->addWidget(buttons);
    // Two records side by side take the screen's width, as far as they need.
    const QRect room = parent->screen()->availableGeometry();
    // On a screen 1280 wide two records get 1240, on one 1920 wide they stop at 1400.
    dialog.resize(texts.size() > 1 ? std::min(1400, room.width() - 40) : 760,
                  std::min(760, room.height() - 40));
    // Shown, each pane brings its cursor's line into view.
    QMetaObject::invokeMethod(
        &dialog,
        [&dialog] {
            // Queued, this runs once exec has started the event loop; `dialog` outlives it, as
            // exec holds this function until the window closes.
            for (auto* text : dialog.findChildren<QPlainTextEdit*>())
                text->centerCursor();
        },
        Qt::QueuedConnection);
    dialog.exec();
}

}  // namespace studtest::results::window
