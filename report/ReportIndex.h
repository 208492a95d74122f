// The hidden index beside the report: one line per record the test wrote, saying where the
// record lies, a check of its bytes, when the attempt began and was written (UTC) and on
// which computer. The report never depends on it; it reads and writes no file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace studtest::report::index {

// A leading dot and no ".rtf" at the end, as the rollback notes have.
inline constexpr std::string_view indexName = ".Report.rtf.index";

struct Entry {
    std::uint64_t offset = 0;  // of the record's first byte in the report
    std::uint64_t length = 0;  // of the record
    std::uint64_t check = 0;   // checkOf the record's bytes
    std::optional<std::int64_t>
        started;  // seconds since 1970, UTC; unknown for a record written without a start
    std::int64_t written = 0;
    std::string computer;  // UTF-8, with no control character
    friend bool operator==(const Entry&, const Entry&) = default;
};

// FNV-1a, 64 bits, of a record's bytes; a reader that finds other bytes there knows the
// record was changed since, or the line is not about it.
class Check {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const { return hash_; }
    // Goes on from a value an earlier check reached.
    void resume(std::uint64_t value) { hash_ = value; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};
std::uint64_t checkOf(std::string_view bytes);
// checkOf each of `count` texts into `checks`, several side by side: faster than one by one
// where there are many.
void checksOf(const std::string_view* texts, std::size_t count, std::uint64_t* checks);

// The line with its "\n"; a computer's name loses its control characters.
std::string line(const Entry& entry);
// A line without its "\n"; nothing when it is not one of ours, whole.
std::optional<Entry> parseLine(std::string_view line);

// "2026-12-25T09:30:00Z" and back.
std::string utcText(std::int64_t seconds);
std::optional<std::int64_t> parseUtc(std::string_view text);

}  // namespace studtest::report::index
