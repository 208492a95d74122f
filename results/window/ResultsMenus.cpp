#include "ResultsWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>

#include <cstdint>

// The window's menus, and the list of their keys that F1 shows.

namespace studtest::results::window {

void ResultsWindow::buildMenus()
{
    // Whether an action waits for a class to be read.
    enum class Needs : std::uint8_t { Nothing, Results };
    const auto action = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot,
                               Needs needs = Needs::Nothing) {
        QAction* a = menu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        if (needs == Needs::Results) {
            a->setEnabled(false);
            needResults_ << a;
        }
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    action(file, QStringLiteral("Открыть &папку…"), QKeySequence::Open, [this] { chooseFolder(); });
    action(file, QStringLiteral("Открыть &файлы отчётов…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
           [this] { chooseFiles(); });
    recent_ = file->addMenu(QStringLiteral("&Недавние папки"));
    connect(recent_, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
    action(
        file, QStringLiteral("П&еречитать всё"), QKeySequence::Refresh,
        [this] { reload(ClassLoader::Read::Whole); }, Needs::Results);
    file->addSeparator();
    action(file, QStringLiteral("&Список класса…"), QKeySequence(Qt::CTRL | Qt::Key_L),
           [this] { chooseClassList(); });
    action(file, QStringLiteral("&Убрать список класса"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
           [this] { useClassList(QString()); });
    file->addSeparator();
    action(
        file, QStringLiteral("&Таблицы CSV…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Windows1251); }, Needs::Results);
    action(
        file, QStringLiteral("Таблицы CSV в &UTF-8…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { chooseCsvFolder(CsvEncoding::Utf8); }, Needs::Results);
#ifdef STUDTEST_WORKBOOK
    action(
        file, QStringLiteral("Сохранить &книгу Excel…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
        [this] { chooseWorkbook(); }, Needs::Results);
#endif
    file->addSeparator();
    action(
        file, QStringLiteral("Пе&чать ведомости…"), QKeySequence::Print, [this] { print(Pages::GradeSheet); },
        Needs::Results);
    action(
        file, QStringLiteral("&Ведомость в PDF…"), QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { choosePdf(Pages::GradeSheet); }, Needs::Results);
    action(
        file, QStringLiteral("Печать &распределения…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { print(Pages::Histogram); }, Needs::Results);
    action(
        file, QStringLiteral("Распределение в P&DF…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { choosePdf(Pages::Histogram); }, Needs::Results);
    file->addSeparator();
    action(file, QStringLiteral("В&ыход"), QKeySequence::Quit, [this] { close(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    // A tab's action is named as its tab.
    for (int i = 0; i < tabs_->count(); ++i)
        action(view, tabs_->tabText(i), QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)),
               [this, i] { tabs_->showTab(i); });
    // Window-wide, so that a table's own Ctrl+Tab does not move its cell instead.
    action(view, QStringLiteral("&Следующая вкладка"), QKeySequence(Qt::CTRL | Qt::Key_Tab),
           [this] { tabs_->showTab((tabs_->currentIndex() + 1) % tabs_->count()); });
    action(view, QStringLiteral("Предыдущая в&кладка"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
           [this] { tabs_->showTab((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count()); })
        // X11 sends Shift+Tab as Backtab.
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    action(view, QStringLiteral("&Упорядочить по столбцу"), QKeySequence(Qt::CTRL | Qt::Key_R),
           [this] { tabs_->sortCurrentTable(); });
    view->addSeparator();
    action(view, QStringLiteral("Выбрать &группу"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        group_->setFocus(Qt::ShortcutFocusReason);
        group_->showPopup();
    });
    action(view, QStringLiteral("Выбрать &попытку"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        attempt_->setFocus(Qt::ShortcutFocusReason);
        attempt_->showPopup();
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    action(help, QStringLiteral("&Клавиши"), QKeySequence::HelpContents, [this] { showKeys(); });
    action(help, QStringLiteral("&О программе"), QKeySequence(), [this] {
        QMessageBox::about(
            this, QStringLiteral("О программе"),
            QStringLiteral("studtest-results %1\n\nПрограмма преподавателя: читает отчёты теста "
                           "(Reports/Report.rtf) всей группы, проверяет каждую запись по ключу "
                           "и подводит итоги. Отчёты только читаются.")
                .arg(QCoreApplication::applicationVersion()));
    });
}

QString ResultsWindow::keysText() const
{
    QStringList lines;
    for (const QAction* menu : menuBar()->actions()) {
        for (const QAction* item : menu->menu()->actions()) {
            if (item->shortcut().isEmpty())
                continue;
            QString name = item->text().remove('&');
            if (name.endsWith(QChar(0x2026)))
                name.chop(1);
            // Lower case in the middle of a line, as a name such as "CSV" keeps its own.
            name[0] = name[0].toLower();
            lines << item->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(" — ") + name;
        }
    }
    // Keys of Qt's own, which no action holds, and those of the tables.
    lines << QString() << QStringLiteral("Alt и подчёркнутая буква — пункт меню, вкладка или кнопка")
          << QStringLiteral("Tab — к следующему полю, из таблицы тоже")
          << QStringLiteral("В таблице: стрелки — по клеткам")
          << QStringLiteral("Home, End — к началу и концу строки таблицы")
          << QStringLiteral("Ctrl+Home, Ctrl+End — к первой и последней строке")
          << QStringLiteral("Enter в ведомости — попытка ученика по заданиям")
          << QStringLiteral("Enter на замечании — запись, как она в файле; Esc — закрыть её");
    // The attempt's own window, which has no menu to show its keys.
    const auto native = [](QKeySequence::StandardKey key) {
        return QKeySequence(key).toString(QKeySequence::NativeText);
    };
    lines << QString() << QStringLiteral("В окне попытки:")
          << native(QKeySequence::Print) + QStringLiteral(" или Alt+П — печать попытки")
          << native(QKeySequence::Save) + QStringLiteral(" или Alt+С — попытка в PDF")
          << QStringLiteral("Alt+Н — только неверные ответы")
          << QStringLiteral("стрелки — по заданиям, Tab — к кнопкам, Esc — закрыть окно");
    return lines.join('\n');
}

void ResultsWindow::showKeys()
{
    QMessageBox::information(this, QStringLiteral("Клавиши"), keysText());
}

}  // namespace studtest::results::window
