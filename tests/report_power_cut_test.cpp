// What a power cut can leave of one append, and what the next append makes of it. The calls
// of one append are recorded with the files as each call found them; from them every state
// a power cut may leave is built under this persistence model:
//   - a write or a cut of a file lasts once that file is synced;
//   - a name made or removed lasts once its folder is synced (a failed sync makes nothing last);
//   - anything not yet lasting may be kept or lost, each on its own, in any mix: a write kept
//     behind a lost one leaves zeros where the lost one was.
// On each state the next append runs, and must leave whole records only, every earlier byte
// as it was, a record the program said was written still there, and no note behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ReportFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::report;
using namespace studtest::testing;

std::optional<std::string> contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The report and the note as one call found them.
struct Files {
    std::optional<std::string> report;
    std::optional<std::string> note;
};

struct Call {
    std::string name;
    std::string path;
    bool failed = false;  // answered with an error in place of the system
    Files before;
};

// The recording: each call with the files it found, and the one call (by name and path,
// counted from 1) that is failed with EIO, if any.
struct Recorder {
    static inline std::vector<Call> calls;
    static inline std::string failCall;
    static inline int failAt = 0;
    static inline int seenOfFailCall = 0;

    static int observe(std::string_view name, std::string_view path)
    {
        Call call{std::string(name), std::string(path), false, {contentOf(reportPath), contentOf(noteFile)}};
        if (std::string(name) + " " + std::string(path) == failCall && ++seenOfFailCall == failAt)
            call.failed = true;
        calls.push_back(std::move(call));
        return calls.back().failed ? EIO : 0;
    }
};

// One file's history: what each change left, and where its data and its name were synced.
struct History {
    struct Change {
        bool name = false;  // a name made or removed, else a write or a cut
        std::optional<std::string> after;
    };
    std::optional<std::string> start;
    std::vector<Change> changes;
    std::size_t dataLasts = 0;  // changes before this one last
    std::size_t nameLasts = 0;
};

// A write or a cut as an edit: bytes at an offset, or a new length.
std::string applyData(std::string file, const std::string& before, const std::string& after)
{
    if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0) {
        const std::string added = after.substr(before.size());
        if (file.size() < before.size())
            file.resize(before.size(), '\0');
        file.replace(before.size(), std::min(added.size(), file.size() - before.size()), added);
        return file;
    }
    if (before.compare(0, after.size(), after) == 0) {
        file.resize(after.size());
        return file;
    }
    return after;
}

// Every content the file may have after a power cut at the end of its history.
std::set<std::optional<std::string>> survivors(const History& file)
{
    // Where the name stands: as it last lasted, or as any later change of it left it.
    std::set<bool> exists;
    bool lasting = file.start.has_value();
    for (std::size_t i = 0; i < file.nameLasts; ++i)
        if (file.changes[i].name)
            lasting = file.changes[i].after.has_value();
    exists.insert(lasting);
    for (std::size_t i = file.nameLasts; i < file.changes.size(); ++i)
        if (file.changes[i].name)
            exists.insert(file.changes[i].after.has_value());

    std::set<std::optional<std::string>> contents;
    if (exists.count(false))
        contents.insert(std::nullopt);
    if (!exists.count(true))
        return contents;

    // The data that lasts, then each mix of the changes that may not.
    std::string lastingData = file.start.value_or("");
    std::vector<std::pair<std::string, std::string>> open;  // before, after
    std::string previous = lastingData;
    for (std::size_t i = 0; i < file.changes.size(); ++i) {
        if (file.changes[i].name) {
            if (file.changes[i].after)
                previous = *file.changes[i].after;
            if (i < file.dataLasts)
                lastingData = previous;
            continue;
        }
        const std::string after = file.changes[i].after.value_or("");
        if (i < file.dataLasts)
            lastingData = after;
        else
            open.emplace_back(previous, after);
        previous = after;
    }
    for (unsigned kept = 0; kept < (1u << open.size()); ++kept) {
        std::string data = lastingData;
        for (std::size_t j = 0; j < open.size(); ++j)
            if (kept & (1u << j))
                data = applyData(data, open[j].first, open[j].second);
        contents.insert(data);
    }
    return contents;
}

