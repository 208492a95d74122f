#include "Csv.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "Shown.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace studtest::results {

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
    const std::string shown = shownText(utf8);
    std::string value;
    // Students type their names: nothing they type may run as a formula.
    if (!shown.empty() && std::string_view("=+-@\t\r").find(shown.front()) != std::string_view::npos)
        value = "'";
    value += shown;
    if (value.find_first_of(";\"\r\n") == std::string::npos) {
        cell(value);
        return;
    }
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    cell(quoted + '"');
}

void CsvTable::number(long long value)
{
    cell(std::to_string(value));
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
}

std::string CsvTable::bytes(CsvEncoding encoding) const
{
    if (encoding == CsvEncoding::Utf8)
        return "\xEF\xBB\xBF" + utf8_;
    std::string out;
    out.reserve(utf8_.size());
    for (std::size_t pos = 0; pos < utf8_.size();) {
        const std::optional<char32_t> c = text::nextCodePoint(utf8_, pos);
        const std::optional<unsigned char> byte = c ? report::windows1251Byte(*c) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

}  // namespace studtest::results
