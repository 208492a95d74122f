// Helpers for tests that write the report on a real file system: a scratch current
// directory, whole-file reads, the C library's own code page converter, child processes
// without privileges or with a tiny tmpfs, and limits on the test's own process.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "report/ReportSteps.h"

namespace studtest::testing {

inline const std::filesystem::path reportPath = std::filesystem::path("Reports") / "Report.rtf";

// A fresh empty directory that is the current directory while the object lives.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The whole file, every byte; a missing file fails the test.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// UTF-8 to Windows-1251 and back by the C library's iconv, to check ours against;
// nothing when iconv refuses.
std::optional<std::string> systemWindows1251(std::string_view utf8);
std::optional<std::string> systemUtf8(std::string_view windows1251);

// The record of the fictional student Примеров with 24 correct answers: its answer
// entries, and its 763 bytes in the file.
report::AnswerTexts exampleAnswers();
std::string exampleRecord();
inline constexpr std::string_view exampleCaption = "Тест по дисциплине: \"Зельвантика\". Вариант № 1";
inline constexpr std::string_view exampleResult =
    "Количество правильных ответов: 24\r\n\r\nВаша оценка: 4 балла\r\n";

// Writes a whole record with the report steps.
void writeExampleRecord(report::ReportFile& file);

// What a step did: "ok", "code N: message" for the report's error, or what else it threw.
std::string outcome(const std::function<void()>& step);

// Runs `body` in a forked child and returns what it returned, or what it threw.
std::string inChildProcess(const std::function<std::string()>& body);
// For a child: gives up every capability, so that file modes hold even for root.
void dropPrivileges();
// For a child: mounts a private tmpfs of `bytes` on `where`. False when this system
// lets us mount none, as a normal user without user namespaces.
bool mountTmpfs(const std::filesystem::path& where, std::size_t bytes);

// Caps the size of files this process writes, until the end of the scope. The report's
// open is what keeps the signal of a write past the cap from ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace studtest::testing