struct State {
    std::optional<std::string> report;
    std::optional<std::string> note;
    bool recordReported = false;
    auto operator<=>(const State&) const = default;
};

// The states a power cut may leave after the first `done` calls of the recording.
std::set<State> statesAfter(const std::vector<Call>& calls, const Files& end, std::size_t done, bool reported)
{
    History report, note;
    report.start = calls.front().before.report;
    note.start = calls.front().before.note;
    for (std::size_t i = 0; i < done; ++i) {
        const Call& call = calls[i];
        const Files& after = i + 1 < calls.size() ? calls[i + 1].before : end;
        for (auto [history, was, now] : {std::tuple{&report, call.before.report, after.report},
                                         std::tuple{&note, call.before.note, after.note}}) {
            if (was == now)
                continue;
            history->changes.push_back({was.has_value() != now.has_value(), now});
        }
        if (call.failed || call.name != "fsync")
            continue;
        if (call.path == reportPath.string())
            report.dataLasts = report.changes.size();
        else if (call.path == noteFile.string())
            note.dataLasts = note.changes.size();
        else if (call.path == "Reports")
            report.nameLasts = report.changes.size(), note.nameLasts = note.changes.size();
    }
    std::set<State> states;
    for (const auto& r : survivors(report))
        for (const auto& n : survivors(note))
            states.insert({r, n, reported});
    return states;
}

TEST(PowerCuts, EveryStateOneAppendMayLeaveIsMadeWholeByTheNext)
{
    const std::string record = exampleRecord();
    struct Case {
        const char* name;
        std::optional<std::string> earlier;
        std::string failCall;  // failed with EIO the first time it comes
        bool noted;            // the record had its note: a torn part of it may not stay
    } cases[] = {
        {"behind an earlier record", record, "", true},
        {"a new report", std::nullopt, "", true},
        {"the folder sync after the note fails", record, "fsync Reports", false},
    };
    std::size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Call> calls;
        Files end;
        std::string said;
        {
            ScratchDirectory dir;
            fs::create_directory("Reports");
            if (c.earlier)
                writeFile(reportPath, *c.earlier);
            Recorder::calls.clear();
            Recorder::failCall = c.failCall;
            Recorder::failAt = 1;
            Recorder::seenOfFailCall = 0;
            ReportFile::setCallObserver(&Recorder::observe);
            ReportFile file;
            file.bind();
            said = outcome([&] { writeExampleRecord(file); });
            ReportFile::setCallObserver(nullptr);
            calls = Recorder::calls;
            end = {contentOf(reportPath), contentOf(noteFile)};
        }
        ASSERT_EQ(said, "ok");
        ASSERT_FALSE(calls.empty());

        std::set<State> states;
        for (std::size_t done = 0; done <= calls.size(); ++done)
            for (const State& state : statesAfter(calls, end, done, done == calls.size()))
                states.insert(state);

        const std::string earlier = c.earlier.value_or("");
        for (const State& state : states) {
            ScratchDirectory dir;
            fs::create_directory("Reports");
            if (state.report)
                writeFile(reportPath, *state.report);
            if (state.note)
                writeFile(noteFile, *state.note);
            ReportFile file;
            file.bind();
            ASSERT_EQ(outcome([&] { writeExampleRecord(file); }), "ok");
            const std::string bytes = readFile(reportPath);
            const bool kept = bytes == earlier + record + record;
            const std::string what = "report of " + std::to_string(state.report ? state.report->size() : 0) +
                                     " bytes, " + (state.note ? "a note" : "no note");
            EXPECT_TRUE(bytes.starts_with(earlier) && bytes.ends_with(record))
                << what << ": earlier bytes changed";
            if (c.noted) {
                EXPECT_TRUE(bytes == earlier + record || kept) << what << ": not whole records";
            }
            if (state.recordReported) {
                EXPECT_TRUE(kept) << what << ": a record said to be written is gone";
            }
            EXPECT_FALSE(fs::exists(noteFile)) << what;
        }
        std::printf("%s: %zu calls, %zu states\n", c.name, calls.size(), states.size());
        total += states.size();
    }
    EXPECT_GT(total, 100u);
}

}  // namespace
