#include "Workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "Shown.h"
#include "SystemText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace studtest::results {

namespace fs = std::filesystem;

namespace {

// Columns no wider than this many characters; a longer text wraps in its cell, up to a
// length a page can show (what is longer shows whole in the cell's edit line).
constexpr double widestColumn = 60;
constexpr std::size_t longestWrapped = 1000;
// How many characters of the default font a row of A4 holds upright; a wider sheet is
// printed across the page.
constexpr double uprightRoom = 95;

// A text as the file may hold it: controls and what is no UTF-8 written out by their codes
// (XML refuses most controls), cut to what a cell holds. Gives its width in characters beside.
std::pair<std::string, std::size_t> cellText(std::string_view utf8)
{
    std::string out = cutToCell(shownText(utf8));
    const std::size_t characters = characterCount(out);
    return {std::move(out), characters};
}

// The formats a workbook's sheets share.
class Formats {
public:
    explicit Formats(lxw_workbook* book) : book_(book)
    {
        header_ = workbook_add_format(book);
        format_set_bold(header_);
        format_set_bg_color(header_, 0xE7E6E6);
        format_set_bottom(header_, LXW_BORDER_THIN);
        noted_ = workbook_add_format(book);
        format_set_bg_color(noted_, 0xFFC7CE);
        format_set_font_color(noted_, 0x9C0006);
        wrapped_ = workbook_add_format(book);
        format_set_text_wrap(wrapped_);
        format_set_align(wrapped_, LXW_ALIGN_VERTICAL_TOP);
        // A whole number in the middle of its cell, so that it never runs into the text of
        // the next ("1один ответ").
        whole_ = workbook_add_format(book);
        format_set_align(whole_, LXW_ALIGN_CENTER);
    }
    lxw_format* header() const { return header_; }
    lxw_format* wrapped() const { return wrapped_; }
    lxw_format* whole() const { return whole_; }
    // For a conditional format: a fill and a font, nothing else.
    lxw_format* noted() const { return noted_; }
    // "0", "0.0", "0.00" ...
    lxw_format* decimals(int digits)
    {
        lxw_format*& format = decimals_[digits];
        if (!format) {
            format = workbook_add_format(book_);
            format_set_num_format(
                format,
                (digits > 0 ? "0." + std::string(static_cast<std::size_t>(digits), '0') : std::string("0"))
                    .c_str());
        }
        return format;
    }

private:
    lxw_workbook* book_;
    lxw_format* header_ = nullptr;
    lxw_format* noted_ = nullptr;
    lxw_format* wrapped_ = nullptr;
    lxw_format* whole_ = nullptr;
    std::map<int, lxw_format*> decimals_;
};

// One sheet, written row by row as the table comes (the workbook keeps one row in memory).
// The first table of the sheet is the one frozen and filtered; its name column stays in view.
class SheetWriter final : public TableWriter {
public:
    SheetWriter(lxw_worksheet* sheet, Formats& formats) : sheet_(sheet), formats_(formats) {}

    void header(std::string_view text, ColumnRole role) override
    {
        if (column_ == 0)
            ++tables_;
        if (tables_ == 1) {
            if (role == ColumnRole::Name && !nameColumn_)
                nameColumn_ = column_;
            if (role == ColumnRole::Notes)
                notesColumn_ = column_;
            firstColumns_ = column_ + 1;
        }
        const auto [value, width] = cellText(text);
        // Room for the filter's button beside the header's text.
        put(worksheet_write_string(sheet_, row_, column_, value.c_str(), formats_.header()),
            static_cast<double>(width) + 3);
    }
    void text(std::string_view utf8) override
    {
        if (utf8.empty()) {
            empty();
            return;
        }
        const auto [value, width] = cellText(utf8);
        // The notes, and a text wider than a column may be, wrap in their cell: on paper
        // they would run on over the next column, or the next page.
        const bool wrap = (tables_ == 1 && notesColumn_ == column_) ||
                          (width > widestColumn && width <= longestWrapped);
        put(worksheet_write_string(sheet_, row_, column_, value.c_str(), wrap ? formats_.wrapped() : nullptr),
            static_cast<double>(width));
    }
    void number(long long value) override
    {
        put(worksheet_write_number(sheet_, row_, column_, static_cast<double>(value), formats_.whole()),
            static_cast<double>(std::to_string(value).size()));
    }
    void number(double value, int decimals) override
    {
        if (std::isnan(value)) {
            empty();
            return;
        }
        char shown[64];
        const int width = std::snprintf(shown, sizeof shown, "%.*f", decimals, value);
        put(worksheet_write_number(sheet_, row_, column_, value, formats_.decimals(decimals)), width);
    }
    void empty() override { put(LXW_NO_ERROR, 0); }
    void endRow() override
    {
        if (tables_ == 1 && column_ > 0)
            lastRow_ = row_;
        if (tables_ == 1 && column_ == 0)
            endFirstTable();  // an empty row ends it
        ++row_;
        column_ = 0;
    }

