// The teacher's charts: a question's bars in per cent of each group's own size against a class
// worked out by hand; and, on the offscreen platform over the sample class, the bars named by
// letter or number and read in the legend's order, each colour meaning one thing on every tab
// and a group keeping its colour when chosen, every name drawn whole at the sizes a school's
// screens have, and the chart of every question reached by keyboard and told in words.
#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QHelpEvent>
#include <QLegend>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

#include "ClassSample.h"
#include "WindowLoading.h"
#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "content/QuestionBank.h"
#include "results/Statistics.h"
#include "results/window/Charts.h"
#include "results/window/ResultsWindow.h"
#include "results/window/Tabs.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::results;
using namespace studtest::results::window;
using studtest::testing::isMultiple;
using studtest::testing::keyEntry;
using studtest::testing::question;
using studtest::testing::ScratchDirectory;

// A wrong option of single-choice question q: the `step`-th after its key.
std::string wrongOption(int q, int step)
{
    return std::string(1, static_cast<char>('a' + (question(q).Key.option + step) % 4));
}

int firstSingle()
{
    int q = 1;
    while (isMultiple(q))
        ++q;
    return q;
}

int firstMultiple()
{
    int q = 1;
    while (!isMultiple(q))
        ++q;
    return q;
}

TEST(ChartBars, EachGroupsShareIsOfItsOwnSize)
{
    // Eleven students, student i with 2i of the other questions wrong, so that they rank in
    // their order whatever they answer to the questions looked at: the top 27% (round(2.97) =
    // 3) are students 0 to 2, the bottom 8 to 10.
    const int single = firstSingle(), multiple = firstMultiple();
    std::vector<Record> c(11);
    for (std::size_t i = 0; i < c.size(); ++i) {
        int wrong = 0;
        for (int q = 1; q <= 30; ++q) {
            const bool miss = q != single && q != multiple && wrong < static_cast<int>(2 * i);
            wrong += miss;
            c[i].answers.set(static_cast<std::size_t>(q - 1), miss ? "" : keyEntry(q));
        }
    }
    // The single-choice question: key for 0, 1, 2, 3, 5 and 8; the next option for 4, 9 and
    // 10; the one after for 6; none for 7.
    const std::string key = keyEntry(single), next = wrongOption(single, 1), after = wrongOption(single, 2);
    const std::vector<std::string> given{key, key, key, key, next, key, after, "", key, next, next};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i].answers.set(static_cast<std::size_t>(single - 1), given[i]);
    // The multiple-choice one: statement 1 checked by students 0 to 4, statement 2 by 0 only.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i].answers.set(static_cast<std::size_t>(multiple - 1),
                         i == 0 ? "1  2  " : i < 5 ? "1  " : "");

    std::vector<const Record*> sheet;
    for (const Record& r : c)
        sheet.push_back(&r);
    const Statistics s = statisticsOf(sheet);
    ASSERT_EQ(groupSize(11), 3);

    const QuestionBars one = questionBars(s.questions[static_cast<std::size_t>(single - 1)], 11);
    QStringList letters{"a", "b", "c", "d", "нет ответа"};
    letters[question(single).Key.option] += " (ключ)";
    EXPECT_EQ(one.categories, letters);
    ASSERT_EQ(one.sets.size(), 3u);
    // Per category a..d and none, by hand, in per cent of 11, 3 and 3.
    std::array<double, 5> whole{}, top{}, bottom{};
    const auto at = [&](const std::string& entry) {
        return entry.empty() ? std::size_t{4} : static_cast<std::size_t>(entry[0] - 'a');
    };
    whole[at(key)] = 600.0 / 11;
    whole[at(next)] = 300.0 / 11;
    whole[at(after)] = 100.0 / 11;
    whole[4] = 100.0 / 11;
    top[at(key)] = 100;
    bottom[at(key)] = 100.0 / 3;
    bottom[at(next)] = 200.0 / 3;
    struct Expected {
        const char* name;
        Meaning meaning;
        int of;
        std::array<double, 5> shares;
    };
    const Expected expected[] = {{"Весь класс", Meaning::Class, 11, whole},
                                 {"Верхние 27%", Meaning::Top, 3, top},
                                 {"Нижние 27%", Meaning::Bottom, 3, bottom}};
    for (std::size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(expected[g].name);
        const QuestionBars::Set& set = one.sets[g];
        EXPECT_EQ(set.name, QString::fromUtf8(expected[g].name));
        EXPECT_EQ(set.meaning, expected[g].meaning);
        EXPECT_EQ(set.of, expected[g].of);
        ASSERT_EQ(set.shares.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_NEAR(set.shares[k], expected[g].shares[k], 1e-9) << k;
            EXPECT_NEAR(set.shares[k], 100.0 * set.counts[k] / set.of, 1e-9) << k;
        }
        // Every student of the group gave one answer or none.
        EXPECT_NEAR(std::accumulate(set.shares.begin(), set.shares.end(), 0.0), 100, 1e-9);
    }

    // Statements: the share of the class checking each, in the key's set or the other.
    const auto& entry = question(multiple);
    const QuestionBars many = questionBars(s.questions[static_cast<std::size_t>(multiple - 1)], 11);
    ASSERT_EQ(many.sets.size(), 2u);
    EXPECT_EQ(many.sets[0].meaning, Meaning::Right);
    EXPECT_EQ(many.sets[1].meaning, Meaning::Wrong);
    ASSERT_EQ(many.categories.size(), static_cast<qsizetype>(entry.Options.size()));
    for (std::size_t p = 0; p < entry.Options.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const bool inKey = entry.Key.holdsPosition(static_cast<int>(p + 1));
        EXPECT_EQ(many.categories[static_cast<qsizetype>(p)],
                  QString::number(p + 1) + (inKey ? " (ключ)" : ""));
        const double share = p == 0 ? 500.0 / 11 : p == 1 ? 100.0 / 11 : 0;
        EXPECT_NEAR(many.sets[inKey ? 0 : 1].shares[p], share, 1e-9);
        EXPECT_EQ(many.sets[inKey ? 1 : 0].shares[p], 0);
    }
}

