#include "ReportReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "Parallel.h"
#include "ReportParser.h"
#include "SystemText.h"
#include "content/QuestionBank.h"
#include "report/ReportFormat.h"
#include "report/ReportIndex.h"
#include "report/Windows1251.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    return reasonText(error);
}

// What a path that is no regular file is, for the teacher.
std::string whatItIs(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory:
        return "это папка, а не файл отчёта";
    case fs::file_type::fifo:
        return "это именованный канал, а не файл";
    case fs::file_type::socket:
        return "это сокет, а не файл";
    case fs::file_type::block:
    case fs::file_type::character:
        return "это устройство, а не файл";
    default:
        return "это не обычный файл";
    }
}

// Opens a file to read without waiting on it (opening a FIFO waits for a writer): the
// whole file up to `most` bytes, or why not. Only a regular file is read.
struct Opened {
    std::string bytes;
    std::string why;  // empty when read
};
Opened readWhole(const fs::path& file, std::uint64_t most)
{
    Opened opened;
#ifdef _WIN32
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) {
        opened.why = reason(error);
        return opened;
    }
    if (!fs::is_regular_file(status)) {
        opened.why = whatItIs(status.type());
        return opened;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        opened.why = "файл не открыть";
        return opened;
    }
    // No more than asked for: the open's test of a report reads none of its bytes.
    char buffer[64 * 1024];
    while (opened.bytes.size() < most && stream) {
        const std::uint64_t wanted = std::min<std::uint64_t>(sizeof buffer, most - opened.bytes.size());
        stream.read(buffer, static_cast<std::streamsize>(wanted));
        opened.bytes.append(buffer, static_cast<std::size_t>(stream.gcount()));
    }
#else
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        opened.why = reasonText(errno);
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.why = reasonText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        opened.why = whatItIs(S_ISFIFO(st.st_mode)   ? fs::file_type::fifo
                              : S_ISDIR(st.st_mode)  ? fs::file_type::directory
                              : S_ISSOCK(st.st_mode) ? fs::file_type::socket
                              : S_ISCHR(st.st_mode)  ? fs::file_type::character
                              : S_ISBLK(st.st_mode)  ? fs::file_type::block
                                                     : fs::file_type::unknown);
    } else {
        char buffer[64 * 1024];
        while (opened.bytes.size() < most) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                opened.why = reasonText(errno);
                break;
            }
            if (got == 0)
                break;
            opened.bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
#endif
    return opened;
}

// Why a report cannot be read as one, without blocking on it; empty when it can.
std::string whyNotReadable(const fs::path& file)
{
    return readWhole(file, 0).why;
}

// Gives the records of one file, read from `first` on, what the index beside the file says
// of them: a line is trusted where the record at its offset has its length and check.
void applyIndex(const fs::path& file, std::vector<Record>& records, std::size_t first)
{
    if (first == records.size())
        return;
    // An index far larger than any class writes is not ours.
    constexpr std::uint64_t mostIndex = 256ull << 20;
    const Opened index = readWhole(file.parent_path() / std::string(report::index::indexName), mostIndex);
    if (!index.why.empty() || index.bytes.empty())
        return;
    std::vector<report::index::Entry> entries;
    std::string_view rest = index.bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break;  // a line being written
        if (auto entry = report::index::parseLine(rest.substr(0, end)))
            entries.push_back(std::move(*entry));
        rest.remove_prefix(end + 1);
    }
    const auto byOffset = [](const report::index::Entry& a, const report::index::Entry& b) {
        return a.offset < b.offset;
    };
    // The test appends in the order it writes, so the lines are sorted already as a rule.
    if (!std::is_sorted(entries.begin(), entries.end(), byOffset))
        std::stable_sort(entries.begin(), entries.end(), byOffset);
    auto at = entries.begin();
    for (std::size_t i = first; i < records.size(); ++i) {
        Record& r = records[i];
        at = std::lower_bound(
            at, entries.end(), r.offset,
            [](const report::index::Entry& e, std::uint64_t offset) { return e.offset < offset; });
        bool named = false;
        for (auto e = at; e != entries.end() && e->offset == r.offset; ++e) {
            named = true;
            if (e->length == r.length && e->check == r.check) {
                r.written = Written{e->started, e->written, e->computer};
                break;
            }
        }
        r.changed = named && !r.written;
    }
}

