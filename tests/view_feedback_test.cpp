// What the window shows the student beyond the layout: every statement readable to its
// end, the focus ringed, a refused character named, and a question before a close would
// lose a failed record. Everything is observed through Qt alone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ReportFiles.h"
#include "TestScreenFixture.h"
#include "ViewWindow.h"
#include "ui/qt/Style.h"

namespace {

using studtest::ui::ItemPart;
namespace ui = studtest::ui;
using studtest::testing::eventually;
using studtest::testing::exampleAnswers;
using studtest::testing::exampleRecord;
using studtest::testing::fromEntry;
using studtest::testing::isMultiple;
using studtest::testing::readFile;
using studtest::testing::reportPath;
using studtest::testing::ScratchDirectory;
using studtest::testing::ViewWindow;

class Feedback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.show()); }

    ViewWindow w;
};

// ---- Statements wider than the given extent

// Where the text of statement `row` ends in the viewport, and where its row lets it end.
struct TextEnd {
    int needed;
    int room;
};

// Where statement `row` is drawn, and the room the style gives its text there.
struct StatementPlace {
    QRect row;
    QRect room;
};

StatementPlace statementPlace(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text();
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    QStyle* style = list->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
    // The style insets the text by its focus margin on both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return {option.rect, text.adjusted(margin, 0, -margin, 0)};
}

// Regression: the first statement of question 29 lost its last letter and full stop even
// scrolled fully right; later, statements of 19, 28 and 29 ran off behind a sideways scroll bar.
TEST_F(Feedback, EveryStatementReadsWholeInItsRowWithNothingToScrollSideways)
{
    w.startTest();
    for (int q = 1; q <= 30; ++q) {
        if (!isMultiple(q))
            continue;
        SCOPED_TRACE("question " + std::to_string(q));
        w.clickQuestion(q);
        QListWidget* list = w.list();
        ASSERT_TRUE(eventually([&] { return list->visualItemRect(list->item(0)).isValid(); }));
        QTest::qWait(20);  // the scroll ranges follow the layout
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        int wrapped = 0;
        for (int row = 0; row < list->count(); ++row) {
            const StatementPlace place = statementPlace(list, row);
            const QString text = list->item(row)->text();
            // Wrapped afresh at the room the style gives, not taken from the lines the list keeps.
            const studtest::testing::Wrapped wrap = studtest::testing::wrappedAt(text, list->font(), place.room.width());
            const int lines = wrap.lines;
            EXPECT_LE(wrap.widest, place.room.width()) << "statement " << row + 1 << " is cut at its end";
            EXPECT_LE(lines * QFontMetrics(list->font()).height(), place.row.height())
                << "statement " << row + 1 << " is cut below";
            EXPECT_LE(place.row.right(), list->viewport()->rect().right())
                << "statement " << row + 1 << " ends out of view";
            if (lines > 1)
                ++wrapped;
        }
        // The long ones wrap; the short ones keep their one line.
        EXPECT_EQ(wrapped > 0, q == 19 || q == 28 || q == 29) << wrapped;
    }
}

// ---- The focus shows

// The pixels in a band `width` wide round `r` (inside the window).
std::vector<QRgb> band(const QImage& image, QRect r, int width)
{
    std::vector<QRgb> pixels;
    const QRect outer = r.adjusted(-width, -width, width, width).intersected(image.rect());
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!r.contains(x, y))
                pixels.push_back(image.pixel(x, y));
    return pixels;
}

// The part of `widget` that nothing above it covers, in the window's coordinates.
QRect shownPart(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRegion region(QRect(widget->mapTo(window, QPoint()), widget->size()));
    const QWidget* own = widget;
    while (own->parentWidget() != window)
        own = own->parentWidget();
    const QObjectList& siblings = window->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(own)) + 1; i < siblings.size(); ++i)
        if (const auto* s = qobject_cast<const QWidget*>(siblings[i]);
            s && s->isVisible() && !s->testAttribute(Qt::WA_TransparentForMouseEvents))
            region -= s->geometry();
    QRect largest;
    for (const QRect& piece : region)
        if (piece.width() * piece.height() > largest.width() * largest.height())
            largest = piece;
    return largest;
}

