// The rules that keep the report whole across a crash: the rollback note's name and bytes,
// when an open cuts the report back, and when a record must first end a line. No file calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace studtest::report::rollback {

// The note lies beside the report. A leading dot and no ".rtf" at the end: a reader that
// looks for Report.rtf, or for *.rtf files, never takes it for a report, and file
// managers hide it.
inline constexpr std::string_view noteName = ".Report.rtf.rollback";

// One line of fixed length: the report's length when the record began and a check of
// everything before it, so that a note cut short or garbled reads as no note at all.
// That is safe because the note is on disk before the first byte of its record is written:
// a note that did not get there whole belongs to a record that never began.
inline constexpr std::size_t noteSize = 64;
std::string note(std::uint64_t length);
std::optional<std::uint64_t> parseNote(std::string_view bytes);

// The length an open cuts a report of `size` back to, given the note it found: only a
// report that grew past its note holds part of a record.
std::optional<std::uint64_t> cutBackLength(std::uint64_t size, std::optional<std::uint64_t> noted);

// A record starts at a line start: a report that is not empty and whose last bytes
// (`tail`, up to two) are not CR LF gets one in front of the record.
bool needsLineStart(std::uint64_t size, std::string_view tail);

}  // namespace studtest::report::rollback
