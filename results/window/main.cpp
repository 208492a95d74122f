// studtest-results: reads the reports of a whole class, checks every record and sums them up;
// shows them in its window, or, with --export or --summary, writes CSV tables or prints a
// summary without one (no display needed).
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <optional>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "results/ClassResults.h"
#include "results/window/ResultsWindow.h"

namespace {

using namespace studtest::results;
using studtest::results::window::pathOf;

constexpr const char* program = "studtest-results";

constexpr const char* helpText =
    "Использование: studtest-results [ПАРАМЕТРЫ] [ПАПКА|ФАЙЛ...]\n"
    "\n"
    "Читает отчёты теста (Reports/Report.rtf) целого класса, проверяет каждую запись\n"
    "по ключу теста и подводит итоги: оценки, повторные попытки, копии, статистику заданий.\n"
    "Без --export и --summary открывает окно (с названными папками и файлами или пустое)\n"
    "и следит за папками: новые записи появляются, как только компьютеры их допишут.\n"
    "Папка просматривается со всеми вложенными папками, в ней ищутся Reports/Report.rtf\n"
    "(например, PC07/Reports/Report.rtf); ссылки на папки не открываются. Файл берётся как есть.\n"
    "Отчёты только читаются: их можно читать, пока тест ещё идёт.\n"
    "\n"
    "Параметры:\n"
    "  --export ПАПКА      записать в ПАПКУ таблицы CSV: grades.csv (ведомость),\n"
    "                      matrix.csv (ученики и задания), questions.csv (статистика заданий),\n"
    "                      test.csv (показатели теста), problems.csv (замечания)\n"
    "  --utf8              таблицы в UTF-8 с меткой порядка байтов (без него: Windows-1251)\n"
    "  --attempt ВЫБОР     какая из повторных попыток идёт в ведомость:\n"
    "                      first (первая, так и без параметра), last (последняя), best (лучшая)\n"
    "  --summary           вывести краткую сводку без окна\n"
    "  -h, --help          эта справка\n"
    "  --version           версия программы\n"
    "\n"
    "Код завершения: 0, если всё прочитано; 1, если папка или файл не найдены или не читаются,\n"
    "таблицы не записать или окну нет экрана; 2 при ошибке в параметрах.\n";

void error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

int usageError(const std::string& message)
{
    error(message);
    std::fprintf(stderr, "Справка: %s --help\n", program);
    return 2;
}

// Whether a window can be shown: Qt would otherwise abort with a message of its own.
bool haveDisplay()
{
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#endif
}

void nameApplication()
{
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(STUDTEST_VERSION);
}

int runWindow(int argc, char* argv[], const QStringList& paths, std::optional<AttemptChoice> choice)
{
    QApplication application(argc, argv);
    nameApplication();
    // Qt's own dialogs (files, printing) in Russian too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QGuiApplication::setDesktopFileName(QStringLiteral(DESKTOP_FILE_ID));
    studtest::results::window::ResultsWindow window(choice);
    window.show();
    if (!paths.isEmpty())
        window.open(paths);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    // Only the command line is read first; the window's application comes after, if need be.
    auto core = std::make_unique<QCoreApplication>(argc, argv);
    nameApplication();

    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption exportTo("export", {}, "DIR");
    const QCommandLineOption utf8("utf8");
    const QCommandLineOption attempt("attempt", {}, "CHOICE");
    const QCommandLineOption summary("summary");
    parser.addOptions({help, version, exportTo, utf8, attempt, summary});
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(
                "неизвестный параметр: " + std::string(unknown.first().size() > 1 ? "--" : "-") +
                unknown.first().toStdString());
        return usageError("у параметра нет значения (" + parser.errorText().toStdString() + ")");
    }
    if (parser.isSet(help)) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", program, STUDTEST_VERSION);
        return 0;
    }

    std::optional<AttemptChoice> chosen;
    if (parser.isSet(attempt)) {
        const QString value = parser.value(attempt);
        if (value == "first")
            chosen = AttemptChoice::First;
        else if (value == "last")
            chosen = AttemptChoice::Last;
        else if (value == "best")
            chosen = AttemptChoice::Best;
        else
            return usageError("--attempt: нужно first, last или best, а не " + value.toStdString());
    }
    if (!parser.isSet(exportTo) && !parser.isSet(summary)) {
        if (!haveDisplay()) {
            error("нет экрана для окна; без окна: --export ПАПКА или --summary с папками");
            return 1;
        }
        const QStringList paths = parser.positionalArguments();
        core.reset();
        return runWindow(argc, argv, paths, chosen);
    }
    const AttemptChoice choice = chosen.value_or(AttemptChoice::First);
    std::vector<std::filesystem::path> inputs;
    for (const QString& argument : parser.positionalArguments())
        inputs.push_back(pathOf(argument));
    if (inputs.empty())
        return usageError("не названо ни одной папки или файла с отчётами");

    const ClassResults results = evaluate(readReports(inputs), choice);
    int status = 0;
    for (const Problem& problem : results.checked.problems) {
        if (problem.kind == ProblemKind::Unreadable) {
            error(problem.detail);
            status = 1;
        }
    }
    if (parser.isSet(exportTo)) {
        const CsvEncoding encoding = parser.isSet(utf8) ? CsvEncoding::Utf8 : CsvEncoding::Windows1251;
        if (const auto failure = writeCsvFiles(csvFiles(results, encoding), pathOf(parser.value(exportTo)))) {
            error(*failure);
            return 1;
        }
    }
    if (parser.isSet(summary))
        std::fputs(summaryText(results).c_str(), stdout);
    return status;
}
