// A table as its cells are written, each typed (a text, a whole number, a number with its
// decimals, or none), for each format a writer of its own: the CSV file and the workbook's
// sheet take the same calls, so that they cannot drift apart. No I/O.
#pragma once

#include <memory>
#include <string_view>

namespace studtest::results {

// What a column holds, for a format that shows more than cells.
enum class ColumnRole {
    Plain,
    Name,   // whom the row is about: kept in view as the table scrolls
    Notes,  // what was found on the row: a row with notes stands out
};

class TableWriter {
public:
    virtual ~TableWriter() = default;
    // A header cell; a header row begins a table, and a second one a second table.
    virtual void header(std::string_view text, ColumnRole role) = 0;
    virtual void text(std::string_view utf8) = 0;
    virtual void number(long long value) = 0;
    // With `decimals` digits after the point; NaN gives an empty cell.
    virtual void number(double value, int decimals) = 0;
    virtual void empty() = 0;
    virtual void endRow() = 0;
    // A writer of the same format for rows written apart (on another thread), whose rows
    // `join` then puts after this one's, in their order; none where a format cannot.
    virtual std::unique_ptr<TableWriter> part() const { return nullptr; }
    // So many more rows like those so far will come: room may be made for them.
    virtual void expectRows(std::size_t) {}
    virtual void join(TableWriter&) {}
};

}  // namespace studtest::results