TEST(ChartColours, EachMeaningHasItsOwnAndNoGroupTakesOne)
{
    const Meaning meanings[] = {Meaning::Right, Meaning::Wrong,         Meaning::Flagged, Meaning::Class,
                                Meaning::Top,   Meaning::Bottom,        Meaning::Discrimination,
                                Meaning::Boundary};
    std::set<QRgb> seen;
    for (Meaning m : meanings)
        EXPECT_TRUE(seen.insert(colourOf(m).rgb()).second) << static_cast<int>(m);
    // A group's brush: none green, red or orange (hues of right, wrong and to review), none
    // grey as the class and its top and bottom groups are, and each of twelve its own.
    const auto hueGap = [](int a, int b) { return std::min(std::abs(a - b), 360 - std::abs(a - b)); };
    std::set<std::pair<QRgb, int>> brushes;
    for (qsizetype place = 0; place < chartGroups; ++place) {
        SCOPED_TRACE(place);
        const QBrush brush = groupBrush(place);
        EXPECT_TRUE(brushes.insert({brush.color().rgb(), brush.style()}).second);
        EXPECT_GT(brush.color().hsvSaturation(), 60);
        for (Meaning m : {Meaning::Right, Meaning::Wrong, Meaning::Flagged})
            EXPECT_GE(hueGap(brush.color().hsvHue(), colourOf(m).hsvHue()), 30) << static_cast<int>(m);
    }
    for (Meaning m : {Meaning::Class, Meaning::Top, Meaning::Bottom})
        EXPECT_LT(colourOf(m).hsvSaturation(), 40) << static_cast<int>(m);
}

class ChartsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        studtest::testing::writeClassSample("class");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(studtest::testing::openAndWait(window, "class"));
        tabs = window.findChild<ResultsTabs*>("tabs");
        ASSERT_TRUE(tabs);
    }
    QChartView* chart(const char* name) const { return window.findChild<QChartView*>(QString::fromUtf8(name)); }
    QTableView* questions() const { return window.findChild<QTableView*>("Задания"); }
    void choose(int q)
    {
        questions()->setCurrentIndex(questions()->model()->index(q - 1, 0));
        settle();
    }
    static void settle() { QTest::qWait(30); }

    // The texts a chart draws: its scene's text items that are shown.
    static QStringList drawn(QChartView* view)
    {
        QStringList texts;
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                texts << text->toPlainText();
        return texts;
    }
    // Every text whole, each name of its categories among them.
    static void expectWhole(QChartView* view, const QString& what)
    {
        SCOPED_TRACE(what.toStdString());
        const QStringList texts = drawn(view);
        for (const QString& text : texts)
            EXPECT_FALSE(text.contains("...") || text.contains(QChar(0x2026))) << text.toStdString();
        for (QAbstractAxis* axis : view->chart()->axes()) {
            if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
                for (const QString& name : categories->categories())
                    EXPECT_TRUE(texts.contains(name)) << name.toStdString();
            }
        }
    }
    // The fill colours met, in order, along a line of the chart as drawn, each run once.
    static std::vector<QRgb> coloursAlong(QChartView* view, QPoint from, QPoint step, int steps,
                                          const std::set<QRgb>& wanted)
    {
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<QRgb> met;
        for (QPoint p = from; steps-- > 0; p += step) {
            if (!image.rect().contains(p))
                break;
            const QRgb c = image.pixel(p) & 0xFFFFFF;
            if (wanted.count(c) && (met.empty() || met.back() != c))
                met.push_back(c);
        }
        return met;
    }

    ScratchDirectory scratch;
    ResultsWindow window;
    ResultsTabs* tabs = nullptr;
};

