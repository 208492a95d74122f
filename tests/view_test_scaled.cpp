// The window on a screen of twice the density, by Qt's own scale factor: its own program,
// for the factor is read once, when the application starts.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPixmap>
#include <QTest>

#include "ViewWindow.h"

namespace {

using studtest::testing::cutTexts;
using studtest::testing::ViewWindow;
using studtest::ui::ItemPart;

TEST(Scaled, TheWindowIsDrawnAtTwiceItsSizeWithNothingCut)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    EXPECT_EQ(w.view.devicePixelRatio(), 2.0);
    const QPixmap picture = w.view.grab();
    EXPECT_EQ(picture.size(), QSize(1516, 752));
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(cutTexts(w), std::vector<std::string>{});

    w.startTest();
    ASSERT_TRUE(w.form.Rezult.visible());
    EXPECT_EQ(cutTexts(w), std::vector<std::string>{});
    // Input lands where it is drawn at this density too.
    w.clickQuestion(28);
    ASSERT_EQ(w.form.session.CurrentQuestion, 28);
    EXPECT_EQ(cutTexts(w), std::vector<std::string>{});
    w.clickStatement(19, ItemPart::CheckBox);
    w.clickStatement(0, ItemPart::Text);
    EXPECT_TRUE(w.form.CheckListBox1.checked(19));
    EXPECT_FALSE(w.form.CheckListBox1.checked(0));
    EXPECT_EQ(w.form.CheckListBox1.itemIndex(), 0);
    EXPECT_EQ(w.form.Edit1.text(), "Количество, выбранных ответов 1");
}

// Regression: at twice the size, too, a prompt's second line ran into the options' frame and
// the long statements ran off behind a sideways scroll bar.
TEST(Scaled, EveryQuestionShowsItsPromptAndEveryStatementWhole)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    w.startTest();
    for (int q = 1; q <= 30; ++q) {
        SCOPED_TRACE(q);
        w.clickQuestion(q);
        ASSERT_EQ(w.form.session.CurrentQuestion, q);
        QTest::qWait(20);  // the list lays its rows out a moment later
        EXPECT_EQ(cutTexts(w), std::vector<std::string>{});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    // A screen that holds the window at twice its size, with its frame.
    return studtest::testing::runViewTestsOnScreen(argc, argv, QSize(1920, 1080));
}
