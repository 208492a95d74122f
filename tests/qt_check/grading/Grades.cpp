// A folder the check has never heard of.
#include <QString>
