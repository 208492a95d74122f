// CSV that Russian-locale spreadsheet programs open as they are: ";" between cells, CR LF,
// RFC 4180 quoting, a decimal comma, Windows-1251 or UTF-8 with a byte-order mark. Text
// cells that a spreadsheet would take for a formula get a leading apostrophe. No file I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TableWriter.h"

namespace studtest::results {

enum class CsvEncoding { Windows1251, Utf8 };

class CsvTable : public TableWriter {
public:
    // A header is a text cell like any other.
    void header(std::string_view text, ColumnRole role) override;
    void text(std::string_view utf8) override;
    void number(long long value) override;
    // With `decimals` digits after the comma; NaN gives an empty cell.
    void number(double value, int decimals) override;
    void empty() override;
    void endRow() override;
    std::unique_ptr<TableWriter> part() const override;
    void join(TableWriter& part) override;

    // The table in its encoding. A character Windows-1251 lacks (only a file's path can
    // hold one) is written as "?".
    std::string bytes(CsvEncoding encoding) const;
    // The same bytes in pieces, one after the other, and the table emptied: a school's
    // tables are tens of MiB, not copied into one.
    std::vector<std::string> takePieces(CsvEncoding encoding);
    void expectRows(std::size_t rows) override;

private:
    void cell(std::string_view raw);

    std::vector<std::string> done_;  // what came before utf8_, rows joined whole
    std::string utf8_;
    bool rowStarted_ = false;
    std::size_t rowsWritten_ = 0;
};

}  // namespace studtest::results