TEST_F(ChartsWindow, NothingIsCutAtASchoolsScreenSizes)
{
    const ClassResults& r = *window.results();
    for (const QSize size : {QSize(1100, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        tabs->showTab(1);
        settle();
        expectWhole(chart("Распределение правильных ответов"), "distribution");
        expectWhole(chart("Все задания: доля правильных и D"), "every question");
        tabs->showTab(2);
        auto* text = window.findChild<QTextEdit*>("question");
        ASSERT_TRUE(text);
        for (int q = 1; q <= 30; ++q) {
            SCOPED_TRACE(q);
            choose(q);
            expectWhole(chart("Ответы на выбранное задание"), "question");
            // A single choice's four options in view, c and d too; a long list of statements
            // may scroll.
            if (!r.statistics.questions[static_cast<std::size_t>(q - 1)].multiple) {
                EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
            }
        }
    }
}

TEST_F(ChartsWindow, BarsReadInTheLegendsOrderAndColoursKeepTheirMeaning)
{
    window.resize(1100, 700);
    const ClassResults& r = *window.results();
    tabs->showTab(2);
    // A question whose key every group chose, so that its three bars are all drawn.
    int chosen = 0;
    for (const QuestionStatistics& q : r.statistics.questions)
        if (!q.multiple && q.choices[static_cast<std::size_t>(q.key)] > 0 &&
            q.topChoices[static_cast<std::size_t>(q.key)] > 0 && q.bottomChoices[static_cast<std::size_t>(q.key)] > 0) {
            chosen = q.number;
            break;
        }
    ASSERT_GT(chosen, 0);
    choose(chosen);
    QChartView* view = chart("Ответы на выбранное задание");
    const std::vector<QRgb> groups{colourOf(Meaning::Class).rgb() & 0xFFFFFF, colourOf(Meaning::Top).rgb() & 0xFFFFFF,
                                   colourOf(Meaning::Bottom).rgb() & 0xFFFFFF};
    const std::set<QRgb> wanted(groups.begin(), groups.end());
    // Down the key's category just inside the plot: the class, then the top, then the bottom.
    const QRectF plot = view->chart()->plotArea();
    const QPoint inView = view->mapFromScene(view->chart()->mapToScene(plot.topLeft()));
    const int slot = static_cast<int>(plot.height() / 5);
    const int keyRow = question(chosen).Key.option;
    EXPECT_EQ(coloursAlong(view, inView + QPoint(3, keyRow * slot), QPoint(0, 1), slot, wanted), groups);
    // Along the legend below the plot: the same order.
    std::vector<QRgb> legend;
    for (int y = inView.y() + static_cast<int>(plot.height()) + 1; y < view->height() && legend.size() < 3; ++y)
        if (auto met = coloursAlong(view, QPoint(0, y), QPoint(1, 0), view->width(), wanted); met.size() == 3)
            legend = met;
    EXPECT_EQ(legend, groups);
    // The pointer on the class's bar of the key: its figures.
    const QuestionStatistics& stats = r.statistics.questions[static_cast<std::size_t>(chosen - 1)];
    const QPoint bar = inView + QPoint(3, keyRow * slot + slot / 2 - slot / 8);
    // The moves go to the chart itself, whatever other test's window lies at the same spot of
    // the screen; from a spot off the bars.
    for (const QPoint at : {QPoint(1, 1), bar, bar + QPoint(1, 0)}) {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    // What Qt sends once the pointer rests there.
    QHelpEvent rest(QEvent::ToolTip, bar + QPoint(1, 0), view->viewport()->mapToGlobal(bar + QPoint(1, 0)));
    QApplication::sendEvent(view->viewport(), &rest);
    // Still there a moment later: the scene hides a tip it does not know of.
    QTest::qWait(700);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Весь класс, %1 (ключ): %2 из %3, %4 %")
                                    .arg(QChar('a' + keyRow))
                                    .arg(stats.choices[static_cast<std::size_t>(keyRow)])
                                    .arg(r.statistics.test.students)
                                    .arg(std::lround(100.0 * stats.choices[static_cast<std::size_t>(keyRow)] /
                                                     r.statistics.test.students)));

    // Green is right on the answers' tab and in a chart; a group is never green, and keeps
    // its brush when chosen alone.
    QTableView* matrix = window.findChild<QTableView*>("Ответы");
    int rightHue = -1;
    for (int row = 0; row < matrix->model()->rowCount() && rightHue < 0; ++row) {
        const QModelIndex cell = matrix->model()->index(row, MatrixModel::FirstQuestion);
        if (cell.data().toString().startsWith("+ "))
            rightHue = cell.data(Qt::BackgroundRole).value<QBrush>().color().hsvHue();
    }
    EXPECT_EQ(rightHue, colourOf(Meaning::Right).hsvHue());
    choose(firstMultiple());
    for (QAbstractSeries* series : chart("Ответы на выбранное задание")->chart()->series())
        for (QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets())
            EXPECT_EQ(set->color(), colourOf(set->label() == "в ключе" ? Meaning::Right : Meaning::Wrong));

    tabs->showTab(1);
    settle();
    const auto brushes = [&] {
        std::map<QString, QBrush> named;
        for (QAbstractSeries* series : chart("Распределение правильных ответов")->chart()->series())
            for (QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets())
                named[set->label()] = set->brush();
        return named;
    };
    const std::map<QString, QBrush> all = brushes();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& [name, brush] : all)
        EXPECT_NE(brush.color().hsvHue(), rightHue) << name.toStdString();
    auto* group = window.findChild<QComboBox*>("group");
    for (const QString& name : {QString("ИС-22"), QString("ИС-21")}) {
        group->setCurrentIndex(group->findText(name));
        settle();
        const std::map<QString, QBrush> alone = brushes();
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone.begin()->first, name);
        EXPECT_EQ(alone.begin()->second, all.at(name)) << name.toStdString();
        // Printed alone too, as the window's print makes it.
        const Distribution printed = distributionOf(r, name);
        ASSERT_EQ(printed.places.size(), 1u);
        EXPECT_EQ(groupBrush(printed.places[0]), all.at(name)) << name.toStdString();
    }
}

