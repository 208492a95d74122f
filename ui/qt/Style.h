// How the layout's colours and fonts look on this desktop, and the application-wide set-up
// of the view: style, font substitutes and the error message box.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <span>
#include <string>
#include <string_view>

#include "ui/Application.h"
#include "ui/Types.h"

class QTextLayout;

namespace studtest::ui::qt {

// The system colours are fixed rather than taken from the desktop's theme, so that white,
// navy and yellow text keep their contrast whatever the theme: a dark title-bar blue for
// clActiveCaption and white for clWindow. clNone gives `none`.
QColor toQColor(const Color& color, const QColor& none = {});

// A text of the controls, UTF-8, as Qt holds it.
inline QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// The view's own scale of the layout: 1, or less where the window at the layout's sizes
// would not fit its screen (a high density on a small screen). Set before any control is shown.
void setViewScale(double scale);
// A length of the layout, or a place along one axis, at the view's scale.
int scaledLength(int length);

// The face at the layout's pixel height, at the view's scale; the fonts it names stand in for
// Liberation Sans.
QFont toQFont(const Font& font);

// Draws `texts` in `font` once off the screen: the face is loaded, the texts shaped and their
// glyphs drawn into Qt's caches, where a control that first shows them finds them ready. Gives
// the font drawn with: while a font equal to it lives, Qt keeps the face loaded.
QFont prepareGlyphs(const Font& font, std::span<const std::string_view> texts);

// As prepareGlyphs, and each text kept shaped as `shapedLine` gives it, for a list that draws
// them from there.
QFont prepareShapedLines(const Font& font, std::span<const std::string_view> texts);

// Draws `text` off the screen as a borderless box `width` pixels wide lays it out, wrapped at
// its words, so that the box finds the glyphs of its lines drawn where it asks for them.
void prepareTextGlyphs(const Font& font, std::string_view text, int width);

// `text` shaped in `font` as one line, and kept: a list draws its statements again and again,
// and shaping them is most of what that costs. The line starts at 0; place it by its size.
const QTextLayout& shapedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction);
// As shapedLine, wrapped at its words into lines `width` pixels wide, one under the other.
const QTextLayout& wrappedLines(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                                int width);

// The contrast ratio of two colours, 1 to 21, as accessibility guidelines measure it.
double contrastRatio(const QColor& a, const QColor& b);

// Style and font substitutes, once the QApplication exists; calling it again changes nothing.
void prepareApplication();

// Shows the application's errors in a message box: stop icon, OK, the application's title.
void installErrorDisplay(Application& application);

// Asks the application's questions in a message box: question icon, one button per answer,
// the first the default; Escape or the box's close button answers none.
void installQuestionDisplay(Application& application);

// Gives the application its way to the window's thread: Qt's event loop, through a queued call.
void installWindowThreadPost(Application& application);

}  // namespace studtest::ui::qt