// Regression: the focus reached `Rezult` by Tab and nothing on screen changed. Every
// control that the keyboard brings the focus to shows it with a ring round what can be
// seen of it.
TEST(FocusVisible, EveryControlThatTakesTheFocusChangesTheLookRoundIt)
{
    using Step = std::function<void(ViewWindow&)>;
    const auto tabs = [](int n) {
        return [n](ViewWindow&) {
            for (int i = 0; i < n; ++i)
                ViewWindow::key(Qt::Key_Tab);
        };
    };
    const struct Row {
        const char* name;
        Step before;  // leaves the focus elsewhere
        Step focus;   // the user's way to the control
        std::function<QWidget*(ViewWindow&)> target;
    } rows[] = {
        {"Fam by Shift+Tab", tabs(1), [](ViewWindow&) { ViewWindow::key(Qt::Key_Tab, Qt::ShiftModifier); },
         [](ViewWindow& w) { return w.widget(w.form.Fam); }},
        {"Dalee by Tab",
         [](ViewWindow&) {
             ViewWindow::type("Ф");
             ViewWindow::enter();
             ViewWindow::type("И");
             ViewWindow::enter();
             ViewWindow::type("О");
             ViewWindow::key(Qt::Key_Tab);
         },
         tabs(1), [](ViewWindow& w) { return w.widget(w.form.Dalee); }},
        {"Rezult by Tab", [](ViewWindow& w) { w.startTest(); }, tabs(1),
         [](ViewWindow& w) { return w.widget(w.form.Rezult); }},
        {"an option by its letter",
         [](ViewWindow& w) {
             w.startTest();
             ViewWindow::key(Qt::Key_Tab);
         },
         [](ViewWindow&) { ViewWindow::key(Qt::Key_C, Qt::AltModifier); },
         [](ViewWindow& w) -> QWidget* { return w.options().at(2); }},
        {"the statements by a click, then Down",
         [](ViewWindow& w) {
             w.startTest();
             w.clickQuestion(23);
         },
         [](ViewWindow& w) {
             w.clickStatement(1, ItemPart::Text);
             ViewWindow::key(Qt::Key_Down);
         },
         [](ViewWindow& w) -> QWidget* { return w.list(); }},
        {"Edit1 by Tab",
         [](ViewWindow& w) {
             w.startTest();
             w.clickQuestion(23);
             w.clickStatement(1, ItemPart::Text);
         },
         tabs(1), [](ViewWindow& w) { return w.widget(w.form.Edit1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewWindow w;
        ASSERT_TRUE(w.show());
        row.before(w);
        QWidget* target = row.target(w);
        QTest::qWait(50);
        ASSERT_FALSE(target->hasFocus());
        const QRect part = shownPart(target);
        const std::vector<QRgb> unfocused = band(w.view.grab().toImage(), part, 3);
        row.focus(w);
        ASSERT_TRUE(eventually([&] { return target->hasFocus(); }));
        std::size_t changed = 0;
        const std::vector<QRgb> focused = band(w.view.grab().toImage(), part, 3);
        for (std::size_t i = 0; i < focused.size(); ++i)
            changed += focused[i] != unfocused[i] ? 1 : 0;
        // Most of the band: a ring, not a caret or a highlight that happens to touch it.
        EXPECT_GT(changed * 2, focused.size()) << changed << " of " << focused.size() << " pixels changed";
    }
}

// Pixels of the ring's colour in the band round what can be seen of the focus widget.
std::size_t ringPixelsRoundTheFocus(ViewWindow& w)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == &w.view)
        return 0;
    const QRgb ring = studtest::ui::qt::toQColor(ui::clYellow).rgb();
    const std::vector<QRgb> pixels = band(w.view.grab().toImage(), shownPart(focus), 3);
    return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), ring));
}

