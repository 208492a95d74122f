#include "Charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCollator>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QFont>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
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

// Little frame round a chart: beside a table or another chart, the room is for the bars and
// their names, which Qt shortens to "..." once its axes would take much of the height.
QChart* tidied(QChart* chart)
{
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    return chart;
}

}  // namespace

QColor colourOf(Meaning meaning)
{
    switch (meaning) {
    case Meaning::Right:
        return {0x3d, 0x9a, 0x3d};  // the hue of a right answer's cell
    case Meaning::Wrong:
        return {0xc9, 0x40, 0x40};  // the hue of a wrong one's
    case Meaning::Flagged:
        return {0xe0, 0x74, 0x00};  // the hue of a note to review
    case Meaning::Class:
        return {0x6e, 0x77, 0x81};
    case Meaning::Top:
        return {0x30, 0x34, 0x38};
    case Meaning::Bottom:
        return {0xb9, 0xc0, 0xc7};
    case Meaning::Discrimination:
        return {0x1a, 0x1a, 0x1a};
    case Meaning::Boundary:
        break;
    }
    return {0x60, 0x60, 0x60};
}

QBrush groupBrush(qsizetype place)
{
    static const std::array<QColor, 6> colours{QColor(0x3b, 0x75, 0xaf), QColor(0x8e, 0x63, 0xb5),
                                               QColor(0x5a, 0xa9, 0xe6), QColor(0xb5, 0x47, 0x8e),
                                               QColor(0x23, 0x40, 0x7a), QColor(0xc6, 0xa7, 0xe2)};
    const auto n = static_cast<qsizetype>(colours.size());
    const QColor& colour = colours[static_cast<std::size_t>(place % n)];
    return (place / n) % 2 ? QBrush(colour, Qt::BDiagPattern) : QBrush(colour);
}

Distribution distributionOf(const ClassResults& r, const std::optional<QString>& group)
{
    // By the group's bytes: a school's hundred thousand rows make few texts. Every group, so
    // that one alone keeps its place, and its colour, among the class's.
    std::unordered_map<std::string_view, std::array<int, questionCount + 1>> perGroup;
    for (std::size_t a : r.checked.sheet) {
        const Attempt& attempt = r.checked.attempts[a];
        const std::string& name = r.reading.records[attempt.record].group;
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
        d.places.push_back(d.groups.size());
        d.groups << name;
        d.counts.push_back(*counts);
        for (int c = 0; c <= questionCount; ++c)
            d.total[static_cast<std::size_t>(c)] += (*counts)[static_cast<std::size_t>(c)];
    }
    return group ? distributionOf(d, group) : d;
}

Distribution distributionOf(const Distribution& all, const std::optional<QString>& group)
{
    if (!group)
        return all;
    Distribution d;
    if (const qsizetype g = all.groups.indexOf(*group); g >= 0) {
        d.groups << *group;
        d.places.push_back(g < static_cast<qsizetype>(all.places.size()) ? all.places[static_cast<std::size_t>(g)] : g);
        d.counts.push_back(all.counts[static_cast<std::size_t>(g)]);
        d.total = d.counts.front();
    }
    return d;
}

