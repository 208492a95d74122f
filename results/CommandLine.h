// The teacher's program's command line, read without Qt: the command and its window program
// take the same one, and whatever needs no window is done here, so that it starts quickly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Checks.h"

namespace studtest::results {

inline constexpr const char* programName = "studtest-results";

struct CommandLine {
    bool help = false;
    bool version = false;
    bool summary = false;
    bool utf8 = false;
    std::optional<std::string> exportTo;
    std::optional<std::string> workbookTo;  // the workbook's file
    std::optional<AttemptChoice> attempt;  // none: the window takes its own setting
    std::vector<std::string> paths;

    bool window() const { return !help && !version && !summary && !exportTo && !workbookTo; }
};

struct UsageError {
    std::string message;
};

// The attempt rule's name on the command line and in the window's settings, and back.
const char* choiceName(AttemptChoice choice);
std::optional<AttemptChoice> choiceNamed(const std::string& name);

// The arguments after the program's name.
std::variant<CommandLine, UsageError> parseCommandLine(const std::vector<std::string>& arguments);

// A path named on the command line, whose text is UTF-8 on every system: on Windows a path
// made from a plain string would read it in the ANSI code page instead.
std::filesystem::path argumentPath(const std::string& utf8);

// Prints "studtest-results: message" on standard error.
void printError(const std::string& message);

// Reads the command line of `argv` and does what needs no window (help, version, export,
// workbook, summary, telling a usage error): the exit code then; else the command line for the window.
std::variant<CommandLine, int> windowOrDone(int argc, char* argv[], const char* version);

}  // namespace studtest::results
