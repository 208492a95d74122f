// The report in a folder that a class shares, as two students of one group meet there: one
// plants something, or dies inside a record, and the other then writes. Run as root, each
// student in a forked child with an id that no account uses; skipped for a normal user.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PosixFaults.h"
#include "ReportFiles.h"
#include "report/Rollback.h"

namespace {

namespace fs = std::filesystem;
using namespace studtest::report;
using namespace studtest::testing;

// Ids that no account on this system has: a group and two of its students.
struct Ids {
    gid_t group = 0;
    uid_t victim = 0;
    uid_t other = 0;
};

std::optional<Ids> unusedIds()
{
    for (unsigned base = 61000; base < 65000; base += 10) {
        if (!::getgrgid(base) && !::getpwuid(base + 1) && !::getpwuid(base + 2))
            return Ids{base, base + 1, base + 2};
    }
    return std::nullopt;
}

// Runs `body` as `user` of `group` with `mask`, and returns what it said.
std::string asStudent(uid_t user, gid_t group, mode_t mask, const std::function<std::string()>& body)
{
    return inChildProcess([&] {
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            return std::string("could not become the student");
        ::umask(mask);
        return body();
    });
}

std::string writeRecord()
{
    ReportFile file;
    file.bind();
    return outcome([&] { writeExampleRecord(file); });
}

// Dies of SIGKILL at its record's third write to the report, as a crash would stop it.
std::string dieInsideARecord()
{
    static int writes = 0;
    writes = 0;
    ReportFile::setCallObserver([](std::string_view call, std::string_view path) {
        if (call == "write" && path == reportPath.string() && ++writes == 3)
            ::raise(SIGKILL);
        return 0;
    });
    return writeRecord();
}

std::string noteOf(uid_t writer)
{
    return (fs::path("Reports") / rollback::noteName(writer)).string();
}

// A note that `writer` would have made for a record begun behind the first `length` bytes.
std::string forgedNote(uid_t writer, const std::string& file, std::size_t length)
{
    const std::size_t from = length < rollback::bytesBefore ? 0 : length - rollback::bytesBefore;
    return rollback::note(
        {length, writer, rollback::checkOfBytesBefore(std::string_view(file).substr(from, length - from)), std::nullopt});
}

// Everything under the scratch folder, as "path size" lines, for what may not change.
std::string tree(const fs::path& root)
{
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        listing += fs::relative(entry.path(), root).string();
        if (entry.is_regular_file() && !entry.is_symlink())
            // Two appends, not " " + string: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
            listing.append(" ").append(std::to_string(entry.file_size()));
        listing += "\n";
    }
    return listing;
}

// Two students of one group, and the records they write.
class Classroom : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "two students need root to become them";
        const std::optional<Ids> found = unusedIds();
        if (!found)
            GTEST_SKIP() << "no unused ids for two students";
        ids = *found;
    }

    Ids ids;
    const std::string earlier = exampleRecord();
    const std::string record = exampleRecord();
};

