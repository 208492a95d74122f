#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ClassList.h"
#include "ClassResults.h"
#include "Shown.h"
#ifdef STUDTEST_WORKBOOK
#include "Workbook.h"
#endif

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace studtest::results {

namespace {

constexpr const char* helpText =
    "Использование: studtest-results [ПАРАМЕТРЫ] [ПАПКА|ФАЙЛ...]\n"
    "\n"
    "Читает отчёты теста (Reports/Report.rtf) целого класса, проверяет каждую запись\n"
    "по ключу теста и подводит итоги: оценки, повторные попытки, копии, статистику заданий.\n"
    "Без --export, --xlsx и --summary открывает окно (с названными папками и файлами или пустое)\n"
    "и следит за папками: новые записи появляются, как только компьютеры их допишут.\n"
    "Папка просматривается со всеми вложенными папками, в ней ищутся Reports/Report.rtf\n"
    "(например, PC07/Reports/Report.rtf); ссылки на папки не открываются. Файл берётся как есть.\n"
    "Отчёты только читаются: их можно читать, пока тест ещё идёт.\n"
    "\n"
    "Параметры:\n"
    "  --export ПАПКА      записать в ПАПКУ таблицы CSV: grades.csv (ведомость),\n"
    "                      matrix.csv (ученики и задания), questions.csv (статистика заданий),\n"
    "                      test.csv (показатели теста), problems.csv (замечания)\n"
    "  --xlsx ФАЙЛ         записать те же таблицы книгой Excel (XLSX), по листу на таблицу;\n"
    "                      слишком длинный текст ячейки обрезается с пометкой и отмечается\n"
    "  --utf8              таблицы в UTF-8 с меткой порядка байтов (без него: Windows-1251)\n"
    "  --class ФАЙЛ        список класса (CSV: логин; фамилия; имя; отчество; группа):\n"
    "                      в ведомости строка на каждого ученика, «не писал(а)» у того,\n"
    "                      от кого нет записи; запись идёт в зачёт ученику, только если лежит\n"
    "                      в его папке ПАПКА/логин, принадлежащей ему, и написана на его имя\n"
    "  --class-template ФАЙЛ  записать пустой список класса (одни заголовки) для заполнения\n"
    "  --attempt ВЫБОР     какая из повторных попыток идёт в ведомость:\n"
    "                      first (первая, так и без параметра), last (последняя), best (лучшая)\n"
    "  --summary           вывести краткую сводку без окна\n"
    "  -h, --help          эта справка\n"
    "  --version           версия программы\n"
    "\n"
    "Без списка класса ученика отличает владелец папки, если у папок разные владельцы:\n"
    "одно имя в папках двух владельцев отмечается.\n"
    "\n"
    "Код завершения: 0, если всё прочитано; 1, если папка или файл не найдены или не читаются\n"
    "(в том числе любая вложенная папка, в которую не войти или которую не прочесть), список\n"
    "класса не прочесть, таблицы, книгу или шаблон не записать или окну нет экрана;\n"
    "2 при ошибке в параметрах.\n";

// Help, version, export, workbook and summary, as the command line asks; the exit code.
int runWithoutWindow(const CommandLine& command, const char* version);

// The texts are UTF-8. A Windows console shows them only when given as UTF-16, whatever its
// code page; a pipe or a file gets the UTF-8 bytes, as on Linux.
void printText(std::FILE* stream, const std::string& text)
{
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const int size = static_cast<int>(text.size());
        std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
                          L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fputs(text.c_str(), stream);
}

// The arguments after the program's name, as UTF-8. Windows hands `argv` over in the ANSI
// code page, which may not hold a folder's name: there they come from the wide command line.
std::vector<std::string> argumentsOf(int argc, char* argv[])
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

const char* choiceName(AttemptChoice choice)
{
    return choice == AttemptChoice::Last ? "last" : choice == AttemptChoice::Best ? "best" : "first";
}

std::optional<AttemptChoice> choiceNamed(const std::string& name)
{
    for (const AttemptChoice choice : {AttemptChoice::First, AttemptChoice::Last, AttemptChoice::Best})
        if (name == choiceName(choice))
            return choice;
    return std::nullopt;
}

std::variant<CommandLine, UsageError> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    std::optional<std::string> attempt;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnd || argument == "-" || !argument.starts_with('-')) {
            command.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (argument == "-h") {
            command.help = true;
            continue;
        }
        if (!argument.starts_with("--"))
            return UsageError{"неизвестный параметр: " + argument};
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        bool* flag = name == "--help"      ? &command.help
                     : name == "--version" ? &command.version
                     : name == "--summary" ? &command.summary
                     : name == "--utf8"    ? &command.utf8
                                           : nullptr;
        if (flag) {
            if (value)
                return UsageError{"у параметра " + name + " не бывает значения"};
            *flag = true;
            continue;
        }
        std::optional<std::string>* target = name == "--export"           ? &command.exportTo
                                             : name == "--xlsx"           ? &command.workbookTo
                                             : name == "--attempt"        ? &attempt
                                             : name == "--class"          ? &command.classList
                                             : name == "--class-template" ? &command.classTemplate
                                                                          : nullptr;
        if (!target)
            return UsageError{"неизвестный параметр: " + name};
        if (!value && i + 1 < arguments.size())
            value = arguments[++i];
        if (!value || value->empty())
            return UsageError{"у параметра " + name + " нет значения"};
        *target = *value;
    }
    if (command.help || command.version)
        return command;
    if (attempt) {
        command.attempt = choiceNamed(*attempt);
        if (!command.attempt)
            return UsageError{"--attempt: нужно first, last или best, а не " + *attempt};
    }
    const bool templateAlone =
        command.classTemplate && !command.summary && !command.exportTo && !command.workbookTo;
    if (!command.window() && !templateAlone && command.paths.empty())
        return UsageError{"не названо ни одной папки или файла с отчётами"};
    return command;
}

