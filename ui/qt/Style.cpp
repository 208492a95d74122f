#include "Style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringBuilder>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace studtest::ui::qt {

namespace {

constexpr QRgb activeCaption = 0x123C7C;
constexpr QRgb window = 0xFFFFFF;

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

QColor toQColor(const Color& color, const QColor& none)
{
    switch (color.kind) {
    case Color::Kind::Rgb:
        return QColor::fromRgb(static_cast<QRgb>(color.rgb));
    case Color::Kind::ActiveCaption:
        return QColor::fromRgb(activeCaption);
    case Color::Kind::Window:
        return QColor::fromRgb(window);
    case Color::Kind::None:
        break;
    }
    return none;
}

namespace {

double layoutScale = 1;

}  // namespace

void setViewScale(double newScale)
{
    layoutScale = newScale;
}

int scaledLength(int length)
{
    return layoutScale == 1 ? length : qRound(length * layoutScale);
}

QFont toQFont(const Font& font)
{
    // The face that stands in, named at once: one family for every control means one list of
    // fallback faces for Qt to work out, not one per name the layout uses.
    QFont qfont(QFont::substitute(toQString(font.name)));
    qfont.setPixelSize(std::max(1, scaledLength(font.height)));
    qfont.setBold(font.bold);
    return qfont;
}

namespace {

// The glyph cache is filled before the text is clipped, so a tiny image does; at the screen's
// resolution, so that the face it loads is the one the window's painter asks for.
QImage glyphScratch()
{
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int perMetre = qRound(screen->logicalDotsPerInch() / 0.0254);
        scratch.setDotsPerMeterX(perMetre);
        scratch.setDotsPerMeterY(perMetre);
    }
    return scratch;
}

}  // namespace

void prepareTextGlyphs(const Font& font, std::string_view text, int width)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(toQFont(font));
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.setPlainText(plain);
    document.setTextWidth(width);
    QImage scratch = glyphScratch();
    QPainter painter(&scratch);
    document.drawContents(&painter);
}

namespace {

// Whole texts from a whole pixel, as a control draws them: a glyph is cached for each fraction
// of a pixel it starts at, and these are the ones that will be asked for.
template <typename Draw> QFont drawEach(const Font& font, std::span<const std::string_view> texts, Draw draw)
{
    const QFont qfont = toQFont(font);
    QImage scratch = glyphScratch();
    QPainter painter(&scratch);
    painter.setFont(qfont);
    for (std::string_view text : texts)
        draw(painter, qfont, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return qfont;
}

}  // namespace

QFont prepareGlyphs(const Font& font, std::span<const std::string_view> texts)
{
    // Not kept shaped: the controls that show these shape them themselves.
    return drawEach(font, texts, [](QPainter& painter, const QFont&, const QString& line) {
        painter.drawText(QPointF(0, 8), line);
    });
}

QFont prepareShapedLines(const Font& font, std::span<const std::string_view> texts)
{
    return drawEach(font, texts, [](QPainter& painter, const QFont& qfont, const QString& line) {
        shapedLine(line, qfont, Qt::LeftToRight).draw(&painter, QPointF(0, 0));
    });
}

namespace {

// `text` laid out in lines of `width` pixels (0: one line, never wrapped), and kept.
const QTextLayout& keptLines(const QString& text, const QFont& font, Qt::LayoutDirection direction, int width)
{
    // A bound that the program's own texts stay far below; past it, the lines are shaped anew.
    constexpr qsizetype kept = 512;
    static QHash<QString, std::shared_ptr<QTextLayout>> lines;
    const QString key = font.key() % QChar(u'\x1F') % QString::number(direction) % QChar(u'\x1F') %
                        QString::number(width) % QChar(u'\x1F') % text;
    if (const auto found = lines.constFind(key); found != lines.constEnd())
        return **found;
    if (lines.size() >= kept)
        lines.clear();
    auto layout = std::make_shared<QTextLayout>(text, font);
    // Left aligned: a line is placed in its row by its own width, as the style places it.
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(width > 0 ? QTextOption::WordWrap : QTextOption::ManualWrap);
    option.setTextDirection(direction);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);  // else the glyphs are dropped once laid out, and shaped again to draw
    layout->beginLayout();
    qreal top = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width > 0 ? width : std::numeric_limits<int>::max() / 256);
        line.setPosition(QPointF(0, top));
        top += line.height();
    }
    layout->endLayout();
    return **lines.insert(key, std::move(layout));
}

}  // namespace

const QTextLayout& shapedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    return keptLines(text, font, direction, 0);
}

const QTextLayout& wrappedLines(const QString& text, const QFont& font, Qt::LayoutDirection direction,
                                int width)
{
    return keptLines(text, font, direction, std::max(width, 1));
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void prepareApplication()
{
    // One look on every desktop; the layout's pixel sizes were drawn for a plain style.
    const QString fusion = QStringLiteral("Fusion");
    if (QApplication::style()->name().compare(fusion, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(fusion));
    // One face for the layout's three, with Arial's widths, which the layout is checked with:
    // Liberation Sans on Linux; Arial itself on Windows, which every Windows has (MS Sans Serif
    // is a bitmap face there, and Microsoft Sans Serif sets its letters wider or narrower).
    // Under wine, which sees the Linux faces and no Arial, Liberation Sans again.
#ifdef Q_OS_WIN
    const QStringList families = QFontDatabase::families();
    const QString face = !families.contains(QStringLiteral("Arial")) && families.contains(QStringLiteral("Liberation Sans"))
                             ? QStringLiteral("Liberation Sans")
                             : QStringLiteral("Arial");
#else
    const QString face = QStringLiteral("Liberation Sans");
#endif
    for (const char* name : {"Arial", "MS Sans Serif", "Microsoft Sans Serif"})
        if (face != QLatin1String(name))
            QFont::insertSubstitution(QString::fromLatin1(name), face);
}

void installErrorDisplay(Application& application)
{
    application.setErrorDisplay([](const std::string& title, const std::string& text) {
        QMessageBox box(QMessageBox::Critical, toQString(title), toQString(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}

void installQuestionDisplay(Application& application)
{
    application.setQuestionDisplay(
        [](const std::string& title, const std::string& text, const std::vector<std::string>& answers) {
            QMessageBox box(QMessageBox::Question, toQString(title), toQString(text), QMessageBox::NoButton,
                            QApplication::activeWindow());
            std::vector<QAbstractButton*> buttons;
            for (const std::string& answer : answers)
                buttons.push_back(box.addButton(toQString(answer), QMessageBox::AcceptRole));
            if (!buttons.empty())
                box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
            // Without a button of its own, Escape and the close button give no answer.
            QPushButton* none = box.addButton(QMessageBox::Cancel);
            none->hide();
            box.setEscapeButton(none);
            box.exec();
            const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
            return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
        });
}

void installWindowThreadPost(Application& application)
{
    application.setWindowThreadPost([](std::function<void()> function) {
        QMetaObject::invokeMethod(qApp, std::move(function), Qt::QueuedConnection);
    });
}

}  // namespace studtest::ui::qt