TEST_F(Classroom, NothingAStudentPlantsTurnsAClassmatesRecordAgainstThem)
{
    const std::string privateText = "the victim's own notes\n";

    struct Case {
        const char* name;
        std::function<void(const Ids&)> plant;  // by the other student, before the victim writes
        std::string victimSees;
        std::string report;  // what the class report then holds
    } cases[] = {
        {"a link in the report's place to the victim's own file",
         [](const Ids&) {
             fs::remove(reportPath);
             fs::create_symlink("../home/notes.txt", reportPath);
         },
         "code 5: File access denied", ""},
        {"the same link and a note that would cut the file it leads to",
         [&](const Ids& id) {
             fs::remove(reportPath);
             fs::create_symlink("../home/notes.txt", reportPath);
             writeFile(noteOf(id.victim), forgedNote(id.victim, privateText, 0));
         },
         "code 5: File access denied", ""},
        {"a note in the victim's name that would cut the report to nothing",
         [&](const Ids& id) { writeFile(noteOf(id.victim), forgedNote(id.victim, earlier, 0)); }, "ok",
         earlier + record},
        {"a note in the victim's name that would cut into the last record",
         [&](const Ids& id) { writeFile(noteOf(id.victim), forgedNote(id.victim, earlier, 100)); }, "ok",
         earlier + record},
        {"a second name of the report in the place of the victim's note",
         [](const Ids& id) { fs::create_hard_link(reportPath, noteOf(id.victim)); },
         "code 5: File access denied", earlier},
        {"a link in the place of Reports to the victim's home",
         [](const Ids&) {
             fs::rename("Reports", "Reports.old");
             fs::create_symlink("home", "Reports");
         },
         "code 5: File access denied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // The shared folder as an administrator makes it for the class.
        for (const char* folder : {".", "Reports"}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder, 0, ids.group), 0);
            ASSERT_EQ(::chmod(folder, 02775), 0);
        }
        writeFile(reportPath, earlier);
        ASSERT_EQ(::chown(reportPath.c_str(), 0, ids.group), 0);
        ASSERT_EQ(::chmod(reportPath.c_str(), 0664), 0);
        fs::create_directory("home");
        writeFile("home/notes.txt", privateText);
        ASSERT_EQ(::chown("home", ids.victim, ids.group), 0);
        ASSERT_EQ(::chown("home/notes.txt", ids.victim, ids.group), 0);
        ASSERT_EQ(::chmod("home", 0700), 0);
        ASSERT_EQ(::chmod("home/notes.txt", 0600), 0);

        EXPECT_EQ(asStudent(ids.other, ids.group, 022,
                            [&] {
                                try {
                                    c.plant(ids);
                                    return std::string("planted");
                                } catch (const std::exception& e) {
                                    return std::string(e.what());
                                }
                            }),
                  "planted");
        const std::string before = tree(scratch.path());
        EXPECT_EQ(asStudent(ids.victim, ids.group, 022, writeRecord), c.victimSees);

        // Nothing but the class report may change, and the victim's own file never does.
        EXPECT_EQ(readFile("home/notes.txt"), privateText);
        if (c.victimSees != "ok") {
            EXPECT_EQ(tree(scratch.path()), before);
        }
        if (!c.report.empty()) {
            EXPECT_EQ(readFile(reportPath), c.report);
        }
    }
}

TEST_F(Classroom, HonestClassmatesLoseNothingAndBlockNobody)
{
    for (const mode_t folderMode : {02775, 03775}) {
        SCOPED_TRACE(folderMode == 03775 ? "in a folder with the sticky bit" : "in a group-writable folder");
        ScratchDirectory scratch;
        for (const char* folder : {".", "Reports"}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder, 0, ids.group), 0);
            ASSERT_EQ(::chmod(folder, folderMode), 0);
        }

        // The report's first writer has umask 077, and still the class can write it.
        EXPECT_EQ(asStudent(ids.victim, ids.group, 077, writeRecord), "ok");
        EXPECT_EQ(asStudent(ids.other, ids.group, 022, writeRecord), "ok");
        ASSERT_EQ(readFile(reportPath), earlier + record);

        // The first dies inside a record; the other writes twice behind the torn part.
        EXPECT_NE(asStudent(ids.victim, ids.group, 077, dieInsideARecord), "ok");
        const std::string torn = readFile(reportPath);
        ASSERT_GT(torn.size(), earlier.size() + record.size());
        EXPECT_EQ(asStudent(ids.other, ids.group, 022, writeRecord), "ok");
        EXPECT_EQ(asStudent(ids.other, ids.group, 022, writeRecord), "ok");
        // The first comes back: its old note must not take the other's records with it.
        EXPECT_EQ(asStudent(ids.victim, ids.group, 077, writeRecord), "ok");
        const std::string lineStart = torn.ends_with("\r\n") ? "" : "\r\n";
        EXPECT_EQ(readFile(reportPath), torn + lineStart + record + record + record);
        EXPECT_FALSE(fs::exists(noteOf(ids.victim)));
        EXPECT_FALSE(fs::exists(noteOf(ids.other)));

        // Someone deletes the report (where the sticky bit lets them): the next one made is
        // the class's again.
        if (folderMode & S_ISVTX)
            continue;
        EXPECT_EQ(asStudent(ids.other, ids.group, 022,
                            [] {
                                fs::remove(reportPath);
                                return std::string("removed");
                            }),
                  "removed");
        EXPECT_EQ(asStudent(ids.victim, ids.group, 077, writeRecord), "ok");
        EXPECT_EQ(asStudent(ids.other, ids.group, 022, writeRecord), "ok");
        EXPECT_EQ(readFile(reportPath), record + record);
    }
}

}  // namespace
