// What the window shows before any class is read: where the PCs write their reports and the
// ways to open them, with buttons for the folder dialog and the recent folders.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;

namespace studtest::results::window {

class FirstStart : public QWidget {
public:
    // `chooseFolder` runs the folder dialog; `recent` is the menu of the recent folders.
    FirstStart(std::function<void()> chooseFolder, QMenu* recent);

    // The whole text, as the screen reader gets it with the first button.
    QString text() const;

private:
    QLabel* heading_ = nullptr;
    QLabel* body_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace studtest::results::window
