/*
 * Turns the bytes of a class list into students, or into one message telling what is wrong.
 * readClassList looks at the file before reading it, then hands the bytes to parseClassList, which
 * settles the encoding and the separator, lets rowsOf split the text, and checks the rows in
 * order. The first fault found ends the parse, so a caller gets a whole list or a message, not a
 * part of one. The line numbers in the messages come from rowsOf. classListTemplate goes the other
 * way and writes the header that the parser skips.
 */
#include "ClassList.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "Shown.h"
#include "SystemText.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace studtest::results {

namespace {

// A list far larger than any school's is no list.
constexpr std::uintmax_t mostListBytes = 16 << 20;

// Depends on nextCodePoint moving pos past what it has read; an empty text passes.
bool isUtf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();)
        if (!text::nextCodePoint(bytes, pos))
            return false;
    return true;
}

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The rows of a CSV text: RFC 4180 quotes, any line end, `separator` between cells.
std::vector<std::pair<std::size_t, std::vector<std::string>>> rowsOf(std::string_view text, char separator)
{
    std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
    std::vector<std::string> row;
    std::string cell;
    // any tells whether the row holds a quote or a character other than blanks and separators. A
    // row such as ;;;; leaves it false and is dropped, while a row with one quoted empty cell is
    // kept.
    bool quoted = false, any = false;
    std::size_t line = 1, rowLine = 1;
    const auto endCell = [&] {
        row.push_back(trimmed(cell));
        cell.clear();
    };
    // The line count must be raised before this runs, since the next row takes its starting line
    // from it; a row with a line break inside quotes is still reported by the line it began on.
    const auto endRow = [&] {
        endCell();
        if (any)
            rows.emplace_back(rowLine, std::move(row));
        row.clear();
        any = false;
        rowLine = line;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                cell += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == separator) {
            endCell();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++line;
            endRow();
        } else {
            cell += c;
            any = any || (c != ' ' && c != '\t');
        }
    }
    // Closes a last row that has no line end; after a final line end the row is empty and is
    // dropped.
    endRow();
    return rows;
}

std::string lowered(std::string_view text)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = text::nextCodePoint(text, pos).value_or(U'?');
        if (c >= 'A' && c <= 'Z')
            c += 0x20;
        else if (c >= 0x0410 && c <= 0x042F)
            c += 0x20;
        text::appendCodePoint(out, c);
    }
    return out;
}

}  // namespace

std::string ListedStudent::fullName() const
{
    std::string name = surname + " " + firstName;
    if (!patronymic.empty())
        name += " " + patronymic;
    return name;
}

bool isFolderLogin(std::string_view login)
{
    if (login.empty() || login == "." || login == ".." || login.front() == '-' ||
        login.find_first_of("/\\") != std::string_view::npos)
        return false;
    return !needsEscaping(login);
}

std::variant<ClassList, std::string> parseClassList(std::string_view bytes)
{
    std::string text;
    // Left in place, the mark would become part of the first cell and a header would not be
    // recognised.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // UTF-8 is tried first because Windows-1251 gives a meaning to nearly any byte, so the other
    // order would take a UTF-8 list for garbled Windows-1251 text.
    if (isUtf8(bytes))
        text = bytes;
    else if (auto converted = report::fromWindows1251(bytes))
        text = std::move(*converted);
    else
        return std::string("это не текст в UTF-8 или Windows-1251");
    // The separator a spreadsheet chose: ";" in a Russian locale, "," elsewhere.
    const std::string_view first = std::string_view(text).substr(0, text.find_first_of("\r\n"));
    const char separator =
        first.find(';') != std::string_view::npos || first.find(',') == std::string_view::npos ? ';' : ',';
    ClassList list;
    std::set<std::string> logins;
    bool firstRow = true;
    for (auto& [line, cells] : rowsOf(text, separator)) {
        const auto at = [&](std::size_t i) { return i < cells.size() ? cells[i] : std::string(); };
        // exchange clears the flag on the first row whether it is a header or not, so a later row
        // whose login is "login" is read as a student.
        if (std::exchange(firstRow, false) && (lowered(at(0)) == "логин" || lowered(at(0)) == "login"))
            continue;
        const std::string where = "строка " + std::to_string(line) + ": ";
        ListedStudent student{at(0), at(1), at(2), at(3), at(4), line};
        if (!isFolderLogin(student.login))
            return where + "логин «" + shownText(student.login) +
                   "» не годится в имя папки (пустой, с «/», «\\», управляющим знаком или «-» в начале)";
        if (student.surname.empty() || student.firstName.empty())
            return where + "нет фамилии или имени";
        for (const std::string* field :
             {&student.surname, &student.firstName, &student.patronymic, &student.group})
            if (needsEscaping(*field))
                return where + "управляющий знак в «" + shownText(*field) + "»";
        // Logins are compared byte for byte: Petrov and petrov are two students.
        if (!logins.insert(student.login).second)
            return where + "логин «" + student.login + "» уже есть в списке";
        list.students.push_back(std::move(student));
    }
    if (list.students.empty())
        return std::string("в списке нет ни одного ученика");
    return list;
}

std::variant<ClassList, std::string> readClassList(const std::filesystem::path& file)
{
    const auto failed = [&](const std::string& why) {
        return file.string() + ": список класса не прочесть: " + why;
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error)
        return failed(reasonText(error));
    if (!std::filesystem::is_regular_file(status))
        return failed("это не обычный файл");
    if (std::filesystem::file_size(file, error) > mostListBytes)
        return failed("файл больше 16 МБ");
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return failed(reasonText(errno));
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return failed(reasonText(errno));
    auto parsed = parseClassList(bytes);
    if (auto* why = std::get_if<std::string>(&parsed))
        return failed(*why);
    std::get<ClassList>(parsed).file = file.string();
    return parsed;
}

std::string classListTemplate(CsvEncoding encoding)
{
    CsvTable table;
    std::string_view header = classListHeader;
    for (std::size_t pos = 0; pos <= header.size();) {
        // At the last name find gives npos, which min turns into the header's length; pos then
        // passes the length and the loop ends.
        const std::size_t end = std::min(header.find(';', pos), header.size());
        table.header(header.substr(pos, end - pos), ColumnRole::Plain);
        pos = end + 1;
    }
    table.endRow();
    return table.bytes(encoding);
}

}  // namespace studtest::results