// Every report found goes through this once: by its status, which opens nothing, so that a
// FIFO is never opened and a link loop never followed.
void takeReport(const fs::path& path, std::set<fs::path>& files, std::vector<Problem>& problems)
{
    std::error_code statusError;
    const fs::file_status status = fs::status(path, statusError);
    if (statusError)
        problems.push_back(unreadable(path, "пропущен: " + reason(statusError)));
    else if (!fs::is_regular_file(status))
        problems.push_back(unreadable(path, "пропущен: " + whatItIs(status.type())));
    else
        files.insert(path);
}

void search(const fs::path& folder, std::set<fs::path>& files, std::vector<Problem>& problems)
{
    // What the listing showed of each folder it went into: whether it holds a Reports/, and,
    // for a Reports/, its Report.rtf.
    std::map<fs::path, bool> listed;
    std::set<fs::path> reports;
    // Folder by folder, each listed on its own, so that one the reader may not enter or list
    // is named with the system's reason and the walk goes on with the rest.
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path where = std::move(pending.back());
        pending.pop_back();
        // A folder that cannot be listed may still let a name be looked up in it.
        listed.try_emplace(where, false);
        std::error_code error;
        fs::directory_iterator it(where, fs::directory_options::none, error);
        if (error) {
            problems.push_back(unreadable(where, "папку не прочесть: " + reason(error)));
            continue;
        }
        std::vector<fs::path> inner;
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            const fs::path& path = it->path();
            const bool reportsFolder = sameName(path.parent_path().filename(), "Reports");
            if (sameName(path.filename(), reportsFolder ? "Report.rtf" : "Reports"))
                listed[where] = true;
            std::error_code typeError;
            if (it->is_directory(typeError) && !it->is_symlink(typeError))
                inner.push_back(path);
            if (isReport(path))
                reports.insert(path);
        }
        if (error)
            problems.push_back(unreadable(where, "папку не прочесть до конца: " + reason(error)));
        // In the order of their names, the first on top.
        std::sort(inner.begin(), inner.end(), std::greater<>());
        std::move(inner.begin(), inner.end(), std::back_inserter(pending));
    }
    // A share's client may list a folder as it was many seconds ago (sshfs keeps a listing
    // for 20 s), but looks a name up anew: a report that the listing does not show yet, in a
    // folder it went into, is found by its name.
    for (const auto& [where, holds] : listed) {
        if (holds)
            continue;
        std::error_code statusError;
        if (sameName(where.filename(), "Reports")) {
            if (fs::exists(fs::symlink_status(where / "Report.rtf", statusError)))
                reports.insert(where / "Report.rtf");
        } else if (fs::is_directory(fs::symlink_status(where / "Reports", statusError)) &&
                   fs::exists(fs::symlink_status(where / "Reports" / "Report.rtf", statusError))) {
            reports.insert(where / "Reports" / "Report.rtf");
        }
    }
    for (const fs::path& path : reports)
        takeReport(path, files, problems);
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

// A large file is read in parts on a few threads: each part starts at a caption line
// followed by a name line, with its line number counted beforehand. The parts are joined in
// order as long as the part before ends with nothing open (then a parser started there reads
// the rest the same way); otherwise the part before goes on to the end of the file alone.
constexpr std::uint64_t leastPart = 2 << 20;
constexpr std::size_t bufferSize = 256 * 1024;

