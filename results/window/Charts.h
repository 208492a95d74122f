// The window's charts: the distribution of correct answers with the grade bands marked, for
// the class (each group a part of the bar) or one group; the answers given to one question
// beside its key; and every question at once, its share right and its D. Each is also told
// in words, for screen readers.
#pragma once

#include <QBrush>
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "results/ClassResults.h"

class QChart;

namespace studtest::results::window {

// What a colour stands for. Each has its own on every tab: green is right as on the answers'
// tab, red wrong, orange what a teacher should look at; the class and its top and bottom
// groups are greys from dark to light, so that no group of students takes a colour that
// means something else.
enum class Meaning { Right, Wrong, Flagged, Class, Top, Bottom, Discrimination, Boundary };
QColor colourOf(Meaning meaning);
// Group `place` among the class's groups (in Russian order): the same brush whether the class
// or the group alone is shown. Blues and purples; beyond six, the same hatched.
QBrush groupBrush(qsizetype place);

// Students per count 0..30 in each group on the sheet (groups in Russian order), or in the
// one group named.
struct Distribution {
    QStringList groups;
    std::vector<qsizetype> places;  // each group's place among the class's groups
    std::vector<std::array<int, questionCount + 1>> counts;  // per group
    std::array<int, questionCount + 1> total{};
};
Distribution distributionOf(const ClassResults& results, const std::optional<QString>& group);
// The one group's part of the class's distribution, or the whole for none.
Distribution distributionOf(const Distribution& all, const std::optional<QString>& group);

// Groups beyond this many make one bar of all, without a legend.
inline constexpr qsizetype chartGroups = 12;
QChart* histogramChart(const Distribution& distribution);
QString histogramDescription(const Distribution& distribution);

// Option or statement `i` (from 0) of question `number` as the student read it, without its
// letter, cut to `most` letters where given.
QString optionText(int number, std::size_t i, std::optional<int> most = std::nullopt);

// The bars of one question, named by letter or number ("a", "2 (ключ)", "нет ответа"), the
// texts being beside the chart. A single-choice question: the share of each of the class and
// its top and bottom groups giving each answer, in per cent of that group's own size, so that
// a group of 8 compares with a class of 30. A multiple-choice one: the share of the class
// checking each statement, those of the key in one set and the others in another.
struct QuestionBars {
    struct Set {
        QString name;
        Meaning meaning;
        std::vector<double> shares;  // per category, in per cent
        std::vector<int> counts;     // per category, the students behind the share
        int of = 0;                  // the group's size
    };
    QStringList categories;
    std::vector<Set> sets;
};
QuestionBars questionBars(const QuestionStatistics& q, int students);

// Beyond this many bars their names are in a smaller letter.
inline constexpr qsizetype manyBars = 10;
QChart* questionChart(const ClassResults& results, std::size_t index);
QString questionDescription(const ClassResults& results, std::size_t index);

// Every question at once: its share right as a bar, its D as a line; the questions the
// checks mark (too hard or too easy, weak, a key to check) in orange.
QChart* overviewChart(const Statistics& statistics, const QString& who);
// Each question's figures in words, for a screen reader.
QString overviewDescription(const Statistics& statistics);
// What stands out, shown under the chart: the hardest questions and those marked.
QString overviewSummary(const Statistics& statistics);
// Questions the overview marks in orange.
bool overviewMarked(const QuestionStatistics& q);

}  // namespace studtest::results::window