std::filesystem::path argumentPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void printError(const std::string& message)
{
    // A line each, with what a path or a name holds written out, never sent to the terminal.
    for (std::size_t pos = 0; pos <= message.size();) {
        const std::size_t end = std::min(message.find('\n', pos), message.size());
        printText(stderr, std::string(programName) + ": " +
                              shownText(std::string_view(message).substr(pos, end - pos)) + "\n");
        pos = end + 1;
    }
}

namespace {

int runWithoutWindow(const CommandLine& command, const char* version)
{
    if (command.help) {
        printText(stdout, helpText);
        return 0;
    }
    if (command.version) {
        printText(stdout, std::string(programName) + " " + version + "\n");
        return 0;
    }
    const CsvEncoding encoding = command.utf8 ? CsvEncoding::Utf8 : CsvEncoding::Windows1251;
    int status = 0;
    if (command.classTemplate) {
        const std::filesystem::path file = argumentPath(*command.classTemplate);
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        if (const auto failure =
                writeCsvFiles({{file.filename().string(), classListTemplate(encoding)}}, folder)) {
            printError(*failure);
            status = 1;
        }
        if (command.paths.empty())
            return status;
    }
    std::optional<ClassList> list;
    if (command.classList) {
        auto read = readClassList(argumentPath(*command.classList));
        if (const auto* failure = std::get_if<std::string>(&read)) {
            printError(*failure);
            return 1;
        }
        list = std::move(std::get<ClassList>(read));
    }
    std::vector<std::filesystem::path> inputs;
    for (const std::string& path : command.paths)
        inputs.push_back(argumentPath(path));
    const ClassResults results =
        evaluate(readReports(inputs), command.attempt.value_or(AttemptChoice::First), std::move(list));
    for (const Problem& problem : results.checked.problems) {
        if (problem.kind == ProblemKind::Unreadable) {
            printError(problem.detail);
            status = 1;
        }
    }
    if (command.exportTo) {
        if (const auto failure = writeCsvFiles(results, encoding, argumentPath(*command.exportTo))) {
            printError(*failure);
            status = 1;
        }
    }
    if (command.workbookTo) {
#ifdef STUDTEST_WORKBOOK
        const std::optional<std::string> failure = writeWorkbook(results, argumentPath(*command.workbookTo));
#else
        const std::optional<std::string> failure = "--xlsx: эта сборка программы не пишет книг Excel";
#endif
        if (failure) {
            printError(*failure);
            status = 1;
        }
    }
    if (command.summary)
        printText(stdout, summaryText(results));
    return status;
}

}  // namespace

std::variant<CommandLine, int> windowOrDone(int argc, char* argv[], const char* version)
{
    auto parsed = parseCommandLine(argumentsOf(argc, argv));
    if (const auto* failure = std::get_if<UsageError>(&parsed)) {
        printError(failure->message);
        printText(stderr, std::string("Справка: ") + programName + " --help\n");
        return 2;
    }
    CommandLine& command = std::get<CommandLine>(parsed);
    if (!command.window())
        return runWithoutWindow(command, version);
    return std::move(command);
}

}  // namespace studtest::results
