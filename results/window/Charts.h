// The window's charts: the distribution of correct answers with the grade bands marked, for
// the class (each group a part of the bar) or one group, and the answers given to one
// question beside its key. Each is also told in words, for screen readers.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "results/ClassResults.h"

class QChart;

namespace studtest::results::window {

// Students per count 0..30 in each group on the sheet (groups in Russian order), or in the
// one group named.
struct Distribution {
    QStringList groups;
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

// The answers to question `index` (0..29 into the statistics): for a single-choice question
// each option and no answer, in the class and in its top and bottom groups; for a multiple-
// choice one how often each statement was checked. The key's bars are named so.
// Option or statement `i` (from 0) of question `number` as the student read it, cut to `most`
// letters where a chart has room for no more.
QString optionText(int number, std::size_t i, std::optional<int> most = std::nullopt);

QChart* questionChart(const ClassResults& results, std::size_t index);
QString questionDescription(const ClassResults& results, std::size_t index);

}  // namespace studtest::results::window