TEST_F(ChartsWindow, EveryQuestionAtOnceIsReachedByKeyboardAndToldInWords)
{
    const ClassResults& r = *window.results();
    window.resize(1100, 700);
    QTest::keyClick(&window, Qt::Key_2, Qt::AltModifier);
    QChartView* overview = chart("Все задания: доля правильных и D");
    ASSERT_TRUE(overview);
    // The tab shows the distribution first; Tab goes on to every question's chart, then to
    // what it shows in words.
    EXPECT_EQ(QApplication::focusWidget(), chart("Распределение правильных ответов"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), overview);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.findChild<QLabel*>("overviewSummary"));
    EXPECT_FALSE(overview->accessibleName().isEmpty());
    // Each question's share right and D, as the questions' table shows them.
    const QString told = overview->accessibleDescription();
    QTableView* table = questions();
    for (int q = 1; q <= 30; ++q) {
        const QString facility = table->model()->index(q - 1, QuestionsModel::Facility).data().toString();
        const QString d = table->model()->index(q - 1, QuestionsModel::Discrimination).data().toString();
        EXPECT_TRUE(told.contains(QStringLiteral("%1: доля правильных %2, D %3").arg(q).arg(facility, d)))
            << q << " " << told.toStdString();
    }
    // The hardest first under the chart, and each question marked in orange named.
    const auto hardest = std::min_element(r.statistics.questions.begin(), r.statistics.questions.end(),
                                          [](const auto& a, const auto& b) { return a.facility < b.facility; });
    const QString summary = window.findChild<QLabel*>("overviewSummary")->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Труднее всех: %1 (").arg(hardest->number))) << summary.toStdString();
    const QString orange = summary.mid(summary.indexOf("Оранжевым"));
    int marked = 0;
    for (const QuestionStatistics& q : r.statistics.questions)
        if (q.weak || q.tooHard || q.tooEasy || q.checkKey) {
            ++marked;
            EXPECT_TRUE(orange.contains(QRegularExpression(QStringLiteral("[ ,]%1[,.]").arg(q.number)))) << q.number;
        }
    EXPECT_GT(marked, 0);  // the sample has weak questions
    // Each question's bar in the set of its mark.
    QChart* drawnChart = overview->chart();
    QList<QBarSet*> sets;
    for (QAbstractSeries* series : drawnChart->series())
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series))
            sets = bars->barSets();
    ASSERT_EQ(sets.size(), 2);
    for (int q = 1; q <= 30; ++q) {
        const QuestionStatistics& s = r.statistics.questions[static_cast<std::size_t>(q - 1)];
        const bool flagged = s.weak || s.tooHard || s.tooEasy || s.checkKey;
        EXPECT_DOUBLE_EQ(sets[flagged ? 1 : 0]->at(q - 1), s.facility) << q;
        EXPECT_EQ(sets[flagged ? 0 : 1]->at(q - 1), 0) << q;
    }
    EXPECT_EQ(sets[0]->color(), colourOf(Meaning::Right));
    EXPECT_EQ(sets[1]->color(), colourOf(Meaning::Flagged));

    // A group: its own figures.
    auto* group = window.findChild<QComboBox*>("group");
    group->setCurrentIndex(group->findText("ИС-22"));
    settle();
    EXPECT_TRUE(overview->chart()->title().endsWith("группа ИС-22"));
    EXPECT_NE(overview->accessibleDescription(), told);
}

}  // namespace
