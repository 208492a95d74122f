// One student's attempt, question by question: each question's number and prompt, the answer
// given and the key as their texts, right or wrong, and what the checks found on the record;
// printed or saved as PDF for that student alone. It reads no file.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "results/ClassResults.h"

class QCheckBox;
class QPrinter;
class QTableWidget;

namespace studtest::results::window {

// An answer entry of question `q` (1..30) by its texts: the option ("c) ...") for a single choice,
// each checked statement as "3. the statement" on a line of its own; "нет ответа" for none,
// and an entry the writer never writes as it stands, marked as such.
QString answerText(int q, std::string_view entry);

// The attempt as a document's HTML: the test, the student, the count and grade, what the
// checks found (`notes`, a line each) and a row per question.
QString attemptHtml(const ClassResults& results, std::size_t attempt, const QString& notes,
                    const QDate& date);

class AttemptView : public QDialog {
public:
    enum Column { Number, Prompt, Given, Key, Verdict, ColumnCount };

    // Attempt `attempt` of the results; `notes` what the checks found on its record.
    AttemptView(std::shared_ptr<const ClassResults> results, std::size_t attempt, QString notes,
                QWidget* parent = nullptr);

    std::size_t attempt() const { return attempt_; }
    // The pages "PDF…" writes once a file is chosen; the error's text.
    std::optional<QString> savePdf(const QString& file) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillTable();
    // The columns shared out over the table's width, each row as high as its texts then.
    void fitColumns();
    void showOnlyWrong(bool only);
    void print();
    void printPages(QPrinter& printer) const;
    void choosePdf();

    std::shared_ptr<const ClassResults> results_;
    std::size_t attempt_ = 0;
    QString notes_;
    QTableWidget* table_ = nullptr;
    QCheckBox* onlyWrong_ = nullptr;
    int fittedWidth_ = -1;
};

}  // namespace studtest::results::window
