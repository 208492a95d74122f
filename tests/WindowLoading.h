// Opening a class in the teacher's window as a test needs it: read and shown before it goes on.
#pragma once

#include <QString>
#include <QTest>

#include <filesystem>

#include "results/window/ResultsWindow.h"

namespace studtest::testing {

// Opens `folder` and waits until the window has read and shown it; false when it has not
// within `ms`.
inline bool openAndWait(results::window::ResultsWindow& window, const std::filesystem::path& folder,
                        int ms = 20000)
{
    window.open({QString::fromStdString(std::filesystem::absolute(folder).string())});
    return QTest::qWaitFor([&] { return window.loads() > 0 && !window.loading(); }, ms);
}

}  // namespace studtest::testing
