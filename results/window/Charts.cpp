#include "Charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCollator>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>

#include "Tables.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"

namespace studtest::results::window {

namespace {

QString groupName(const QString& group)
{
    return group.isEmpty() ? QStringLiteral("без группы") : group;
}

// A value axis whose greatest value is a whole number a little above `most`.
QValueAxis* countAxis(int most, const QString& title)
{
    auto* axis = new QValueAxis;
    // Whole numbers at the ticks: a step of 1, 2, 5, 10, 20, 50, ... giving at most ten of them.
    const auto stepFor = [most] {
        for (int scale = 1;; scale *= 10)
            for (int step : {scale, 2 * scale, 5 * scale})
                if ((most + step) / step <= 10)
                    return step;
    };
    const int step = stepFor();
    const int top = (most + step) / step * step;
    axis->setRange(0, top);
    axis->setTickCount(top / step + 1);
    axis->setLabelFormat("%d");
    axis->setTitleText(title);
    return axis;
}

}  // namespace

Distribution distributionOf(const ClassResults& r, const std::optional<QString>& group)
{
    // By the group's bytes: a school's hundred thousand rows make few texts.
    const std::optional<std::string> wanted = group ? std::optional(group->toStdString()) : std::nullopt;
    std::unordered_map<std::string_view, std::array<int, questionCount + 1>> perGroup;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        const std::string& name = r.reading.records[attempt.record].group;
        if (wanted && name != *wanted)
            continue;
        auto [place, added] = perGroup.try_emplace(name);
        if (added)
            place->second.fill(0);
        ++place->second[static_cast<std::size_t>(attempt.correct)];
    }
    std::vector<std::pair<QString, const std::array<int, questionCount + 1>*>> named;
    named.reserve(perGroup.size());
    for (const auto& [name, counts] : perGroup)
        named.emplace_back(qtText(name), &counts);
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(named.size());
    for (const auto& entry : named)
        keys.push_back(collator.sortKey(entry.first));
    std::vector<std::size_t> order(named.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return keys[x].compare(keys[y]) < 0; });
    Distribution d;
    for (std::size_t k : order) {
        const auto& [name, counts] = named[k];
        d.groups << name;
        d.counts.push_back(*counts);
        for (int c = 0; c <= questionCount; ++c)
            d.total[static_cast<std::size_t>(c)] += (*counts)[static_cast<std::size_t>(c)];
    }
    return d;
}

Distribution distributionOf(const Distribution& all, const std::optional<QString>& group)
{
    if (!group)
        return all;
    Distribution d;
    if (const qsizetype g = all.groups.indexOf(*group); g >= 0) {
        d.groups << *group;
        d.counts.push_back(all.counts[static_cast<std::size_t>(g)]);
        d.total = d.counts.front();
    }
    return d;
}

