#include "Csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <optional>
#include <thread>

#include "Shown.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace studtest::results {

namespace {

// Whether a cell holds ";", a quote or a line end: eight bytes at a time, as most cells hold none.
bool needsQuotes(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto holds = [](std::uint64_t word, unsigned char c) {
        const std::uint64_t x = word ^ (ones * c);
        return ((x - ones) & ~x & highs) != 0;
    };
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, 8);
        if (holds(word, ';') || holds(word, '"') || holds(word, '\r') || holds(word, '\n'))
            return true;
    }
    for (; pos < text.size(); ++pos)
        if (const char c = text[pos]; c == ';' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

}  // namespace

void CsvTable::cell(std::string_view raw)
{
    if (rowStarted_)
        utf8_ += ';';
    rowStarted_ = true;
    utf8_ += raw;
}

void CsvTable::header(std::string_view text, ColumnRole)
{
    this->text(text);
}

void CsvTable::text(std::string_view utf8)
{
    // Shown as the teacher is shown it: a control or a byte that is no UTF-8 by its code.
    std::string shown;
    if (needsEscaping(utf8)) {
        shown = shownText(utf8);
        utf8 = shown;
    }
    if (rowStarted_)
        utf8_ += ';';
    rowStarted_ = true;
    // Students type their names: nothing they type may run as a formula.
    const bool guarded = !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
    if (!needsQuotes(utf8)) {
        if (guarded)
            utf8_ += '\'';
        utf8_ += utf8;
        return;
    }
    utf8_ += '"';
    if (guarded)
        utf8_ += '\'';
    for (std::size_t pos = 0;;) {
        const std::size_t quote = utf8.find('"', pos);
        utf8_ += utf8.substr(pos, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - pos);
        if (quote == std::string_view::npos)
            break;
        utf8_ += '"';
        pos = quote + 1;
    }
    utf8_ += '"';
}

void CsvTable::number(long long value)
{
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    cell(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void CsvTable::number(double value, int decimals)
{
    if (std::isnan(value)) {
        empty();
        return;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-')
        text.erase(0, 1);  // no "-0,00"
    for (char& c : text)
        if (c == '.')
            c = ',';
    cell(text);
}

void CsvTable::empty()
{
    cell("");
}

void CsvTable::endRow()
{
    utf8_ += "\r\n";
    rowStarted_ = false;
    ++rowsWritten_;
}

std::unique_ptr<TableWriter> CsvTable::part() const
{
    return std::make_unique<CsvTable>();
}

void CsvTable::join(TableWriter& part)
{
    // Kept as it is, not copied onto the end: a school's tables are tens of MiB.
    auto& rows = static_cast<CsvTable&>(part);
    done_.push_back(std::move(utf8_));
    for (std::string& chunk : rows.done_)
        done_.push_back(std::move(chunk));
    done_.push_back(std::move(rows.utf8_));
    rows = {};
    utf8_ = {};
}

namespace {

// Writes UTF-8 `utf8` in Windows-1251 into `out` from `size`; returns the new size. `out` may
// be the very string `utf8` views, from its start: what is written never passes what is read.
std::size_t appendWindows1251(std::string_view utf8, std::string& out, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Plain ASCII eight bytes at a time, and Cyrillic letters by their arithmetic: most of a table.
        if (pos + 8 <= utf8.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes + pos, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                std::memmove(out.data() + size, bytes + pos, 8);
                size += 8;
                pos += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            out[size++] = static_cast<char>(lead);
            ++pos;
            continue;
        }
        if (pos + 1 < utf8.size() && (lead == 0xD0 || lead == 0xD1) && (bytes[pos + 1] & 0xC0) == 0x80) {
            const char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) | (bytes[pos + 1] & 0x3F);
            if (c >= 0x0410 && c <= 0x044F) {
                out[size++] = static_cast<char>(0xC0 + (c - 0x0410));
                pos += 2;
                continue;
            }
        }
        const std::optional<char32_t> c = text::nextCodePoint(utf8, pos);
        const std::optional<unsigned char> byte = c ? report::windows1251Byte(*c) : std::nullopt;
        out[size++] = byte ? static_cast<char>(*byte) : '?';
    }
    return size;
}

}  // namespace

std::vector<std::string> CsvTable::takePieces(CsvEncoding encoding)
{
    std::vector<std::string> pieces = std::move(done_);
    pieces.push_back(std::move(utf8_));
    *this = {};
    if (encoding == CsvEncoding::Utf8) {
        pieces.insert(pieces.begin(), "\xEF\xBB\xBF");
        return pieces;
    }
    // In place, since a character never takes more bytes than in UTF-8; the rows joined whole
    // on threads of their own.
    std::vector<std::jthread> converters;
    for (std::string& piece : pieces) {
        const auto convert = [&piece] { piece.resize(appendWindows1251(piece, piece, 0)); };
        if (pieces.size() > 1 && piece.size() > (1U << 20))
            converters.emplace_back(convert);
        else
            convert();
    }
    return pieces;
}

std::string CsvTable::bytes(CsvEncoding encoding) const
{
    CsvTable copy = *this;
    std::string out;
    for (const std::string& piece : copy.takePieces(encoding))
        out += piece;
    return out;
}

void CsvTable::expectRows(std::size_t rows)
{
    if (rowsWritten_ > 0)
        utf8_.reserve(utf8_.size() + (utf8_.size() / rowsWritten_ + 1) * rows * 9 / 8);
}

}  // namespace studtest::results
