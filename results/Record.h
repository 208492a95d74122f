// What the teacher's side reads from reports: records, their sources and the problems met,
// as plain values kept in vectors and referred to by index. Nothing here reads or judges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "report/ReportFormat.h"

namespace studtest::results {

inline constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

// One report file.
struct Source {
    std::string file;           // its path, as found
    std::string folder;         // the folder holding its Reports/, such as a PC's folder
    std::int64_t modified = 0;  // its modification time, seconds since 1970 (UTC)
    // Who owns the folder: the user's login, or their number where the system names none;
    // empty where the system keeps no owners (Windows) or the folder could not be asked.
    std::string owner;
    // Whether the folder's name is the login of a user of this system; asked only where it
    // matters (see Ownership.h), since a school's user database may be far away.
    std::optional<bool> folderNamesUser;
};

// A place in a report file: a byte offset and the line and record numbers found there.
struct FilePosition {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;  // from 1
    int record = 1;          // the number the next record in the file gets, from 1
};

// The 30 answer entries of a record ("c", "1  3  6  ", "" for none), in one string: a record
// is mostly its answers, and a class may hold a hundred thousand records.
class Answers {
public:
    static constexpr std::size_t count = report::format::answerCount;

    // Entry i; [0] is question 1.
    std::string_view operator[](std::size_t i) const
    {
        return std::string_view(text_).substr(start_[i], start_[i + 1] - start_[i]);
    }
    // Every entry, one after the other.
    std::string_view text() const { return text_; }
    void set(std::size_t i, std::string_view entry);
    void assign(const std::array<std::string_view, count>& entries);
    bool operator==(const Answers&) const = default;

private:
    std::string text_;
    std::array<std::uint16_t, count + 1> start_{};
};

// What the index beside a report says of a record whose bytes are still those it names.
struct Written {
    std::optional<std::int64_t> started;  // when the attempt began, seconds since 1970 (UTC)
    std::int64_t written = 0;             // when the record was written
    std::string computer;
};

// One whole record as written; texts in UTF-8.
struct Record {
    std::size_t source = noIndex;  // into the sources
    int number = 0;                // its place among the file's records, from 1
    std::uint64_t line = 0;        // the line of its caption, from 1
    std::uint64_t offset = 0;      // the byte of its caption
    std::uint64_t length = 0;      // of its bytes, line ends included
    std::uint64_t check = 0;       // report::index::checkOf its bytes
    // From the index, where a line names this record's offset, length and check.
    std::optional<Written> written;
    bool changed = false;  // a line of the index names its offset with other bytes
    std::string caption;
    std::string name;  // the name line after "ФИО: ": surname, first name, patronymic
    std::string group;
    Answers answers;
    int count = 0;  // the figure of the count line
    int grade = 0;  // the grade of the grade line, 2 to 5
    // Set where the record is tied to the student of its folder: the person it is of (else
    // its name and group say), and whether it counts at all.
    std::string person;
    bool counted = true;
};

enum class ProblemKind {
    Unreadable,     // the file or folder could not be read
    Incomplete,     // the file ends inside a record (still being written, or cut off)
    Damaged,        // a record breaks off or holds a line the writer never writes
    Garbage,        // lines that belong to no record
    OtherTest,      // a record of another test or variant, kept out of the figures
    CountMismatch,  // the count line differs from the count of answers matching the key
    GradeMismatch,  // the grade line does not follow from the count line
    Copied,         // the same record in two files
    Repeated,       // a person with more than one attempt
    ToReview,       // a pair with unusually many identical wrong answers
    Changed,        // the record's bytes are no longer those the index names
    OrderUnknown,   // a person's attempts lie in several files and some have no time
    LongText,       // a text longer than a spreadsheet's cell holds: cut in the workbook
    NotOwned,       // a student's folder belongs to another user; its records are not taken
    NotTheirName,   // a record not in the name the class list gives its folder's login
    Misplaced,      // a student's record outside their own folder, or in one of nobody listed
    NotListed,      // a record of a name the class list does not hold
    SameName,       // one name in the folders of two users
};

struct Problem {
    ProblemKind kind = ProblemKind::Damaged;
    std::size_t source = noIndex;  // into the sources; noIndex for a path given by the user
    std::uint64_t line = 0;        // from 1; 0 when no line applies
    std::size_t record = noIndex;  // into the records, when it is about one
    std::size_t other = noIndex;   // the second record of a pair
    std::uint64_t breaksAt = 0;    // a damaged record's: the line that does not continue it
    std::string detail;            // in Russian, for the teacher
    // The student the problem is about, as the record's name and group lines give them;
    // empty where no name line survives. The second is the other of a pair or copy.
    std::string name, group;
    std::string otherName, otherGroup;
};

// A problem about the record `r`, the `index`th of the records: its place and its student.
inline Problem problemAbout(ProblemKind kind, std::size_t index, const Record& r, std::string detail)
{
    Problem problem;
    problem.kind = kind;
    problem.source = r.source;
    problem.line = r.line;
    problem.record = index;
    problem.detail = std::move(detail);
    problem.name = r.name;
    problem.group = r.group;
    return problem;
}

inline void Answers::set(std::size_t i, std::string_view entry)
{
    const std::size_t old = start_[i + 1] - start_[i];
    if (text_.size() - old + entry.size() > 0xFFFF)
        throw std::length_error("answers too long");
// GCC 12 at -O3 takes the replace, inlined, for a copy between overlapping bytes
// (-Wrestrict); std::string::replace copes with any overlap.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    text_.replace(start_[i], old, entry);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    for (std::size_t k = i + 1; k <= count; ++k)
        start_[k] = static_cast<std::uint16_t>(start_[k] - old + entry.size());
}

inline void Answers::assign(const std::array<std::string_view, count>& entries)
{
    std::size_t total = 0;
    for (std::string_view entry : entries)
        total += entry.size();
    if (total > 0xFFFF)
        throw std::length_error("answers too long");
    text_.clear();
    text_.reserve(total);
    for (std::size_t i = 0; i < count; ++i) {
        start_[i] = static_cast<std::uint16_t>(text_.size());
        text_ += entries[i];
    }
    start_[count] = static_cast<std::uint16_t>(text_.size());
}

}  // namespace studtest::results
