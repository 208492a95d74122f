// The blank Qt window of the benchmark under wine: one label, one field, one button, as the
// Linux benchmark's blank child has, at fixed places so that the benchmark knows where the
// button is (bench/window/Wine.cpp, wineBlankButton). In Fusion, as the program and the Linux
// blank window are drawn: Windows' own style animates a pressed button for some 100 ms.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("blank"));
    window.setFixedSize(240, 110);
    (new QLabel(QStringLiteral("Name"), &window))->setGeometry(12, 8, 216, 20);
    (new QLineEdit(&window))->setGeometry(12, 32, 216, 26);
    (new QPushButton(QStringLiteral("OK"), &window))->setGeometry(12, 70, 88, 28);
    window.show();
    return QApplication::exec();
}
