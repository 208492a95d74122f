// The window at 144 dpi (QT_FONT_DPI, one and a half times the size) on a screen of 1024×768:
// its own program, for the density is read once, when the application starts.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "ViewWindow.h"

namespace {

using studtest::testing::cutTexts;
using studtest::testing::ViewWindow;
using studtest::ui::ItemPart;

std::string text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Wholly on the screen, where the student can see and reach it.
bool onScreen(const QWidget* widget)
{
    return widget->screen()->availableGeometry().contains(
        QRect(widget->mapToGlobal(QPoint()), widget->size()));
}

// Regression: at 144 dpi the window grew to 1137×564 and no longer fitted a screen of
// 1024×768; "Далее" was cut off at its right edge.
TEST(Dense, TheWindowFitsItsScreenWithNothingCutOnEveryQuestion)
{
    ViewWindow w;
    ASSERT_TRUE(w.show());
    ASSERT_EQ(w.view.devicePixelRatio(), 1.5);
    const QRect screen = w.view.screen()->availableGeometry();
    ASSERT_NEAR(screen.width() * 1.5, 1024, 1);  // in pixels of the screen: 683 Qt's pixels
    ASSERT_NEAR(screen.height() * 1.5, 768, 1);
    EXPECT_TRUE(screen.contains(w.view.frameGeometry()))
        << text(w.view.frameGeometry()) << " on " << text(screen);
    EXPECT_TRUE(onScreen(w.widget(w.form.Dalee)));
    EXPECT_EQ(cutTexts(w), std::vector<std::string>{});

    w.startTest();
    ASSERT_TRUE(w.form.Rezult.visible());
    for (int q = 1; q <= 30; ++q) {
        SCOPED_TRACE(q);
        EXPECT_TRUE(onScreen(w.widget(w.form.questionButton(q))));
        w.clickQuestion(q);
        ASSERT_EQ(w.form.session.CurrentQuestion, q);
        QTest::qWait(20);  // the list lays its rows out a moment later
        EXPECT_EQ(cutTexts(w), std::vector<std::string>{});
    }
    // Input lands where it is drawn at this size too.
    w.clickQuestion(28);
    w.clickStatement(19, ItemPart::CheckBox);
    EXPECT_TRUE(w.form.CheckListBox1.checked(19));
}

}  // namespace

int main(int argc, char** argv)
{
    // Windows' own platform takes the density of its screen instead (tools/wine-window.sh).
    qputenv("QT_FONT_DPI", "144");
    return studtest::testing::runViewTestsOnScreen(argc, argv, QSize(1024, 768));
}
