#include "LiveReading.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <optional>
#include <system_error>

#include "Parallel.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace studtest::results {

namespace fs = std::filesystem;

namespace {

// The size a stat tells, which a share's client may answer from its cache.
std::optional<std::uint64_t> listedSize(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? std::nullopt : std::optional<std::uint64_t>(size);
}

// The file's size as the server holds it now, not as a share's client last heard it: sshfs
// answers a stat from its own cache for 20 s, but asks the server anew when the file is
// opened; and the kernel keeps the answer of the stat that came before for a second, unless
// asked to sync. Never waits: a FIFO put in a report's place is opened without blocking.
std::optional<std::uint64_t> currentSize(const fs::path& file)
{
#ifdef _WIN32
    return listedSize(file);
#else
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A file that cannot be opened cannot be read either: its size only tells that it stays.
    if (fd < 0)
        return listedSize(file);
    std::optional<std::uint64_t> size;
#ifdef __linux__
    struct statx synced {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &synced) == 0 &&
        (synced.stx_mask & STATX_SIZE) != 0)
        size = synced.stx_size;
#endif
    struct stat info {};
    if (!size && ::fstat(fd, &info) == 0)
        size = static_cast<std::uint64_t>(info.st_size);
    ::close(fd);
    return size;
#endif
}

}  // namespace

void LiveReading::readGrown(const std::vector<bool>& grown)
{
    std::vector<std::size_t> files;
    std::uint64_t bytes = 0;
    for (std::size_t s = 0; s < files_.size(); ++s) {
        if (!grown[s])
            continue;
        files.push_back(s);
        bytes += files_[s].size > files_[s].settled.offset ? files_[s].size - files_[s].settled.offset : 0;
    }
    // Many files are read on a few threads, each into a part of its own, joined in the files'
    // order: the records and problems are those one thread reading in order finds.
    const std::size_t threads = std::min<std::size_t>(threadsFor(bytes, 1 << 20), files.size());
    if (threads <= 1) {
        for (std::size_t s : files) {
            reading_.sources[s] = sourceOf(files_[s].path);
            files_[s].settled =
                readReport(files_[s].path, s, reading_.records, reading_.problems, files_[s].settled);
        }
        return;
    }
    struct Part {
        Source source;
        std::vector<Record> records;
        std::vector<Problem> problems;
        FilePosition settled;
    };
    std::vector<Part> parts(files.size());
    std::atomic<std::size_t> next = 0;
    {
        std::vector<std::jthread> readers;
        for (std::size_t t = 0; t < threads; ++t)
            readers.emplace_back([&] {
                for (std::size_t k; (k = next++) < files.size();) {
                    const std::size_t s = files[k];
                    parts[k].source = sourceOf(files_[s].path);
                    parts[k].settled =
                        readReport(files_[s].path, s, parts[k].records, parts[k].problems, files_[s].settled);
                }
            });
    }
    std::size_t records = reading_.records.size();
    for (const Part& part : parts)
        records += part.records.size();
    reading_.records.reserve(records);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::size_t s = files[k];
        reading_.sources[s] = std::move(parts[k].source);
        files_[s].settled = parts[k].settled;
        std::move(parts[k].records.begin(), parts[k].records.end(), std::back_inserter(reading_.records));
        std::move(parts[k].problems.begin(), parts[k].problems.end(), std::back_inserter(reading_.problems));
        parts[k] = {};
    }
}

Reading LiveReading::release()
{
    lent_ = true;
    return std::move(reading_);
}

void LiveReading::restore(Reading reading)
{
    reading_ = std::move(reading);
    lent_ = false;
}

LiveReading::LiveReading(std::vector<fs::path> inputs) : inputs_(std::move(inputs)) {}

LiveReading::Change LiveReading::refresh()
{
    const FoundReports found = findReports(inputs_);
    std::vector<fs::path> known;
    for (const Tracked& file : files_)
        known.push_back(file.path);

    // A file that is gone or smaller than it was has been cut or replaced.
    std::vector<std::optional<std::uint64_t>> sizes;
    bool reset = false;
    for (const Tracked& file : files_) {
        const std::optional<std::uint64_t> size = sizes.emplace_back(currentSize(file.path));
        if (!size || *size < file.size ||
            std::find(found.files.begin(), found.files.end(), file.path) == found.files.end())
            reset = true;
    }
    if (reset) {
        *this = LiveReading(std::move(inputs_));
        refresh();
        return Change::Reset;
    }

    for (const fs::path& path : found.files) {
        if (std::find(known.begin(), known.end(), path) == known.end()) {
            reading_.sources.push_back(sourceOf(path));
            files_.push_back({path, {}, 0, true});
        }
    }
    std::vector<bool> grown(files_.size(), false);
    for (std::size_t s = 0; s < files_.size(); ++s) {
        const std::optional<std::uint64_t> size = s < sizes.size() ? sizes[s] : currentSize(files_[s].path);
        grown[s] = files_[s].fresh || !size || *size != files_[s].size;
        files_[s].fresh = false;
        files_[s].size = size.value_or(0);
    }

    const std::size_t recordsBefore = reading_.records.size();
    const std::vector<Problem> problemsBefore = reading_.problems;
    // The search's own problems, and what was provisional in a grown file, are found again.
    std::erase_if(reading_.problems, [&](const Problem& p) {
        return p.source == noIndex || (grown[p.source] && (p.kind == ProblemKind::Unreadable ||
                                                           p.line >= files_[p.source].settled.line));
    });
    reading_.problems.insert(reading_.problems.end(), found.problems.begin(), found.problems.end());
    readGrown(grown);
    const bool same = reading_.records.size() == recordsBefore &&
                      problemsBefore.size() == reading_.problems.size() &&
                      std::equal(problemsBefore.begin(), problemsBefore.end(), reading_.problems.begin(),
                                 [](const Problem& a, const Problem& b) {
                                     return a.kind == b.kind && a.source == b.source && a.line == b.line &&
                                            a.detail == b.detail;
                                 });
    return same ? Change::None : Change::Appended;
}

}  // namespace studtest::results
