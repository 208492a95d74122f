// Status lines that a screen reader speaks by itself, the focus staying where it is: the one
// place where a window of either program makes a screen reader announce something. Knows
// Qt alone, neither program's controls nor results.
#pragma once

class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace studtest::speech {

// Makes `label` a status line: a status bar holding a notification named by its text, so
// that a screen reader speaks the text, and only the text, each time it is shown (AT-SPI
// "showing").
void makeStatusLine(QLabel* label);

// Makes the read-only `line` read whole: Qt gives a line edit's text no attribute run, and a
// screen reader that reads a line by its runs (Orca) then drops the last character.
void makeWholeLine(QLineEdit* line);

// The status line, already shown, has been given a new text: tells the screen reader as
// if it were shown anew (once its window is active).
void announce(QLabel* label);

// Speaks `text` through a status line of `window`'s own that the eye does not see, for what
// a control shows the eye but tells a screen reader no other way.
void speak(QWidget* window, const QString& text);

// What a screen reader has read: a widget that came to the focus with the user's latest key
// or click is read whole, its description too, so that a change of it then need not be spoken.
void countUserInput();
void noteFocusIn(QWidget* widget);
bool focusCameWithLatestInput(const QWidget* widget);

}  // namespace studtest::speech