    // Widths, the frozen header and name, the page; the first error met in the sheet, or none.
    lxw_error finish()
    {
        if (tables_ == 1)
            endFirstTable();
        double sheetWidth = 0;
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            const double width = std::min(widths_[c] + 1, widestColumn);
            sheetWidth += width;
            keep(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr));
        }
        worksheet_freeze_panes(sheet_, 1, static_cast<lxw_col_t>(nameColumn_ ? *nameColumn_ + 1 : 0));
        // Printed on A4, every column on one page's width (slices of columns beside each
        // other's rows are no table to read), across the page where the sheet is wide, and
        // each page with the header and the name, as the screen keeps them.
        if (sheetWidth > uprightRoom)
            worksheet_set_landscape(sheet_);
        worksheet_set_paper(sheet_, 9);
        worksheet_fit_to_pages(sheet_, 1, 0);
        keep(worksheet_repeat_rows(sheet_, 0, 0));
        if (nameColumn_)
            keep(worksheet_repeat_columns(sheet_, 0, static_cast<lxw_col_t>(*nameColumn_)));
        return error_;
    }

private:
    // The filter and the notes' highlight over the first table, set while its last row is the
    // one the workbook still holds: an earlier one is written out already.
    void endFirstTable()
    {
        tables_ = 2;
        if (firstColumns_ == 0)
            return;
        const auto lastColumn = static_cast<lxw_col_t>(firstColumns_ - 1);
        keep(worksheet_autofilter(sheet_, 0, 0, lastRow_, lastColumn));
        if (!notesColumn_ || lastRow_ == 0)
            return;
        // Any row whose notes are not empty; $Q2 follows the row.
        char column[16];
        lxw_col_to_name(column, static_cast<lxw_col_t>(*notesColumn_), LXW_TRUE);
        std::string formula = "=LEN(" + std::string(column) + "2)>0";
        lxw_conditional_format rule{};
        rule.type = LXW_CONDITIONAL_TYPE_FORMULA;
        rule.value_string = formula.data();
        rule.format = formats_.noted();
        keep(worksheet_conditional_format_range(sheet_, 1, 0, lastRow_, lastColumn, &rule));
    }
    void put(lxw_error error, double width)
    {
        keep(error);
        if (widths_.size() <= column_)
            widths_.resize(column_ + 1, 0);
        widths_[column_] = std::max(widths_[column_], width);
        ++column_;
    }
    void keep(lxw_error error)
    {
        if (error_ == LXW_NO_ERROR)
            error_ = error;
    }

    lxw_worksheet* sheet_;
    Formats& formats_;
    lxw_row_t row_ = 0;
    std::size_t column_ = 0;
    int tables_ = 0;
    lxw_row_t lastRow_ = 0;  // of the first table
    std::size_t firstColumns_ = 0;
    std::optional<std::size_t> nameColumn_, notesColumn_;
    std::vector<double> widths_;
    lxw_error error_ = LXW_NO_ERROR;
};

// Why libxlsxwriter failed, in the teacher's words.
std::string reasonOf(lxw_error error, int systemError)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return reasonText(systemError);
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "не хватило памяти";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return "текст ячейки длиннее 32 767 знаков";
    default:
        return "ошибка библиотеки xlsxwriter " + std::to_string(static_cast<int>(error));
    }
}

// The name the library opens the file by. Built with mingw, it opens it with fopen, which
// reads a name in the ANSI code page: the path there, or where that cannot hold it (a name
// in Greek on a Russian Windows), its short form, which is ASCII where the disk keeps one.
std::optional<std::string> nameForLibrary(const fs::path& file)
{
#ifdef _WIN32
    const auto inAnsi = [](const std::wstring& wide) -> std::optional<std::string> {
        BOOL lossy = FALSE;
        const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                             nullptr, &lossy);
        if (size <= 0 || lossy)
            return std::nullopt;
        std::string ansi(static_cast<std::size_t>(size - 1), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), size, nullptr, nullptr);
        return ansi;
    };
    if (auto ansi = inAnsi(file.wstring()))
        return ansi;
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(file.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    if (length == 0 || length >= shortName.size())
        return std::nullopt;
    shortName.resize(length);
    return inAnsi(shortName);
#else
    return file.string();
#endif
}

}  // namespace

std::optional<std::string> writeWorkbook(const ClassResults& results, const fs::path& path)
{
    fs::path name(".");
    name += path.filename();
    name += ".tmp";
    const fs::path temporary = path.parent_path() / name;
    const auto failed = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return path.string() + ": книгу не записать: " + why;
    };
    // Made here first, so that a folder that is not there or not writable is told in the
    // teacher's words, and not by the library on standard error.
    if (!std::ofstream(temporary, std::ios::binary | std::ios::trunc))
        return failed(reasonText(errno));
    // A row in memory at a time, however large the class.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const std::optional<std::string> libraryName = nameForLibrary(temporary);
    if (!libraryName)
        return failed("в пути есть знаки, которых нет в кодовой странице Windows");
    lxw_workbook* book = workbook_new_opt(libraryName->c_str(), &options);
    if (!book)
        return failed(reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED, 0));
    Formats formats(book);
    lxw_error error = LXW_NO_ERROR;
    for (const Table table : allTables) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, std::string(tableTitle(table)).c_str());
        if (!sheet) {
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        SheetWriter writer(sheet, formats);
        writeTable(results, table, writer);
        if ((error = writer.finish()) != LXW_NO_ERROR)
            break;
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);  // frees the workbook, written or not
    const int systemError = errno;
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        return failed(reasonOf(error, systemError));
    std::error_code renamed;
    fs::rename(temporary, path, renamed);
    if (renamed)
        return failed(reasonText(renamed));
    return std::nullopt;
}

}  // namespace studtest::results
