// Makes one square PNG of a program's icon for the menus: scale_icon ICON SIZE OUT.png
// The icon is the window's own image, so the menu and the window never differ. Enlarging goes
// by whole pixels first, which keeps a small drawing sharp; only the last step is smoothed.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: scale_icon ICON SIZE OUT.png\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "scale_icon: %s is not a square image\n", argv[1]);
        return 1;
    }
    if (size <= 0) {
        std::fprintf(stderr, "scale_icon: bad size %s\n", argv[2]);
        return 2;
    }
    QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    const int factor = (size + icon.width() - 1) / icon.width();
    if (factor > 1) {
        image = image.scaled(icon.width() * factor, icon.height() * factor);
    }
    if (image.width() != size) {
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "scale_icon: could not save %s\n", argv[3]);
        return 1;
    }
    return 0;
}
