// The rules that keep the report whole across a crash: the rollback note's name and bytes,
// when a note may cut the report back, and when a record must first end a line. No file calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace studtest::report::rollback {

// Each writer has a note of its own beside the report, named after it: in a folder that
// the class shares, one student's note never stands in another's way. A leading dot and no
// ".rtf" at the end: a reader that looks for Report.rtf, or for *.rtf files, never takes it
// for a report, and file managers hide it.
std::string noteName(std::uint32_t writer);

// A first line of fixed length: the report's length when the record began, who wrote it, a
// check of the bytes just before that length, and a check of the line itself, so that a
// note cut short or garbled reads as none. That is safe because the note is on disk before
// the first byte of its record: a note that did not get there whole belongs to a record
// that never began.
inline constexpr std::size_t noteSize = 94;

// The bytes before a note's length that it keeps a check of: a report cleared and written
// again since then holds other bytes there, and the note is stale.
inline constexpr std::size_t bytesBefore = 64;
std::uint32_t checkOfBytesBefore(std::string_view bytes);

// Which process wrote a note: several PCs of a class may share one login, and so one note's
// name, and only a process that is gone may have its note obeyed.
struct Origin {
    std::string host;  // letters, digits, '.', '-' and '_' only; at most 64
    std::string boot;  // the system's boot id; at most 36 of hex digits and '-'
    std::uint32_t process = 0;
    friend bool operator==(const Origin&, const Origin&) = default;
};

struct Note {
    std::uint64_t length = 0;
    std::uint32_t writer = 0;
    std::uint32_t before = 0;  // checkOfBytesBefore of the report's last bytes then
    std::optional<Origin> origin;  // none in notes that name only the user
    friend bool operator==(const Note&, const Note&) = default;
};

// With an origin, a line checked on its own comes before the note's line; a note is read
// whole or not at all. A host or boot id with other characters is cut to what fits.
inline constexpr std::size_t maxNoteSize = 256;
std::string note(const Note& note);
std::optional<Note> parseNote(std::string_view bytes);

// Whether the bytes behind a note's length can only be part of one record: fewer line ends
// than a whole record brings. Any whole record written there, the note's own or a later
// writer's, brings at least that many, so a cut to the note's length never takes one.
// `lineStart`: the record had to begin with a line end (see needsLineStart).
bool onlyPartOfARecord(std::uint64_t lineEndsBehind, bool lineStart);
// The most line ends worth counting behind a note: one more answers the question above.
std::uint64_t lineEndsWorthCounting();

// A record starts at a line start: a report that is not empty and whose last bytes
// (`tail`, up to two) are not CR LF gets one in front of the record.
bool needsLineStart(std::uint64_t size, std::string_view tail);

}  // namespace studtest::report::rollback
