// Beside the start, the window may not.
#include <QtWidgets/QLabel>
