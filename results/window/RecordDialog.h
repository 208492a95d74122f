// A problem's records as their files hold them, in a dialog of their own: the line the problem
// is about marked "▶" (where a record breaks off, its count or grade line), and in a pair the
// answers both gave alike and wrong marked "=" in both, each mark also coloured.
#pragma once

#include <QString>
#include <QStringList>

#include "results/ClassResults.h"

class QWidget;

namespace studtest::results::window {

inline constexpr QChar faultMark = QChar(0x25B6);  // ▶
inline constexpr QChar matchMark = QChar('=');

// The records of a problem, each as the file holds it: its own, and the other of a pair or
// copy; the problem's text where it is about no record's lines. A line is written
// "M NNNNNN │ text", M its mark or a space.
QStringList recordTextsOf(const ClassResults& results, const Problem& problem);
// What the marks of the problem's records mean, for the dialog's heading; empty for none.
QString marksLegend(const Problem& problem);
// Those records in a dialog of their own, side by side, under `about` and `legend`; the
// first marked line of each in view, its cursor there.
void showRecords(QWidget* parent, const QString& about, const QStringList& texts, const QString& legend = {});

}  // namespace studtest::results::window
