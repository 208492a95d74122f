// Finds the reports under the folders a teacher names and reads them, file by file, from
// the start or from where an earlier read settled. It never writes, locks or changes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Record.h"

namespace studtest::results {

// The report files found: a file named is taken as it is; a folder is searched through
// for Reports/Report.rtf, never following a link to a folder. What cannot be found or
// searched is a problem naming the path.
struct FoundReports {
    std::vector<std::filesystem::path> files;  // sorted, each once
    std::vector<Problem> problems;
};
FoundReports findReports(const std::vector<std::filesystem::path>& inputs);

// The file's source: its path, the folder above its Reports/, its modification time and the
// folder's owner.
Source sourceOf(const std::filesystem::path& file);
// Whether `login` is the login of a user of this system.
bool isUserLogin(const std::string& login);

// Reads the file of `source` from `from` (a position an earlier read settled at) to its
// end as it is now, appending what it finds; returns where a later read resumes.
FilePosition readReport(const std::filesystem::path& file, std::size_t source, std::vector<Record>& records,
                        std::vector<Problem>& problems, FilePosition from = {});

// Everything read from the inputs.
struct Reading {
    std::vector<Source> sources;
    std::vector<Record> records;
    std::vector<Problem> problems;
};
Reading readReports(const std::vector<std::filesystem::path>& inputs);

// Lines `first` (from 1) to `first + count - 1` of the file as it holds them: Windows-1251
// bytes with their line ends, fewer at the end of the file, none when it cannot be read.
// A line longer than `longest` bytes is cut there. Reads the file only up to those lines.
std::vector<std::string> readLines(const std::filesystem::path& file, std::uint64_t first, std::size_t count,
                                   std::size_t longest = 4096);

}  // namespace studtest::results