QChart* histogramChart(const Distribution& d)
{
    auto* chart = new QChart;
    chart->setTitle(d.groups.size() == 1
                        ? QStringLiteral("Правильные ответы: группа %1").arg(groupName(d.groups[0]))
                        : QStringLiteral("Правильные ответы: все группы"));
    auto* series = new QStackedBarSeries;
    // Each group a part of the bar while the parts and the legend can be told apart; a
    // school's many groups make one bar of all.
    const bool parts = d.groups.size() <= chartGroups;
    if (parts) {
        for (std::size_t g = 0; g < d.counts.size(); ++g) {
            auto* set = new QBarSet(groupName(d.groups[static_cast<qsizetype>(g)]));
            for (int count : d.counts[g])
                *set << count;
            series->append(set);
        }
    } else {
        auto* set = new QBarSet(QStringLiteral("все группы (%1)").arg(d.groups.size()));
        for (int count : d.total)
            *set << count;
        series->append(set);
    }
    series->setBarWidth(0.85);
    chart->addSeries(series);

    auto* counts = new QBarCategoryAxis;
    for (int c = 0; c <= questionCount; ++c)
        counts->append(QString::number(c));
    counts->setTitleText(QStringLiteral("Правильных ответов из %1").arg(questionCount));
    chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(counts);

    // The grade bands above the bars, with a line at each boundary.
    auto* bands = new QCategoryAxis;
    bands->setRange(-0.5, questionCount + 0.5);
    bands->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    int from = 0;
    for (int c = 1; c <= questionCount + 1; ++c) {
        if (c == questionCount + 1 || report::format::gradeFor(c) != report::format::gradeFor(from)) {
            bands->append(
                QStringLiteral("«%1»: %2–%3").arg(report::format::gradeFor(from)).arg(from).arg(c - 1),
                c - 0.5);
            from = c;
        }
    }
    QPen boundary(QColor(0x60, 0x60, 0x60));
    boundary.setWidth(2);
    boundary.setStyle(Qt::DashLine);
    bands->setGridLinePen(boundary);
    chart->addAxis(bands, Qt::AlignTop);
    series->attachAxis(bands);

    const int most = *std::max_element(d.total.begin(), d.total.end());
    QValueAxis* students = countAxis(most, QStringLiteral("Учеников"));
    chart->addAxis(students, Qt::AlignLeft);
    series->attachAxis(students);
    chart->legend()->setVisible(parts && d.groups.size() > 1);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

QString histogramDescription(const Distribution& d)
{
    QStringList parts;
    for (int c = 0; c <= questionCount; ++c)
        if (const int n = d.total[static_cast<std::size_t>(c)])
            parts << QStringLiteral("%1 правильных — %2").arg(c).arg(n);
    return parts.isEmpty() ? QStringLiteral("Нет ни одного ученика")
                           : QStringLiteral("Учеников: ") + parts.join("; ");
}

namespace {

struct Bars {
    QStringList categories;
    std::vector<std::pair<QString, std::vector<int>>> sets;
};

}  // namespace

QString optionText(int number, std::size_t i, std::optional<int> most)
{
    const content::QuestionEntry* entry = content::QuestionBank::lookup(number);
    if (!entry || i >= entry->Options.size())
        return {};
    QString text = qtText(entry->Options[i]).simplified();
    // An option holds its own accelerator and letter ("&a) "): the bar names the letter already.
    text.remove(QLatin1Char('&'));
    if (text.size() > 3 && text[0].isLetter() && text[1] == QLatin1Char(')') && text[2] == QLatin1Char(' '))
        text = text.mid(3);
    return most && text.size() > *most ? text.left(*most - 1).trimmed() + QChar(0x2026) : text;
}

namespace {

// The bars of a question, each category named with its option's text, cut to `most` letters.
Bars barsOf(const QuestionStatistics& q, std::optional<int> most)
{
    Bars bars;
    const auto named = [&](const QString& label, std::size_t i, bool key) {
        const QString text = optionText(q.number, i, most);
        return label + (key ? QStringLiteral(" (ключ)") : QString()) + (text.isEmpty() ? QString() : " — " + text);
    };
    if (q.multiple) {
        std::vector<int> counts;
        for (std::size_t p = 0; p < q.checkedCounts.size(); ++p) {
            bars.categories << named(QString::number(p + 1), p, q.inKey[p]);
            counts.push_back(q.checkedCounts[p]);
        }
        bars.sets.push_back({QStringLiteral("Отмечено"), counts});
        return bars;
    }
    for (int o = 0; o < 4; ++o)
        bars.categories << named(QString(QChar('a' + o)), static_cast<std::size_t>(o), o == q.key);
    bars.categories << QStringLiteral("нет ответа");
    const auto values = [](const ChoiceCounts& c) { return std::vector<int>(c.begin(), c.end()); };
    bars.sets.push_back({QStringLiteral("Все"), values(q.choices)});
    bars.sets.push_back({QStringLiteral("Верхние 27%"), values(q.topChoices)});
    bars.sets.push_back({QStringLiteral("Нижние 27%"), values(q.bottomChoices)});
    return bars;
}

}  // namespace

QChart* questionChart(const ClassResults& r, std::size_t index)
{
    const QuestionStatistics& q = r.statistics.questions[index];
    // Each text as long as a chart beside the table has room for; the description has them whole.
    const Bars bars = barsOf(q, q.multiple && q.checkedCounts.size() > 8 ? 16 : 30);
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Задание %1: ключ %2").arg(q.number).arg(qtText(keyText(q.number))));
    auto* series = new QHorizontalBarSeries;
    int most = 0;
    // The first category at the top, as it is read: a horizontal chart draws from the bottom.
    for (const auto& [name, values] : bars.sets) {
        auto* set = new QBarSet(name);
        for (auto v = values.rbegin(); v != values.rend(); ++v) {
            *set << *v;
            most = std::max(most, *v);
        }
        series->append(set);
    }
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    QStringList reversed = bars.categories;
    std::reverse(reversed.begin(), reversed.end());
    categories->append(reversed);
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    QValueAxis* students = countAxis(most, QStringLiteral("Учеников"));
    chart->addAxis(students, Qt::AlignBottom);
    series->attachAxis(students);
    chart->legend()->setVisible(bars.sets.size() > 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QString questionDescription(const ClassResults& r, std::size_t index)
{
    const Bars bars = barsOf(r.statistics.questions[index], std::nullopt);
    QStringList parts;
    for (const auto& [name, values] : bars.sets) {
        QStringList counts;
        for (std::size_t i = 0; i < values.size(); ++i)
            counts << bars.categories[static_cast<qsizetype>(i)] + ": " + QString::number(values[i]);
        parts << name + " — " + counts.join(", ");
    }
    return parts.join("; ");
}

}  // namespace studtest::results::window