// Regression: the start of the test gave the focus to the options, and a mouse user, who
// never pressed a key that moves it, saw a ring round them on every question. The ring
// shows once a key moves or uses the focus; a mouse press puts it away until the next.
TEST(FocusVisible, MouseUseAloneDrawsNoRingAndTheNextTabBringsItBack)
{
    const struct Row {
        const char* name;
        std::function<void(ViewWindow&)> use;  // keys, if any, then one press of the mouse
        bool ringBefore;                       // shown by the keys, before the press
    } rows[] = {
        {"the window opened, letters typed", [](ViewWindow&) { ViewWindow::type("Ив"); }, false},
        {"a click in a field",
         [](ViewWindow& w) {
             ViewWindow::key(Qt::Key_Tab);
             w.click(w.form.Fam);
         },
         true},
        {"a click start",
         [](ViewWindow& w) {
             for (const char* text : {"Ф", "И", "О"}) {
                 ViewWindow::type(QString::fromUtf8(text));
                 ViewWindow::enter();
             }
             w.click(w.form.Dalee);
         },
         true},
        {"a click on an option",
         [](ViewWindow& w) {
             w.startTest();
             w.clickOption(1);
         },
         true},
        {"a click on a question button",
         [](ViewWindow& w) {
             w.startTest();
             w.clickQuestion(2);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewWindow w;
        ASSERT_TRUE(w.show());
        QTest::qWait(50);
        EXPECT_EQ(ringPixelsRoundTheFocus(w), 0u) << "at the start";
        std::size_t before = 0;
        // What the keys showed, looked at as the mouse is pressed.
        struct Press : QObject {
            std::function<void()> seen;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::MouseButtonPress && seen)
                    std::exchange(seen, nullptr)();
                return false;
            }
        } press;
        press.seen = [&] { before = ringPixelsRoundTheFocus(w); };
        qApp->installEventFilter(&press);
        row.use(w);
        qApp->removeEventFilter(&press);
        EXPECT_EQ(before > 0, row.ringBefore) << before << " ring pixels before the click";

        QTest::qWait(50);
        const QWidget* clicked = QApplication::focusWidget();
        ASSERT_NE(clicked, nullptr);
        EXPECT_EQ(ringPixelsRoundTheFocus(w), 0u) << "round " << clicked->metaObject()->className();
        // The style draws its own focus marks only with this; Qt leaves it set once a key set it.
        EXPECT_FALSE(w.view.testAttribute(Qt::WA_KeyboardFocusChange));

        ViewWindow::key(Qt::Key_Tab);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != clicked; }));
        QTest::qWait(50);
        const std::size_t ringed = ringPixelsRoundTheFocus(w);
        const std::size_t all =
            band(w.view.grab().toImage(), shownPart(QApplication::focusWidget()), 3).size();
        // The ring is two pixels of the band's three.
        EXPECT_GT(ringed * 2, all) << ringed << " of " << all << " pixels after Tab";
        EXPECT_TRUE(w.view.testAttribute(Qt::WA_KeyboardFocusChange));
    }
}

