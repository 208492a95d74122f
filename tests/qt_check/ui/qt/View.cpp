// The view may see Qt.
#include <QWidget>
