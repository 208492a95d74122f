// The window's class list: chosen from the "Файл" menu or named on the command line, and
// remembered for the folders it was chosen with.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>

#include "ResultsWindow.h"

namespace studtest::results::window {

namespace {

// The folders shown, each by its whole path, for the list chosen with them.
const QString classListsKey = QStringLiteral("classLists");

}  // namespace

// The paths are joined in the order of inputs_, so /a then /b gives another key than /b then /a.
QString ResultsWindow::classListKey() const
{
    QStringList paths;
    for (const std::filesystem::path& input : inputs_)
        paths << QFileInfo(qtPath(input)).absoluteFilePath();
    return paths.join('\n');
}

// Returns the failure's text, or nothing on success. An empty `file` drops the list. A list that
// can't be read returns before any member or setting changes, so the earlier one stays in force.
std::optional<QString> ResultsWindow::useClassList(const QString& file)
{
    std::optional<ClassList> list;
    if (!file.isEmpty()) {
        auto read = readClassList(pathOf(file));
        if (const auto* failure = std::get_if<std::string>(&read))
            return qtLines(*failure);
        list = std::move(std::get<ClassList>(read));
    }
    classList_ = std::move(list);
    classListProblem_.clear();
    classListFile_ = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    if (!inputs_.empty()) {
        // The whole map is read, one entry changed and the map written back, which keeps the lists
        // of other folders.
        QSettings settings;
        QVariantMap lists = settings.value(classListsKey).toMap();
        if (classListFile_.isEmpty())
            lists.remove(classListKey());
        else
            lists[classListKey()] = classListFile_;
        settings.setValue(classListsKey, lists);
    }
    reload(ClassLoader::Read::Whole);
    return std::nullopt;
}

// Needs inputs_ set already, as the key is made from it, and starts no reload itself.
void ResultsWindow::restoreClassList()
{
    // Cleared first, so that a list of the folders shown before can't stay when none is remembered
    // or reading fails.
    classList_.reset();
    classListFile_.clear();
    classListProblem_.clear();
    const QString file = QSettings().value(classListsKey).toMap().value(classListKey()).toString();
    if (file.isEmpty())
        return;
    auto read = readClassList(pathOf(file));
    if (const auto* failure = std::get_if<std::string>(&read)) {
        // The setting is kept, so the next restore tries the file again.
        classListProblem_ = qtLines(*failure);
        return;
    }
    classList_ = std::move(std::get<ClassList>(read));
    classListFile_ = file;
}

void ResultsWindow::chooseClassList()
{
    const QString start = classListFile_.isEmpty() ? QDir::homePath() : classListFile_;
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Список класса"), start,
        QStringLiteral("Список класса (логин; фамилия; имя; отчество; группа) (*.csv);;Все файлы (*)"));
    // A cancelled dialog gives an empty name, which useClassList would take as dropping the list.
    if (file.isEmpty())
        return;
    if (const auto failure = useClassList(file))
        QMessageBox::warning(this, QStringLiteral("Список класса"), *failure);
}

}  // namespace studtest::results::window
