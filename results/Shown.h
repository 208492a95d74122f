// Texts as the teacher is shown them, on the terminal, in the window and in every table: a
// control character, a mark that turns text around, or a byte that is no UTF-8 (only a path
// holds one) is written out by its code, so that no folder's or student's name can steer a
// terminal or hide what it says. Cells a spreadsheet cannot hold are cut with a mark. No I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace studtest::results {

// "\x1B" for a control or a byte that is no UTF-8, "\u202E" for a mark of direction; the
// rest as it is.
std::string shownText(std::string_view utf8);
// Whether shownText would change anything.
bool needsEscaping(std::string_view utf8);

// The number of characters (code points) of a UTF-8 text; a byte that is no UTF-8 counts one.
std::size_t characterCount(std::string_view utf8);

// The most characters a spreadsheet's cell holds.
inline constexpr std::size_t cellLimit = 32767;
// A text of more than `most` characters cut so that it and the mark that says so fit in
// `most`; a shorter one as it is.
std::string cutToCell(std::string_view utf8, std::size_t most = cellLimit);

}  // namespace studtest::results
