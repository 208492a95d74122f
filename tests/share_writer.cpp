// A copy of the test's writing, run by the share tests on each "PC" (a client mount of a
// share), and the check of what the server then holds.
//
//   share_writer write FOLDER WRITER SECONDS LOG   records for SECONDS, pressing again on 32;
//                                                  LOG gets "WRITER N" for each record told written
//   share_writer crash FOLDER WRITER WRITES [PID,...]  one record; at its WRITES-th write it is
//                                                  killed (or the PIDs are, and it goes on)
//   share_writer note FOLDER LENGTH PROCESS         the note process PROCESS of this computer made
//                                                  for a record behind LENGTH bytes
//   share_writer check FOLDER LOG...               what the report and its index hold
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReportFiles.h"
#include "report/ReportIndex.h"

namespace {

using namespace studtest::report;
using namespace studtest::testing;
namespace fs = std::filesystem;

// Appended, not "literal" + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
std::string tagged(const char* tag, long number)
{
    return std::string(tag).append(std::to_string(number));
}

std::string nameOf(int writer, long number)
{
    return tagged("W", writer).append(" ").append(tagged("N", number));
}

void writeRecord(ReportFile& file, int writer, long number)
{
    OpenReport(file);
    WriteReportHeader(file, exampleCaption, tagged("W", writer), tagged("N", number), "P", "101");
    WriteAnswerTable(file, exampleAnswers());
    WriteResultBlock(file, exampleResult);
}

int write(const char* folder, int writer, double seconds, const char* log)
{
    std::ofstream told(log, std::ios::app);
    if (::chdir(folder) != 0)
        return 2;
    ReportFile file;
    file.bind();
    std::mt19937 random(static_cast<unsigned>(writer * 7919 + ::getpid()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long number = 0;
    std::map<int, int> errors;
    auto pressed = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    while (std::chrono::steady_clock::now() < end) {
        try {
            writeRecord(file, writer, number);
            told << writer << ' ' << number << '\n' << std::flush;
            ++number;
            longest = std::max(longest, std::chrono::steady_clock::now() - pressed);
            pressed = std::chrono::steady_clock::now();
        } catch (const EInOutError& error) {
            // A student presses again: at once on a busy report, a moment later otherwise.
            ++errors[error.code()];
            std::this_thread::sleep_for(std::chrono::milliseconds(error.code() == 32 ? random() % 8 + 1 : 20));
        }
    }
    for (const auto& [code, count] : errors)
        if (code != 32 || std::getenv("SHARE_WRITER_ALL"))
            std::cerr << "writer " << writer << ": code " << code << " " << count << " times\n";
    // How long a student pressed again at most, busy report after busy report.
    std::cout << "longest " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << '\n';
    return 0;
}

int writesSeen = 0;
int killAt = 0;
std::vector<pid_t> victims;

int killAtWrite(std::string_view call, std::string_view path)
{
    if (call == "write" && path.ends_with("Report.rtf") && ++writesSeen == killAt)
        for (pid_t victim : victims)
            ::kill(victim, SIGKILL);
    return 0;
}

// Kills the writer itself, or other processes (the share's client, its server) and goes on.
int crash(const char* folder, int writer, int writes, const char* kill)
{
    if (::chdir(folder) != 0)
        return 2;
    killAt = writes;
    for (std::istringstream pids(kill ? kill : ""); pids.good();) {
        pid_t pid = 0;
        char comma = 0;
        if (pids >> pid)
            victims.push_back(pid);
        pids >> comma;
    }
    if (victims.empty())
        victims.push_back(::getpid());
    ReportFile::setCallObserver(killAtWrite);
    ReportFile file;
    file.bind();
    try {
        writeRecord(file, writer, 0);
    } catch (const EInOutError& error) {
        std::cout << "code " << error.code() << '\n';
        return 0;
    }
    std::cout << "written\n";
    return 0;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The note a writer of this computer, process `process`, made before a record it began
// behind the first `length` bytes of the report in FOLDER.
int note(const char* folder, std::uint64_t length, std::uint32_t process)
{
    const fs::path reports = fs::path(folder) / "Reports";
    const std::string report = readAll(reports / "Report.rtf");
    if (length > report.size())
        return 2;
    const std::size_t from = length < rollback::bytesBefore ? 0 : length - rollback::bytesBefore;
    rollback::Origin origin = *ReportFile::origin();
    origin.process = process;
    std::ofstream(reports / rollback::noteName(ReportFile::writer()), std::ios::binary)
        << rollback::note({length, ReportFile::writer(),
                           rollback::checkOfBytesBefore(std::string_view(report).substr(from, length - from)), origin});
    return 0;
}

int check(const char* folder, int logs, char** logPaths)
{
    // One record written here, on this computer's own disk, is the pattern of every other:
    // only its name differs.
    std::string pattern;
    {
        ScratchDirectory scratch;
        ReportFile file;
        file.bind();
        writeRecord(file, 0, 0);
        pattern = readFile(reportPath);
    }
    const std::string patternName = nameOf(0, 0);
    const std::size_t nameAt = pattern.find(patternName);
    const auto expected = [&](int writer, long number) {
        return pattern.substr(0, nameAt) + nameOf(writer, number) + pattern.substr(nameAt + patternName.size());
    };

    const std::string report = readAll(fs::path(folder) / "Reports" / "Report.rtf");
    std::set<std::pair<int, long>> told;
    for (int i = 0; i < logs; ++i) {
        std::ifstream in(logPaths[i]);
        int writer = 0;
        long number = 0;
        while (in >> writer >> number)
            told.emplace(writer, number);
    }

    // The file read as records: each is a whole record of some writer's, or damage.
    std::size_t whole = 0;
    std::size_t damagedBytes = 0;
    std::map<std::pair<int, long>, int> found;
    const std::string start = pattern.substr(0, nameAt + 1);  // up to the "W" of the name
    for (std::size_t at = 0; at < report.size();) {
        bool matched = false;
        if (report.compare(at, start.size(), start) == 0) {
            int writer = -1;
            long number = -1;
            if (std::sscanf(report.c_str() + at + start.size(), "%d N%ld", &writer, &number) == 2 && writer >= 0) {
                const std::string record = expected(writer, number);
                if (report.compare(at, record.size(), record) == 0) {
                    ++found[{writer, number}];
                    ++whole;
                    at += record.size();
                    matched = true;
                }
            }
        }
        if (!matched) {
            // Damage runs to the next caption.
            const std::size_t next = report.find(start, at + 1);
            const std::size_t end = next == std::string::npos ? report.size() : next;
            damagedBytes += end - at;
            at = end;
        }
    }
    std::size_t lost = 0;
    std::size_t duplicated = 0;
    for (const auto& record : told)
        lost += found.count(record) == 0;
    for (const auto& [record, count] : found)
        duplicated += count > 1;

    // Every index line names its record's bytes.
    std::size_t lines = 0;
    std::size_t wrongLines = 0;
    std::istringstream index(readAll(fs::path(folder) / "Reports" / std::string(index::indexName)));
    for (std::string line; std::getline(index, line);) {
        ++lines;
        const auto entry = index::parseLine(line);
        wrongLines += !entry || entry->offset + entry->length > report.size() ||
                      index::checkOf(std::string_view(report).substr(entry->offset, entry->length)) != entry->check;
    }
    std::cout << "told " << told.size() << " whole " << whole << " lost " << lost << " duplicated " << duplicated
              << " damaged " << damagedBytes << " index " << lines << " wrong " << wrongLines << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 6)
        return write(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argv[5]);
    if (mode == "crash" && (argc == 5 || argc == 6))
        return crash(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 ? argv[5] : nullptr);
    if (mode == "note" && argc == 5)
        return note(argv[2], std::strtoull(argv[3], nullptr, 10), static_cast<std::uint32_t>(std::atol(argv[4])));
    if (mode == "check" && argc >= 3)
        return check(argv[2], argc - 3, argv + 3);
    std::cerr << "usage: share_writer write FOLDER WRITER SECONDS LOG | crash FOLDER WRITER WRITES [PID,...] | note FOLDER LENGTH PROCESS | check FOLDER LOG...\n";
    return 2;
}