// Where a record's caption of the built-in test begins at or after `from`, within a buffer's
// reach; 0 when none is found there.
std::uint64_t partStart(const fs::path& file, std::uint64_t from)
{
    static const std::string marker = [] {
        std::string bytes(1, '\n');
        bytes += report::toWindows1251(content::QuestionBank::caption).value();
        bytes += "\r\n";
        bytes += report::toWindows1251(report::format::namePrefix).value();
        return bytes;
    }();
    std::ifstream stream(file, std::ios::binary);
    if (!stream.seekg(static_cast<std::streamoff>(from - 1)))
        return 0;
    std::string bytes(bufferSize, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    const std::size_t at = bytes.find(marker);
    return at == std::string::npos ? 0 : from + at;
}

std::uint64_t linesIn(const fs::path& file, std::uint64_t begin, std::uint64_t end)
{
    std::ifstream stream(file, std::ios::binary);
    stream.seekg(static_cast<std::streamoff>(begin));
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::uint64_t lines = 0;
    while (stream && begin < end) {
        stream.read(buffer.get(),
                    static_cast<std::streamsize>(std::min<std::uint64_t>(bufferSize, end - begin)));
        const auto read = static_cast<std::size_t>(stream.gcount());
        lines += static_cast<std::uint64_t>(std::count(buffer.get(), buffer.get() + read, '\n'));
        begin += read;
    }
    return lines;
}

// Feeds the parser from the stream's place up to `end` (to the end of the file when `end` is
// 0); whether the stream read without failing. A failed read's error code is kept in `error`
// on the thread that read, since errno is per thread and the next call may change it.
bool feedUpTo(std::ifstream& stream, ReportParser& parser, std::uint64_t at, std::uint64_t end,
              std::vector<Record>& records, std::uint64_t reserveEnd, int& error)
{
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (bool first = true; stream && (end == 0 || at < end); first = false) {
        const std::size_t before = records.size();
        const std::uint64_t wanted = end == 0 ? bufferSize : std::min<std::uint64_t>(bufferSize, end - at);
        stream.read(buffer.get(), static_cast<std::streamsize>(wanted));
        if (stream.bad())
            error = errno;
        const auto read = static_cast<std::uint64_t>(stream.gcount());
        parser.feed(std::string_view(buffer.get(), static_cast<std::size_t>(read)));
        at += read;
        if (first && reserveEnd > at)
            reserveAhead(records, records.size() - before, read, reserveEnd - at);
        if (read < wanted)
            break;
    }
    return !stream.bad();
}

// One part of a file read on a thread of its own.
struct FilePart {
    std::ifstream stream;
    std::vector<Record> records;  // the first part's go straight to the caller's
    std::vector<Problem> problems;
    std::uint64_t line = 0;
    std::optional<ReportParser> parser;
    bool readWell = true;
    int readError = 0;  // errno as the failing call left it, on the thread that made it
};

// Gives the parts where each begins, the first at `from`: a caption found near each
// share of the file's rest, one share per thread.
std::vector<std::uint64_t> partStarts(const fs::path& file, std::uint64_t size, std::uint64_t from)
{
    std::vector<std::uint64_t> starts{from};
    const unsigned threads = size > from ? threadsFor(size - from, leastPart) : 1;
    if (threads <= 1)
        return starts;
    std::vector<std::uint64_t> found(threads, 0);
    inParts(threads - 1, threads - 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            found[k] = partStart(file, from + (size - from) * (k + 1) / threads);
    });
    for (const std::uint64_t start : found)
        if (start > starts.back() && start < size)
            starts.push_back(start);
    return starts;
}

// Gives the parsing each part's first line number, its lines counted on threads.
void numberParts(const fs::path& file, const std::vector<std::uint64_t>& starts, std::vector<FilePart>& parts)
{
    const std::size_t partCount = parts.size();
    if (partCount == 1)
        return;
    std::vector<std::uint64_t> lines(partCount - 1);
    inParts(partCount - 1, static_cast<unsigned>(partCount - 1), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            lines[k] = linesIn(file, starts[k], starts[k + 1]);
    });
    for (std::size_t k = 1; k < partCount; ++k)
        parts[k].line = parts[k - 1].line + lines[k - 1];
}

// Parses every part on a thread of its own, each up to where the next begins. Gives the
// joining each part's parser, records, problems and read error.
void parseParts(std::size_t source, const std::vector<std::uint64_t>& starts, std::uint64_t size,
                FilePosition from, std::vector<FilePart>& parts, std::vector<Record>& records,
                std::vector<Problem>& problems)
{
    const std::size_t partCount = parts.size();
    const auto endOf = [&](std::size_t k) { return k + 1 < partCount ? starts[k + 1] : 0; };
    inParts(partCount, static_cast<unsigned>(partCount), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            FilePart& part = parts[k];
            std::vector<Record>& into = k == 0 ? records : part.records;
            if (k > 0)
                part.stream.seekg(static_cast<std::streamoff>(starts[k]));
            part.parser.emplace(source, into, k == 0 ? problems : part.problems,
                                k == 0 ? from : FilePosition{starts[k], part.line, 1});
            part.readWell = part.stream.good();
            if (!part.readWell && part.readError == 0)
                part.readError = errno;
            if (part.readWell)
                part.readWell = feedUpTo(part.stream, *part.parser, starts[k], endOf(k), into,
                                         k == 0 || endOf(k) == 0 ? size : endOf(k), part.readError);
        }
    });
}