QChart* histogramChart(const Distribution& d)
{
    auto* chart = new QChart;
    chart->setTitle(d.groups.size() == 1
                        ? QStringLiteral("Правильных ответов из %1: группа %2").arg(questionCount).arg(groupName(d.groups[0]))
                        : QStringLiteral("Правильных ответов из %1: все группы").arg(questionCount));
    auto* series = new QStackedBarSeries;
    // Each group a part of the bar while the parts and the legend can be told apart; a
    // school's many groups make one bar of all.
    const bool parts = d.groups.size() <= chartGroups;
    if (parts) {
        for (std::size_t g = 0; g < d.counts.size(); ++g) {
            auto* set = new QBarSet(groupName(d.groups[static_cast<qsizetype>(g)]));
            for (int count : d.counts[g])
                *set << count;
            // By its place in the class, so that it keeps its colour when chosen alone.
            const QBrush brush = groupBrush(g < d.places.size() ? d.places[g] : static_cast<qsizetype>(g));
            set->setBrush(brush);
            set->setPen(QPen(brush.color(), 1));
            series->append(set);
        }
    } else {
        auto* set = new QBarSet(QStringLiteral("все группы (%1)").arg(d.groups.size()));
        for (int count : d.total)
            *set << count;
        set->setColor(colourOf(Meaning::Class));
        series->append(set);
    }
    series->setBarWidth(0.85);
    chart->addSeries(series);

    auto* counts = new QBarCategoryAxis;
    for (int c = 0; c <= questionCount; ++c)
        counts->append(QString::number(c));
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
    QPen boundary(colourOf(Meaning::Boundary));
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
    return tidied(chart);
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

QString optionText(int number, std::size_t i, std::optional<int> most)
{
    const content::QuestionEntry* entry = content::QuestionBank::lookup(number);
    if (!entry || i >= entry->Options.size())
        return {};
    QString text = qtText(entry->Options[i]).simplified();
    // An option holds its own accelerator and letter ("&a) "): the panel names the letter already.
    text.remove(QLatin1Char('&'));
    if (text.size() > 3 && text[0].isLetter() && text[1] == QLatin1Char(')') && text[2] == QLatin1Char(' '))
        text = text.mid(3);
    return most && text.size() > *most ? text.left(*most - 1).trimmed() + QChar(0x2026) : text;
}

QuestionBars questionBars(const QuestionStatistics& q, int students)
{
    QuestionBars bars;
    const auto share = [](int count, int of) { return of > 0 ? 100.0 * count / of : 0.0; };
    const auto named = [](const QString& label, bool key) {
        return key ? label + QStringLiteral(" (ключ)") : label;
    };
    if (q.multiple) {
        QuestionBars::Set inKey{QStringLiteral("в ключе"), Meaning::Right, {}, {}, students};
        QuestionBars::Set other{QStringLiteral("не в ключе"), Meaning::Wrong, {}, {}, students};
        for (std::size_t p = 0; p < q.checkedCounts.size(); ++p) {
            const bool key = p < q.inKey.size() && q.inKey[p];
            bars.categories << named(QString::number(p + 1), key);
            const int count = q.checkedCounts[p];
            (key ? inKey : other).shares.push_back(share(count, students));
            (key ? inKey : other).counts.push_back(count);
            (key ? other : inKey).shares.push_back(0);
            (key ? other : inKey).counts.push_back(0);
        }
        bars.sets = {inKey, other};
        return bars;
    }
    for (int o = 0; o < 4; ++o)
        bars.categories << named(QString(QChar('a' + o)), o == q.key);
    bars.categories << QStringLiteral("нет ответа");
    // The groups' size as the statistics ranked them.
    const int group = groupSize(students);
    const auto set = [&](const QString& name, Meaning meaning, const ChoiceCounts& c, int of) {
        QuestionBars::Set s{name, meaning, {}, {}, of};
        for (int count : c) {
            s.shares.push_back(share(count, of));
            s.counts.push_back(count);
        }
        return s;
    };
    bars.sets = {set(QStringLiteral("Весь класс"), Meaning::Class, q.choices, students),
                 set(QStringLiteral("Верхние 27%"), Meaning::Top, q.topChoices, group),
                 set(QStringLiteral("Нижние 27%"), Meaning::Bottom, q.bottomChoices, group)};
    return bars;
}

namespace {

QValueAxis* shareAxis(const QString& title)
{
    auto* axis = new QValueAxis;
    axis->setRange(0, 100);
    axis->setTickCount(6);
    axis->setLabelFormat("%d");
    axis->setTitleText(title);
    return axis;
}

// The bar under the pointer told in the chart's tooltip: a tooltip shown by hand would be
// hidden again by the scene, which shows only its items' own.
void showTips(QChart* chart, QBarSet* set, const QStringList& tips)
{
    QObject::connect(set, &QBarSet::hovered, chart, [chart, tips](bool on, int index) {
        chart->setToolTip(on && index >= 0 && index < tips.size() ? tips[index] : QString());
    });
}

QString percent(double share)
{
    return QLocale(QLocale::Russian).toString(share, 'f', 0) + QStringLiteral(" %");
}

}  // namespace

QChart* questionChart(const ClassResults& r, std::size_t index)
{
    const QuestionStatistics& q = r.statistics.questions[index];
    const QuestionBars bars = questionBars(q, r.statistics.test.students);
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Задание %1: ключ %2").arg(q.number).arg(qtText(keyText(q.number))));
    // One set per category in a multiple-choice chart: a bar is in the key or not.
    QAbstractBarSeries* series = q.multiple ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                                            : new QHorizontalBarSeries;
    // A horizontal chart draws its first category and, in each, its first set at the bottom:
    // both go in reversed, so that the bars read from the top down as the texts and the
    // legend (its markers reversed too) do.
    for (auto s = bars.sets.rbegin(); s != bars.sets.rend(); ++s) {
        auto* set = new QBarSet(s->name);
        for (auto v = s->shares.rbegin(); v != s->shares.rend(); ++v)
            *set << *v;
        set->setColor(colourOf(s->meaning));
        set->setBorderColor(colourOf(s->meaning).darker(130));
        // A bar's figures under the pointer, as the description has them.
        QStringList tips;
        for (std::size_t i = bars.categories.size(); i-- > 0;)
            tips << QStringLiteral("%1, %2: %3 из %4, %5")
                        .arg(s->name, bars.categories[static_cast<qsizetype>(i)])
                        .arg(s->counts[i])
                        .arg(s->of)
                        .arg(percent(s->shares[i]));
        showTips(chart, set, tips);
        series->append(set);
    }
    if (q.multiple)
        series->setBarWidth(0.6);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    QStringList reversed = bars.categories;
    std::reverse(reversed.begin(), reversed.end());
    categories->append(reversed);
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    QValueAxis* shares =
        shareAxis(q.multiple ? QStringLiteral("Отметили, % класса") : QStringLiteral("Доля в своей группе, %"));
    // Many statements: a smaller letter, so that each bar's name fits its line. Qt would cut
    // a name whose line is less than its height and a margin above and below, which needs
    // more room than a question's text leaves the chart; the panel gives each bar at least a
    // line instead.
    if (bars.categories.size() > manyBars) {
        QFont small = categories->labelsFont();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        categories->setLabelsFont(small);
    }
    categories->setTruncateLabels(false);
    chart->addAxis(shares, Qt::AlignBottom);
    series->attachAxis(shares);
    // A statement in the key is named so: its colour needs no legend.
    chart->legend()->setVisible(!q.multiple);
    chart->legend()->setReverseMarkers(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return tidied(chart);
}

QString questionDescription(const ClassResults& r, std::size_t index)
{
    const QuestionStatistics& q = r.statistics.questions[index];
    const QuestionBars bars = questionBars(q, r.statistics.test.students);
    const auto told = [&](const QuestionBars::Set& s, std::size_t i) {
        return QStringLiteral("%1 — %2 из %3, %4").arg(bars.categories[static_cast<qsizetype>(i)]).arg(s.counts[i]).arg(s.of).arg(percent(s.shares[i]));
    };
    QStringList parts;
    if (q.multiple) {
        // Each statement once, in its order, whichever set holds it.
        QStringList each;
        for (std::size_t i = 0; i < static_cast<std::size_t>(bars.categories.size()); ++i)
            each << told(bars.sets[q.inKey.size() > i && q.inKey[i] ? 0 : 1], i);
        return QStringLiteral("Отметили: ") + each.join(", ");
    }
    for (const QuestionBars::Set& s : bars.sets) {
        QStringList each;
        for (std::size_t i = 0; i < s.shares.size(); ++i)
            each << told(s, i);
        parts << QStringLiteral("%1 (%2): ").arg(s.name).arg(s.of) + each.join(", ");
    }
    return parts.join("; ");
}

bool overviewMarked(const QuestionStatistics& q)
{
    return q.tooHard || q.tooEasy || q.weak || q.checkKey;
}

QChart* overviewChart(const Statistics& s, const QString& who)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Все задания: доля правильных и различающая способность D, %1").arg(who));
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale(QLocale::Russian));
    // A question's bar is in one set or the other: a marked one in orange.
    auto* facility = new QStackedBarSeries;
    auto* plain = new QBarSet(QStringLiteral("доля правильных"));
    auto* marked = new QBarSet(QStringLiteral("отмеченное задание"));
    plain->setColor(colourOf(Meaning::Right));
    marked->setColor(colourOf(Meaning::Flagged));
    auto* discrimination = new QLineSeries;
    discrimination->setName(QStringLiteral("D"));
    QPen line(colourOf(Meaning::Discrimination));
    line.setWidth(2);
    discrimination->setPen(line);
    discrimination->setPointsVisible(true);
    auto* numbers = new QBarCategoryAxis;
    double lowest = 0;
    // No student, no figures: the questions' shares are not numbers then.
    const std::size_t shown = s.test.students > 0 ? s.questions.size() : 0;
    for (std::size_t i = 0; i < shown; ++i) {
        const QuestionStatistics& q = s.questions[i];
        const bool flagged = overviewMarked(q);
        *plain << (flagged ? 0.0 : q.facility);
        *marked << (flagged ? q.facility : 0.0);
        discrimination->append(static_cast<double>(i), q.discrimination);
        lowest = std::min(lowest, q.discrimination);
        numbers->append(QString::number(q.number));
    }
    facility->append(plain);
    facility->append(marked);
    QStringList tips;
    for (std::size_t i = 0; i < shown; ++i) {
        const QuestionStatistics& q = s.questions[i];
        tips << QStringLiteral("Задание %1: доля правильных %2, D %3")
                    .arg(q.number)
                    .arg(QLocale(QLocale::Russian).toString(q.facility, 'f', 2),
                         QLocale(QLocale::Russian).toString(q.discrimination, 'f', 2));
    }
    for (QBarSet* set : {plain, marked})
        showTips(chart, set, tips);
    facility->setBarWidth(0.7);
    chart->addSeries(facility);
    chart->addSeries(discrimination);
    // The line under which a share right is too low and a D weak.
    auto* boundary = new QLineSeries;
    boundary->setName(QStringLiteral("0,2"));
    QPen dashed(colourOf(Meaning::Boundary));
    dashed.setStyle(Qt::DashLine);
    boundary->setPen(dashed);
    boundary->append(-0.5, 0.2);
    boundary->append(static_cast<double>(shown) - 0.5, 0.2);
    chart->addSeries(boundary);

    chart->addAxis(numbers, Qt::AlignBottom);
    auto* values = new QValueAxis;
    const double from = std::floor(lowest * 5) / 5;  // a whole step of 0.2 below the lowest D
    values->setRange(from, 1);
    values->setTickCount(static_cast<int>(std::lround((1 - from) / 0.2)) + 1);
    values->setLabelFormat("%.1f");
    chart->addAxis(values, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(numbers);
        series->attachAxis(values);
    }
    chart->legend()->setAlignment(Qt::AlignRight);
    return tidied(chart);
}

