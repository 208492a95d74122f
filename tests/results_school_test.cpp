// The school's figures of a small class worked out by hand: who wrote, the grades' counts,
// the mean grade, успеваемость and качество, for the class and for each group.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestScreenFixture.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "results/ClassResults.h"
#include "results/SchoolFigures.h"

namespace {

using namespace studtest::results;

// A record of the built-in test with `right` answers right, the rest left blank.
Record recordOf(std::string name, std::string group, int right, int number)
{
    Record r;
    r.source = 0;
    r.number = number;
    r.line = static_cast<std::uint64_t>(1 + 39 * (number - 1));
    r.caption = std::string(studtest::content::QuestionBank::caption);
    r.name = std::move(name);
    r.group = std::move(group);
    for (int q = 1; q <= right; ++q)
        r.answers.set(static_cast<std::size_t>(q - 1), studtest::testing::keyEntry(q));
    r.count = right;
    r.grade = studtest::report::format::gradeFor(right);
    return r;
}

// Group 101: 30, 27, 24, 20 and 10 right (grades 5, 5, 4, 3, 2), Фёдоров absent. Group 102: 23
// and 17 right (4 and 2, each at the edge of its grade), Игнатов's record torn, Яковлев absent.
Reading sampleReading()
{
    Reading reading;
    reading.sources = {Source{"class/Reports/Report.rtf", "class", 1000, "teacher", {}}};
    reading.records = {recordOf("Алексеев Антон", "101", 30, 1), recordOf("Борисов Борис", "101", 27, 2),
                       recordOf("Васильев Василий", "101", 24, 3), recordOf("Денисов Денис", "101", 20, 4),
                       recordOf("Егоров Егор", "101", 10, 5),     recordOf("Григорьев Глеб", "102", 23, 6),
                       recordOf("Харитонов Харитон", "102", 17, 7)};
    Problem torn;
    torn.kind = ProblemKind::Incomplete;
    torn.source = 0;
    torn.line = 1 + 39 * 7;
    torn.name = "Игнатов Игнат";
    torn.group = "102";
    torn.detail = "запись обрывается";
    reading.problems = {torn};
    return reading;
}

ClassList sampleList()
{
    ClassList list;
    list.students = {{"a", "Алексеев", "Антон", "", "101"},  {"b", "Борисов", "Борис", "", "101"},
                     {"c", "Васильев", "Василий", "", "101"}, {"d", "Денисов", "Денис", "", "101"},
                     {"e", "Егоров", "Егор", "", "101"},      {"f", "Фёдоров", "Фёдор", "", "101"},
                     {"g", "Григорьев", "Глеб", "", "102"},   {"h", "Харитонов", "Харитон", "", "102"},
                     {"i", "Игнатов", "Игнат", "", "102"},    {"j", "Яковлев", "Яков", "", "102"}};
    return list;
}

TEST(SchoolFigures, AClassOfTenWorkedOutByHand)
{
    const ClassResults r = evaluate(sampleReading(), AttemptChoice::First, sampleList());
    ASSERT_EQ(sheetGroups(r), (std::vector<std::string>{"101", "102"}));
    struct Case {
        std::optional<std::string> group;
        int wrote, listed;
        std::array<int, 4> grades;  // «5», «4», «3», «2»
        double mean, pass, quality;
        const char* text;
    };
    const Case cases[] = {
        // Of the 7 graded: (2·5 + 2·4 + 3 + 2·2) / 7 = 25 / 7; 5 of 7 at 3 or more, 4 at 4 or more.
        {std::nullopt, 8, 10, {2, 2, 1, 2}, 25.0 / 7, 5.0 / 7, 4.0 / 7,
         "писали 8 из 10 (оценки у 7); «5» — 2, «4» — 2, «3» — 1, «2» — 2; средний балл 3,57; "
         "успеваемость 71,4%; качество 57,1%"},
        // (10 + 4 + 3 + 2) / 5 = 3.8; 4 of 5; 3 of 5.
        {"101", 5, 6, {2, 1, 1, 1}, 3.8, 0.8, 0.6,
         "писали 5 из 6; «5» — 2, «4» — 1, «3» — 1, «2» — 1; средний балл 3,80; успеваемость 80,0%; "
         "качество 60,0%"},
        // The torn record wrote but has no grade: of the 2 graded, (4 + 2) / 2 = 3; 1 of 2 both.
        {"102", 3, 4, {0, 1, 0, 1}, 3.0, 0.5, 0.5,
         "писали 3 из 4 (оценки у 2); «5» — 0, «4» — 1, «3» — 0, «2» — 1; средний балл 3,00; "
         "успеваемость 50,0%; качество 50,0%"},
    };
    for (const Case& c : cases) {
        const std::string name = c.group.value_or("all");
        const SchoolFigures f = schoolFigures(r, c.group);
        EXPECT_EQ(f.wrote, c.wrote) << name;
        EXPECT_EQ(f.listed, c.listed) << name;
        EXPECT_EQ((std::array<int, 4>{f.grades[5], f.grades[4], f.grades[3], f.grades[2]}), c.grades) << name;
        EXPECT_NEAR(f.meanGrade(), c.mean, 1e-12) << name;
        EXPECT_NEAR(f.passShare(), c.pass, 1e-12) << name;
        EXPECT_NEAR(f.qualityShare(), c.quality, 1e-12) << name;
        EXPECT_EQ(schoolFiguresText(f), c.text) << name;
        // All groups at once, as each alone.
        if (c.group) {
            const std::map<std::string, SchoolFigures> all = schoolFiguresByGroup(r);
            ASSERT_EQ(all.size(), 2u);
            ASSERT_TRUE(all.count(*c.group)) << name;
            EXPECT_EQ(schoolFiguresText(all.at(*c.group)), c.text) << name;
        }
    }

    // The summary gives the class's line, then each group's.
    const std::string summary = summaryText(r);
    EXPECT_NE(summary.find("Оценки (попытка: первая): " + std::string(cases[0].text) + "\n" +
                           "  группа 101: " + cases[1].text + "\n" + "  группа 102: " + cases[2].text + "\n"),
              std::string::npos)
        << summary;
}

TEST(SchoolFigures, WithoutAListEveryoneWithARecordWroteAndNobodyGradedHasNoShares)
{
    const ClassResults r = evaluate(sampleReading(), AttemptChoice::First);
    const SchoolFigures all = schoolFigures(r);
    EXPECT_EQ(all.wrote, 8);
    EXPECT_EQ(all.listed, std::nullopt);
    EXPECT_EQ(schoolFiguresText(all).substr(0, std::string("писали 8 (оценки у 7);").size()),
              "писали 8 (оценки у 7);");
    // A group nobody is in, and a class of a torn record alone: no shares of nobody.
    EXPECT_EQ(schoolFiguresText(schoolFigures(r, "103")), "писали 0; «5» — 0, «4» — 0, «3» — 0, «2» — 0");
    Reading torn = sampleReading();
    torn.records.clear();
    const SchoolFigures none = schoolFigures(evaluate(torn, AttemptChoice::First));
    EXPECT_EQ(none.wrote, 1);
    EXPECT_TRUE(std::isnan(none.meanGrade()) && std::isnan(none.passShare()) && std::isnan(none.qualityShare()));
    EXPECT_EQ(schoolFiguresText(none), "писали 1 (оценки у 0); «5» — 0, «4» — 0, «3» — 0, «2» — 0");
}

}  // namespace