// Joins the parts in order; a part that ends inside something goes on to the end of the
// file alone. The parts after the first numbered their records from 1. Gives the caller
// where a later read resumes, and the first read error as a problem through `failed`.
template <typename Failed>
FilePosition joinParts(const std::vector<std::uint64_t>& starts, std::vector<FilePart>& parts,
                       std::vector<Record>& records, std::vector<Problem>& problems, const Failed& failed)
{
    const std::size_t partCount = parts.size();
    int base = 0;
    std::size_t k = 0;
    // Where each part's records go, and what their numbers take on: moved once all are known.
    std::vector<std::pair<std::size_t, int>> placed(partCount);
    for (;; ++k) {
        FilePart& part = parts[k];
        bool alone = k + 1 == partCount;
        if (!alone && part.readWell && !part.parser->atBoundary()) {
            part.readWell = feedUpTo(part.stream, *part.parser, starts[k + 1], 0,
                                     k == 0 ? records : part.records, 0, part.readError);
            alone = true;
        }
        if (k > 0) {
            placed[k] = {placed[k - 1].first + parts[k - 1].records.size(), base};
            problems.insert(problems.end(), std::make_move_iterator(part.problems.begin()),
                            std::make_move_iterator(part.problems.end()));
            part.problems = {};
        }
        if (!part.readWell) {
            failed(part.readError);
            break;
        }
        if (alone)
            break;
        base += part.parser->settled().record - 1;
    }
    FilePosition settled = parts[k].parser->settled();
    settled.record += base;
    parts[k].parser->finish();
    // The parts' records moved into place on threads of their own: a part of a large file
    // is tens of thousands.
    if (k > 0) {
        const std::size_t before = records.size();
        records.resize(before + placed[k].first + parts[k].records.size());
        inParts(k, static_cast<unsigned>(k), [&](std::size_t begin, std::size_t end) {
            for (std::size_t p = begin + 1; p <= end; ++p) {
                auto into = records.begin() + static_cast<std::ptrdiff_t>(before + placed[p].first);
                for (Record& record : parts[p].records) {
                    record.number += placed[p].second;
                    *into++ = std::move(record);
                }
                parts[p].records = {};
            }
        });
    }
    if (k > 0) {
        problems.insert(problems.end(), std::make_move_iterator(parts[k].problems.begin()),
                        std::make_move_iterator(parts[k].problems.end()));
    }
    return settled;
}

// What one file of a class gave, read on a thread of its own.
struct ReadFile {
    Source source;
    std::vector<Record> records;
    std::vector<Problem> problems;
};

// Hands the files of a class out to the reading threads one at a time, and what each gave
// back to the joining thread, which takes them in the files' order.
class FileHandOff {
public:
    explicit FileHandOff(std::size_t files) : read_(files), ready_(files, false) {}

    // Any reading thread: the next file nobody has taken, or none when all are.
    std::optional<std::size_t> nextFile()
    {
        const std::size_t f = next_++;
        return f < read_.size() ? std::optional(f) : std::nullopt;
    }
    // The reading thread that took file `f`: what it gave.
    void put(std::size_t f, ReadFile read)
    {
        const std::lock_guard lock(mutex_);
        read_[f] = std::move(read);
        ready_[f] = true;
        readyOne_.notify_all();
    }
    // The joining thread: waits until file `f` is read, and takes what it gave.
    ReadFile take(std::size_t f)
    {
        std::unique_lock lock(mutex_);
        readyOne_.wait(lock, [&] { return ready_[f]; });
        return std::move(read_[f]);
    }

private:
    // Needs no lock: each number goes to one thread, and the files themselves are put under
    // mutex_.
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable readyOne_;  // notified under mutex_ whenever a file is put
    std::vector<ReadFile> read_;        // guarded by mutex_
    std::vector<bool> ready_;           // guarded by mutex_
};

#ifndef _WIN32
// The users' names, asked once each: a class asks for the same few again and again, and
// from several threads.
class Users {
public:
    std::string nameOf(uid_t uid)
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = names_.find(uid); found != names_.end())
            return found->second;
        std::string name = std::to_string(uid);
        std::vector<char> buffer(16384);
        passwd entry{}, *result = nullptr;
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result)
            name = result->pw_name;
        return names_[uid] = name;
    }
    bool isUser(const std::string& login)
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = known_.find(login); found != known_.end())
            return found->second;
        std::vector<char> buffer(16384);
        passwd entry{}, *result = nullptr;
        return known_[login] =
                   ::getpwnam_r(login.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
                   result != nullptr;
    }

private:
    std::mutex mutex_;
    std::map<uid_t, std::string> names_;
    std::map<std::string, bool> known_;
};

Users& users()
{
    static Users users;
    return users;
}
#endif

}  // namespace