QString overviewDescription(const Statistics& s)
{
    const QLocale russian(QLocale::Russian);
    QStringList each;
    for (const QuestionStatistics& q : s.test.students > 0 ? s.questions : std::vector<QuestionStatistics>{})
        each << QStringLiteral("%1: доля правильных %2, D %3%4")
                    .arg(q.number)
                    .arg(russian.toString(q.facility, 'f', 2), russian.toString(q.discrimination, 'f', 2),
                         overviewMarked(q) ? QStringLiteral(", отмечено") : QString());
    return each.isEmpty() ? QStringLiteral("Нет ни одного ученика") : QStringLiteral("Задания: ") + each.join("; ");
}

QString overviewSummary(const Statistics& s)
{
    if (s.test.students == 0)
        return {};
    const QLocale russian(QLocale::Russian);
    // The three hardest, the lowest number first among equals.
    std::vector<const QuestionStatistics*> order;
    for (const QuestionStatistics& q : s.questions)
        order.push_back(&q);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->facility < b->facility; });
    QStringList hardest;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, order.size()); ++i)
        hardest << QStringLiteral("%1 (%2)").arg(order[i]->number).arg(russian.toString(order[i]->facility, 'f', 2));
    QStringList marked;
    for (const QuestionStatistics& q : s.questions)
        if (overviewMarked(q))
            marked << QString::number(q.number);
    return QStringLiteral("Труднее всех: %1. Оранжевым — слишком трудные или лёгкие, плохо различающие и с ключом под сомнением: %2.")
        .arg(hardest.join(", "), marked.isEmpty() ? QStringLiteral("нет") : marked.join(", "));
}

}  // namespace studtest::results::window
