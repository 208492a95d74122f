#include "ReportReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "Parallel.h"
#include "ReportParser.h"

namespace studtest::results {

namespace fs = std::filesystem;

namespace {

// Windows names the folder and file without regard to case.
bool sameName(const fs::path& name, std::string_view wanted)
{
    const std::string text = name.string();
    return std::equal(text.begin(), text.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

bool isReport(const fs::path& path)
{
    return sameName(path.filename(), "Report.rtf") && sameName(path.parent_path().filename(), "Reports");
}

Problem unreadable(const fs::path& path, const std::string& why)
{
    Problem problem;
    problem.kind = ProblemKind::Unreadable;
    problem.detail = path.string() + ": " + why;
    return problem;
}

std::string reason(const std::error_code& error)
{
    return error.message();
}

void search(const fs::path& folder, std::set<fs::path>& files, std::vector<Problem>& problems)
{
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) {
        problems.push_back(unreadable(folder, "папку не прочесть (" + reason(error) + ")"));
        return;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            problems.push_back(unreadable(it->path(), "папку не прочесть (" + reason(error) + ")"));
            error.clear();
            // The iterator stands on the entry it could not enter: go on past it.
            it.disable_recursion_pending();
            continue;
        }
        if (isReport(it->path()) && it->is_regular_file(error))
            files.insert(it->path());
    }
}

// Makes room in `records` for as many more records as `left` bytes hold at the rate of the
// `found` records in the `done` bytes just read, so that a large class does not move its
// records again and again as the list grows. Bounded: bytes that turn out to hold no record
// cost no more than this much untouched room.
void reserveAhead(std::vector<Record>& records, std::size_t found, std::uint64_t done, std::uint64_t left)
{
    constexpr std::uint64_t mostAhead = 1 << 20;
    if (found == 0 || done == 0 || left == 0)
        return;
    const std::uint64_t ahead = std::min(static_cast<std::uint64_t>(found) * left / done + 1, mostAhead);
    const std::uint64_t wanted = records.size() + ahead + ahead / 16;
    if (wanted > records.capacity())
        records.reserve(static_cast<std::size_t>(wanted));
}

std::uint64_t sizeOf(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

FoundReports findReports(const std::vector<fs::path>& inputs)
{
    FoundReports found;
    std::set<fs::path> files;
    for (const fs::path& input : inputs) {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        if (!fs::exists(status)) {
            found.problems.push_back(unreadable(input, "нет такого файла или папки"));
        } else if (fs::is_directory(status)) {
            const std::size_t before = files.size();
            search(input, files, found.problems);
            if (files.size() == before)
                found.problems.push_back(unreadable(input, "в папке нет ни одного Reports/Report.rtf"));
        } else {
            files.insert(input);
        }
    }
    found.files.assign(files.begin(), files.end());
    return found;
}

Source sourceOf(const fs::path& file)
{
    Source source;
    source.file = file.string();
    source.folder = file.parent_path().string();
    if (isReport(file))
        source.folder = file.parent_path().parent_path().string();
    if (source.folder.empty())
        source.folder.assign(1, '.');
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(file, error);
    if (!error) {
        const auto system = std::chrono::file_clock::to_sys(time);
        source.modified = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    }
    return source;
}

FilePosition readReport(const fs::path& file, std::size_t source, std::vector<Record>& records,
                        std::vector<Problem>& problems, FilePosition from)
{
    const auto fail = [&](const std::string& why) {
        Problem problem = unreadable(file, why);
        problem.source = source;
        problems.push_back(std::move(problem));
    };
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        fail(std::string("файл не открыть (") + std::strerror(errno) + ")");
        return from;
    }
    if (from.offset != 0 && !stream.seekg(static_cast<std::streamoff>(from.offset))) {
        fail("файл короче, чем был при прошлом чтении");
        return from;
    }
    ReportParser parser(source, records, problems, from);
    // Left unfilled: a class of 300 small files should not cost 300 clearings of it.
    constexpr std::size_t bufferSize = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    const std::uint64_t size = sizeOf(file);
    for (bool first = true; stream; first = false) {
        const std::size_t before = records.size();
        stream.read(buffer.get(), static_cast<std::streamsize>(bufferSize));
        const auto read = static_cast<std::uint64_t>(stream.gcount());
        parser.feed(std::string_view(buffer.get(), static_cast<std::size_t>(read)));
        if (first && size > from.offset + read)
            reserveAhead(records, records.size() - before, read, size - from.offset - read);
    }
    if (stream.bad())
        fail(std::string("файл не прочесть до конца (") + std::strerror(errno) + ")");
    const FilePosition settled = parser.settled();
    parser.finish();
    return settled;
}

Reading readReports(const std::vector<fs::path>& inputs)
{
    Reading reading;
    FoundReports found = findReports(inputs);
    reading.problems = std::move(found.problems);
    const std::size_t files = found.files.size();
    std::uint64_t left = 0, done = 0;
    for (const fs::path& file : found.files)
        left += sizeOf(file);
    // A class of many files is read on a few threads, each file into a part of its own, and
    // the parts are joined in the files' order as they come, so that the result is the one a
    // single thread would give and few parts wait at once.
    struct Part {
        Source source;
        std::vector<Record> records;
        std::vector<Problem> problems;
        bool ready = false;
    };
    std::vector<Part> parts(files);
    std::mutex mutex;
    std::condition_variable readyOne;
    std::atomic<std::size_t> next{0};
    const auto readParts = [&] {
        for (std::size_t f; (f = next++) < files;) {
            Part& part = parts[f];
            part.source = sourceOf(found.files[f]);
            readReport(found.files[f], f, part.records, part.problems);
            const std::lock_guard lock(mutex);
            part.ready = true;
            readyOne.notify_all();
        }
    };
    std::vector<std::jthread> readers;
    for (unsigned t = threadsFor(files, 8); t > 1; --t)
        readers.emplace_back(readParts);
    if (readers.empty())
        readParts();
    reading.sources.reserve(files);
    for (std::size_t f = 0; f < files; ++f) {
        Part& part = parts[f];
        {
            std::unique_lock lock(mutex);
            readyOne.wait(lock, [&] { return part.ready; });
        }
        reading.sources.push_back(std::move(part.source));
        if (reading.records.empty())
            reading.records = std::move(part.records);
        else
            std::move(part.records.begin(), part.records.end(), std::back_inserter(reading.records));
        std::move(part.problems.begin(), part.problems.end(), std::back_inserter(reading.problems));
        part = Part{};
        const std::uint64_t size = std::min(sizeOf(found.files[f]), left);
        done += size;
        left -= size;
        reserveAhead(reading.records, reading.records.size(), done, left);
    }
    return reading;
}

std::vector<std::string> readLines(const fs::path& file, std::uint64_t first, std::size_t count,
                                   std::size_t longest)
{
    std::vector<std::string> lines;
    std::ifstream stream(file, std::ios::binary);
    std::uint64_t line = 1;
    std::string current;
    for (std::istreambuf_iterator<char> it(stream), end; it != end && lines.size() < count; ++it) {
        const bool wanted = line >= first;
        if (wanted && current.size() < longest)
            current += *it;
        if (*it == '\n') {
            if (wanted)
                lines.push_back(std::move(current));
            current.clear();
            ++line;
        }
    }
    if (!current.empty() && lines.size() < count)
        lines.push_back(std::move(current));
    return lines;
}

}  // namespace studtest::results
