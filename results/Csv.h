// CSV that Russian-locale spreadsheet programs open as they are: ";" between cells, CR LF,
// RFC 4180 quoting, a decimal comma, Windows-1251 or UTF-8 with a byte-order mark. Text
// cells that a spreadsheet would take for a formula get a leading apostrophe. No file I/O.
#pragma once

#include <string>
#include <string_view>

namespace studtest::results {

enum class CsvEncoding { Windows1251, Utf8 };

class CsvTable {
public:
    void text(std::string_view utf8);
    void number(long long value);
    // With `decimals` digits after the comma; NaN gives an empty cell.
    void number(double value, int decimals);
    void empty();
    void endRow();

    // The table in its encoding. A character Windows-1251 lacks (only a file's path can
    // hold one) is written as "?".
    std::string bytes(CsvEncoding encoding) const;

private:
    void cell(std::string_view raw);

    std::string utf8_;
    bool rowStarted_ = false;
};

}  // namespace studtest::results
