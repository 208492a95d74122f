// Reads records out of the bytes of a report, as they come, line by line: a state machine
// that resynchronises on a caption line followed by a name line. It judges no answer and
// throws nothing on damage: every problem becomes a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Record.h"

namespace studtest::results {

class ReportParser {
public:
    // A line longer than this is damage (it is read past, never kept whole).
    static constexpr std::size_t maxLineBytes = 64 * 1024;

    // Reads the file of `source` from `start`, which must be a record boundary, appending
    // what it finds to `records` and `problems`.
    ReportParser(std::size_t source, std::vector<Record>& records, std::vector<Problem>& problems,
                 FilePosition start = {});

    // The next bytes of the file.
    void feed(std::string_view bytes);
    // The file ends here: a record still open is incomplete.
    void finish();

    // Everything before this position has been reported once; a later read of the grown
    // file resumes here. Kept at a record boundary, or the start of unreported lines.
    FilePosition settled() const;
    // Whether nothing read is still open (no record, candidate caption, stray lines or part of
    // a line): a parser started here would read what follows the same way.
    bool atBoundary() const { return state_ == State::Between && !strays_ && partialLength_ == 0; }

private:
    struct Line {
        std::string bytes;  // Windows-1251, without its line end; at most maxLineBytes
        std::uint64_t number = 0;
        std::uint64_t offset = 0;
        bool ended = false;                             // by CR LF
        bool clean = false;                             // ended, not cut, no control byte and no 0x98
        std::uint32_t entryStart = 0, entryLength = 0;  // of a row's answer, once it fits
    };

    // Whether an LF ended the line in the file, or the file ended first.
    enum class LineFeed : std::uint8_t { Ended, Missing };
    using LineNumber = std::uint8_t;  // into lines_

    void feedLines(std::string_view bytes);
    void takeLine(std::string_view bytes, std::uint64_t length, LineFeed feed);
    void onLine();
    void abandon(const Line& at);
    void startRecord(LineNumber& caption, LineNumber& name);
    void completeRecord();
    void checkRecords();
    void breakRecord(const Line& at, std::string_view why);
    void incomplete(const Line& first);
    void nameProblem(Problem& problem) const;
    void addStray(const Line& line);
    void flushStrays();
    bool fits(int place, Line& line) const;

    std::size_t source_;
    FilePosition next_;    // where the next line begins
    std::string partial_;  // a line begun in an earlier feed
    std::uint64_t partialLength_ = 0;
    bool partialOverlong_ = false;

    // The lines are kept in one place and handed on by their number there, never copied.
    std::array<Line, report::format::lineCount + 2> lines_;
    Line& line(LineNumber n) { return lines_[n]; }
    const Line& line(LineNumber n) const { return lines_[n]; }
    LineNumber current_ = 0;

    // What the lines read so far leave open; every line moves it on in onLine's switch.
    enum class State : std::uint8_t {
        Between,    // nothing: the last line closed a record, or belongs to none
        Candidate,  // candidate_ is a caption, if a name line follows
        InRecord,   // a record, its first recordLines_ lines in pending_
    };
    State state_ = State::Between;
    std::array<LineNumber, report::format::lineCount> pending_{};
    int recordLines_ = 0;  // in State::InRecord
    LineNumber candidate_ = 1;

    // Lines that belong to no record, reported as one problem once a record begins or the
    // file ends. Apart from the state, since they may lie before a candidate.
    struct Strays {
        std::uint64_t first = 0, last = 0, offset = 0;
    };
    std::optional<Strays> strays_;
    int recordNumber_ = 1;

    std::vector<Record>& records_;
    std::vector<Problem>& problems_;
    // The bytes of the records whose check is still to be made, one after the other, and
    // each one's record and end there: made for all together before feed or finish returns.
    std::string unchecked_;
    std::vector<std::pair<std::size_t, std::size_t>> uncheckedRecords_;
};

// An answer entry as the writer writes it for question q (1..30): "" or one letter a..d for
// a single-choice question; ascending statement positions, each followed by two blanks,
// for a multiple-choice one.
bool wellFormedEntry(int q, std::string_view entry);

}  // namespace studtest::results