// The window as it was last painted, against the whole window drawn afresh: a part left
// undrawn after a change shows as the pixels that differ.
int stalePixels(ViewWindow& w)
{
    QTest::qWait(50);  // the updates asked for are painted
    const QImage shown =
        w.view.screen()->grabWindow(w.view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = w.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return -1;
    int stale = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            stale += shown.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
    return stale;
}

// The options' frame draws only its caption again as the focus comes and goes, where the
// style marks the focus, and beneath an option drawn again, only itself: the focus mark must
// come and go whole, and the frame look as the style draws it whole.
TEST_F(Feedback, TheOptionsFrameShowsTheFocusComeAndGoWhole)
{
    w.startTest();  // by keys: the focus is marked
    QWidget* group = w.widget(w.form.RadioGroup1);
    ASSERT_TRUE(eventually([&] { return group->hasFocus(); }));
    EXPECT_EQ(stalePixels(w), 0) << "the frame with the focus";
    const struct Step {
        const char* name;
        std::function<void()> act;
        bool groupFocused;
    } steps[] = {
        {"Down chooses the first option, which takes the focus", [] { ViewWindow::key(Qt::Key_Down); },
         false},
        {"Ctrl+PageDown to question 2, whose frame takes it back",
         [] { ViewWindow::key(Qt::Key_PageDown, Qt::ControlModifier); }, true},
        {"a click on an option", [this] { w.clickOption(2); }, false},
        {"a click on question 3, then Tab and Shift+Tab round to the frame",
         [this] {
             w.clickQuestion(3);
             ViewWindow::key(Qt::Key_Tab);
             ViewWindow::key(Qt::Key_Tab, Qt::ShiftModifier);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(eventually([&] { return group->hasFocus() == step.groupFocused; }));
        EXPECT_EQ(stalePixels(w), 0);
    }
}

// ---- A refused character

QLabel* shownNote(const ViewWindow& w)
{
    for (QLabel* label : w.view.findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(QString::fromUtf8("Ә")))
            return label;
    return nullptr;
}

// `line` is a status line saying `text`: a status bar whose child is a notification of it.
void expectStatusLine(QLabel* line, const QString& text)
{
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::StatusBar);
    ASSERT_EQ(bar->childCount(), 1);
    QAccessibleInterface* notification = bar->child(0);
    EXPECT_EQ(notification->role(), QAccessible::Notification);
    EXPECT_EQ(notification->text(QAccessible::Name), text);
    EXPECT_EQ(notification->parent()->object(), line);
}

// Regression: a letter the report cannot hold vanished as it was typed, and the student
// could not tell why. A note by the field says which; it goes by itself, and a screen
// reader is told.
TEST_F(Feedback, ARefusedLetterIsNamedByTheFieldAndAScreenReaderIsTold)
{
    w.form.refusalNoteTimer.setInterval(200);  // the note's few seconds, shortened
    ViewWindow::type(QString::fromUtf8("ПрӘ"));
    QLabel* note = nullptr;
    EXPECT_TRUE(eventually([&] { return (note = shownNote(w)) != nullptr; }));
    ASSERT_NE(note, nullptr);

    const auto* field = w.widget(w.form.Fam);
    EXPECT_EQ(qobject_cast<const QLineEdit*>(field)->text(), QString::fromUtf8("Пр"));
    // By the field: right of it, on its row, wholly in the window, nothing of it cut.
    const QRect n = note->geometry();
    EXPECT_GT(n.left(), field->geometry().right());
    EXPECT_LT(n.top(), field->geometry().bottom());
    EXPECT_GT(n.bottom(), field->geometry().top());
    EXPECT_TRUE(w.view.rect().contains(n));
    EXPECT_TRUE(studtest::testing::cutTexts(w).empty());
    EXPECT_TRUE(QApplication::focusWidget() == field);  // typing goes on where it was

    // A status bar holding a notification named by its text: a screen reader speaks one when it
    // shows, and inside a status bar without the word for its role. (Qt tells the desktop of
    // the showing itself; the offscreen platform has no one to tell.)
    expectStatusLine(note, note->text());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(note)->state().invisible);

    // It goes by itself.
    EXPECT_TRUE(eventually([&] { return !note->isVisible(); }));
}

// Regression: Enter on the empty surname moved nowhere and showed nothing; a screen reader
// said only "return". The note by the field says what to fill, and is a notification; it goes
// once the field is typed into.
TEST_F(Feedback, EnterOnAnEmptyNameThatStaysThereIsAnsweredByANoteAScreenReaderIsToldOf)
{
    const auto* field = w.widget(w.form.Fam);
    ASSERT_TRUE(QApplication::focusWidget() == field);
    const QString text = QString::fromUtf8("Заполните поле «Фамилия»: без него тест не начать.");
    const auto shown = [&]() -> QLabel* {
        for (QLabel* label : w.view.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return label;
        return nullptr;
    };
    ViewWindow::enter();
    QLabel* note = nullptr;
    EXPECT_TRUE(eventually([&] { return (note = shown()) != nullptr; }));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(QApplication::focusWidget() == field);
    EXPECT_GT(note->geometry().left(), field->geometry().right());
    EXPECT_TRUE(w.view.rect().contains(note->geometry()));
    EXPECT_TRUE(studtest::testing::cutTexts(w).empty());
    expectStatusLine(note, text);

    ViewWindow::type(QString::fromUtf8("И"));
    EXPECT_TRUE(eventually([&] { return shown() == nullptr; }));
}

// ---- Closing after a failed record

// Regression: after the record failed to be written, closing the window lost the attempt
// without a word. Now a question comes first; "write again" closes once it is written.
TEST_F(Feedback, ClosingAfterAFailedRecordAsksAndWritingAgainClosesOnceWritten)
{
    ScratchDirectory dir;
    w.startTest();
    w.answerTheExample();
    studtest::testing::writeFile("Reports", "");
    w.click(w.form.Dalee);
    ASSERT_TRUE(eventually([&] { return w.errors.size() == 1u; }));

    struct Asked {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString defaultButton;
    };
    std::vector<Asked> asked;
    // The box runs its own loop; a timer is how the test answers it, with the student's mouse.
    QTimer answerer;
    QPointer<QMessageBox> answered;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == answered)
            return;
        answered = box;
        Asked a{box->windowTitle(), box->text(), box->icon(), {}, {}};
        QAbstractButton* writeAgain = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (!button->isVisible())
                continue;
            a.buttons << button->text();
            if (button->text() == QString::fromUtf8("Записать ещё раз"))
                writeAgain = button;
        }
        if (box->defaultButton())
            a.defaultButton = box->defaultButton()->text();
        asked.push_back(a);
        if (writeAgain)
            ViewWindow::click(writeAgain);
    });
    answerer.start(10);

    // Written again while the folder is still blocked: it fails, and the window stays.
    EXPECT_FALSE(w.view.close());
    ASSERT_TRUE(eventually([&] { return w.errors.size() == 2u; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title.toStdString(), w.application.title());
    EXPECT_EQ(asked[0].icon, QMessageBox::Question);
    EXPECT_TRUE(asked[0].text.contains(QString::fromUtf8("не записан")));
    EXPECT_EQ(asked[0].buttons,
              QStringList({QString::fromUtf8("Записать ещё раз"), QString::fromUtf8("Закрыть без записи")}));
    EXPECT_EQ(asked[0].defaultButton, QString::fromUtf8("Записать ещё раз"));
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_TRUE(w.view.isVisible());

    // The folder freed: written again, then closed once it is written.
    std::filesystem::remove("Reports");
    w.view.close();
    EXPECT_TRUE(eventually([&] { return !w.view.isVisible(); }));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(readFile(reportPath), exampleRecord());
}

}  // namespace
