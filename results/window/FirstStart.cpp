#include "FirstStart.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace studtest::results::window {

namespace {

QString paragraphs()
{
    const QString report = QDir::toNativeSeparators(QStringLiteral("Reports/Report.rtf"));
    return QStringLiteral("<p>Каждый компьютер класса записывает отчёт в файл <b style=\"white-space: "
                          "nowrap\">%1</b> в папке, из которой "
                          "запущен тест.</p>"
                          "<p>В общей папке класса на сервере у каждого компьютера своя папка, а в ней — "
                          "его отчёт: откройте общую папку целиком, и отчёты найдутся во всех её папках.</p>"
                          "<p>Открыть отчёты:</p><ul>"
                          "<li><b>Ctrl+O</b> или кнопка «Открыть папку…» ниже — выбрать папку;</li>"
                          "<li>перетащить папку в это окно;</li>"
                          "<li>«Недавние папки» ниже или в меню «Файл» — одна из открытых раньше;</li>"
                          "<li><b>Ctrl+Shift+O</b> — отдельные файлы отчётов.</li></ul>"
                          "<p>Отчёты только читаются. Окно само показывает новые записи, пока компьютеры "
                          "заканчивают тест. Все клавиши — <b>F1</b>.</p>")
        .arg(report);
}

QString plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText().simplified();
}

}  // namespace

FirstStart::FirstStart(std::function<void()> chooseFolder, QMenu* recent)
{
    setObjectName("firstStart");
    setAccessibleName(QStringLiteral("Отчёты не открыты"));

    // Its parts made in Tab's order, each on the page from the start: the buttons, then the text.
    auto* page = new QWidget;
    heading_ = new QLabel(QStringLiteral("Отчёты теста ещё не открыты"), page);
    heading_->setObjectName("firstStartHeading");
    QFont big = heading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading_->setFont(big);

    open_ = new QPushButton(QStringLiteral("&Открыть папку…"), page);
    open_->setObjectName("firstStartOpen");
    open_->setDefault(true);
    open_->setAutoDefault(true);
    // The button is where the focus starts: it says what the screen says.
    open_->setAccessibleDescription(text());
    connect(open_, &QPushButton::clicked, this, [chooseFolder = std::move(chooseFolder)] { chooseFolder(); });

    auto* recentButton = new QPushButton(QStringLiteral("&Недавние папки"), page);
    recentButton->setObjectName("firstStartRecent");
    recentButton->setMenu(recent);

    body_ = new QLabel(paragraphs(), page);
    body_->setObjectName("firstStartText");
    body_->setTextFormat(Qt::RichText);
    body_->setWordWrap(true);
    // Tab stops at it, and a screen reader reads it whole: by its name, as a rich text's own
    // name would be its markup.
    body_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    body_->setFocusPolicy(Qt::StrongFocus);
    body_->setAccessibleName(plainText(paragraphs()));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addWidget(recentButton);
    buttons->addStretch(1);

    // A column of readable width in the middle of the window.
    auto* column = new QVBoxLayout;
    column->addWidget(heading_);
    column->addSpacing(8);
    column->addWidget(body_);
    column->addSpacing(12);
    column->addLayout(buttons);
    page->setLayout(column);
    page->setMaximumWidth(720);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Centred by stretches rather than by alignment, which would give the page only its
    // narrowest width and cut the wrapped text's last lines.
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(page, 4);
    across->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(2);

    setFocusProxy(open_);
}

QString FirstStart::text() const
{
    return heading_->text() + ". " + plainText(paragraphs());
}

}  // namespace studtest::results::window