FoundReports findReports(const std::vector<fs::path>& inputs)
{
    FoundReports found;
    std::set<fs::path> files;
    for (const fs::path& input : inputs) {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        if (error || !fs::exists(status)) {
            found.problems.push_back(
                unreadable(input, error ? reason(error) : std::string("нет такого файла или папки")));
        } else if (fs::is_directory(status)) {
            const std::size_t before = files.size();
            const std::size_t problemsBefore = found.problems.size();
            search(input, files, found.problems);
            if (files.size() == before)
                found.problems.push_back(unreadable(
                    input, found.problems.size() == problemsBefore
                               ? "в папке нет ни одного Reports/Report.rtf"
                               : "в папке нет ни одного Reports/Report.rtf, который можно прочесть (что "
                                 "пропущено, сказано выше)"));
        } else if (!fs::is_regular_file(status)) {
            found.problems.push_back(unreadable(input, whatItIs(status.type())));
        } else {
            files.insert(input);
        }
    }
    found.files.assign(files.begin(), files.end());
    return found;
}

bool isUserLogin(const std::string& login)
{
#ifdef _WIN32
    (void)login;
    return false;
#else
    return !login.empty() && login != "." && login != ".." && users().isUser(login);
#endif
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
#ifndef _WIN32
    if (struct stat st{}; ::stat(source.folder.c_str(), &st) == 0)
        source.owner = users().nameOf(st.st_uid);
#endif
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
    // Never opened to wait: a FIFO in a report's place would hold the reading for good.
    if (const std::string why = whyNotReadable(file); !why.empty()) {
        fail("файл не открыть: " + why);
        return from;
    }
    const std::size_t first = records.size();
    const std::uint64_t size = sizeOf(file);
    const std::vector<std::uint64_t> starts = partStarts(file, size, from.offset);
    std::vector<FilePart> parts(starts.size());
    parts[0].stream.open(file, std::ios::binary);
    if (!parts[0].stream) {
        fail("файл не открыть: " + reasonText(errno));
        return from;
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        parts[k].stream.open(file, std::ios::binary);
        if (!parts[k].stream)
            parts[k].readError = errno;
    }
    if (from.offset != 0 && !parts[0].stream.seekg(static_cast<std::streamoff>(from.offset))) {
        fail("файл короче, чем был при прошлом чтении");
        return from;
    }
    parts[0].line = from.line;
    numberParts(file, starts, parts);
    parseParts(source, starts, size, from, parts, records, problems);
    const FilePosition settled = joinParts(starts, parts, records, problems, [&](int error) {
        fail("файл не прочесть до конца: " + reasonText(error));
    });
    applyIndex(file, records, first);
    return settled;
}

Reading readReports(const std::vector<fs::path>& inputs)
{
    Reading reading;
    FoundReports found = findReports(inputs);
    reading.problems = std::move(found.problems);
    const std::size_t files = found.files.size();
    std::uint64_t left = 0, done = 0;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(files);
    for (const fs::path& file : found.files)
        left += sizes.emplace_back(sizeOf(file));
    // Past file f: room for the records the files left promise at the rate so far.
    const auto readPast = [&](std::size_t f) {
        const std::uint64_t size = std::min(sizes[f], left);
        done += size;
        left -= size;
        reserveAhead(reading.records, reading.records.size(), done, left);
    };
    reading.sources.reserve(files);
    // A class of small files is read on one thread, straight into the reading: its time goes
    // to finding and opening the files, which threads would only share.
    const auto threads = std::min<std::size_t>(threadsFor(left, leastPart / 2), files);
    if (threads <= 1) {
        for (std::size_t f = 0; f < files; ++f) {
            reading.sources.push_back(sourceOf(found.files[f]));
            readReport(found.files[f], f, reading.records, reading.problems);
            readPast(f);
        }
        return reading;
    }
    // A class of many files is read on a few threads, each file into a part of its own, and
    // the parts are joined in the files' order as they come, so that the result is the one a
    // single thread would give and few parts wait at once.
    FileHandOff handOff(files);
    const auto readFiles = [&] {
        for (std::optional<std::size_t> f; (f = handOff.nextFile());) {
            ReadFile read;
            read.source = sourceOf(found.files[*f]);
            readReport(found.files[*f], *f, read.records, read.problems);
            handOff.put(*f, std::move(read));
        }
    };
    std::vector<std::jthread> readers;
    for (std::size_t t = 0; t < threads; ++t)
        readers.emplace_back(readFiles);
    for (std::size_t f = 0; f < files; ++f) {
        ReadFile read = handOff.take(f);
        reading.sources.push_back(std::move(read.source));
        if (reading.records.empty())
            reading.records = std::move(read.records);
        else
            std::move(read.records.begin(), read.records.end(), std::back_inserter(reading.records));
        std::move(read.problems.begin(), read.problems.end(), std::back_inserter(reading.problems));
        readPast(f);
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
