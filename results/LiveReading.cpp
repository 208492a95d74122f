#include "LiveReading.h"

#include <algorithm>
#include <system_error>

namespace studtest::results {

namespace fs = std::filesystem;

LiveReading::LiveReading(std::vector<fs::path> inputs) : inputs_(std::move(inputs)) {}

LiveReading::Change LiveReading::refresh()
{
    const FoundReports found = findReports(inputs_);
    std::vector<fs::path> known;
    for (const Tracked& file : files_)
        known.push_back(file.path);

    // A file that is gone or smaller than it was has been cut or replaced.
    bool reset = false;
    for (const Tracked& file : files_) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file.path, error);
        if (error || size < file.size ||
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
        std::error_code error;
        const std::uintmax_t size = fs::file_size(files_[s].path, error);
        grown[s] = files_[s].fresh || error || size != files_[s].size;
        files_[s].fresh = false;
        files_[s].size = error ? 0 : size;
    }

    const std::size_t recordsBefore = reading_.records.size();
    const std::vector<Problem> problemsBefore = reading_.problems;
    // The search's own problems, and what was provisional in a grown file, are found again.
    std::erase_if(reading_.problems, [&](const Problem& p) {
        return p.source == noIndex || (grown[p.source] && (p.kind == ProblemKind::Unreadable ||
                                                           p.line >= files_[p.source].settled.line));
    });
    reading_.problems.insert(reading_.problems.end(), found.problems.begin(), found.problems.end());
    for (std::size_t s = 0; s < files_.size(); ++s) {
        if (!grown[s])
            continue;
        reading_.sources[s] = sourceOf(files_[s].path);
        files_[s].settled =
            readReport(files_[s].path, s, reading_.records, reading_.problems, files_[s].settled);
    }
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
