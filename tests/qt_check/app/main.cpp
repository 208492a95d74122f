// The start may see Qt.
#include <QApplication>
