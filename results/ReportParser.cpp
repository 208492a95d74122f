#include "ReportParser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "Entry.h"
#include "content/QuestionBank.h"
#include "report/ReportIndex.h"
#include "report/Windows1251.h"
#include "text/Utf8.h"

namespace studtest::results {

namespace format = report::format;

namespace {

// The fixed texts of a record in the file's own bytes.
struct FixedTexts {
    std::string caption;  // the built-in test's
    std::string captionUtf8;
    std::string namePrefix;
    std::string groupPrefix;
    std::string heading;
    std::string countPrefix;
    std::array<std::string, 4> grades;  // for 2, 3, 4, 5
    // What a row holds before its answer: the question's number to the right, then the gap.
    std::array<std::string, format::answerCount + 1> rowHeads;  // [q] for question q
};

const FixedTexts& fixedTexts()
{
    static const FixedTexts texts = [] {
        const auto bytes = [](std::string_view utf8) { return report::toWindows1251(utf8).value(); };
        FixedTexts t;
        t.caption = bytes(content::QuestionBank::caption);
        t.captionUtf8 = std::string(content::QuestionBank::caption);
        t.namePrefix = bytes(format::namePrefix);
        t.groupPrefix = bytes(format::groupPrefix);
        t.heading = bytes(format::headingNumber) + bytes(format::headingAnswer);
        t.countPrefix = bytes(format::countPrefix);
        for (int grade = 2; grade <= 5; ++grade)
            t.grades[static_cast<std::size_t>(grade - 2)] = bytes(format::gradeText(grade));
        for (int q = 1; q <= format::answerCount; ++q) {
            const std::string number = std::to_string(q);
            t.rowHeads[static_cast<std::size_t>(q)] = std::string(format::numberWidth - number.size(), ' ') +
                                                      number + std::string(format::columnGap);
        }
        return t;
    }();
    return texts;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits without a leading zero, at most `most` of them.
std::optional<int> decimal(std::string_view digits, std::size_t most)
{
    if (digits.empty() || digits.size() > most || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The entry of a row for question q, or nothing when the row is not one the writer writes.
std::optional<std::string_view> rowEntry(int q, std::string_view row)
{
    // Of a known length, so that the comparison is a few loads and no call.
    constexpr std::size_t headSize = format::numberWidth + format::columnGap.size();
    const std::string& head = fixedTexts().rowHeads[static_cast<std::size_t>(q)];
    if (row.size() < headSize + format::answerWidth || std::memcmp(row.data(), head.data(), headSize) != 0)
        return std::nullopt;
    std::string_view entry = row.substr(headSize);
    if (entry.size() == format::answerWidth) {
        const std::size_t start = entry.find_first_not_of(' ');
        entry = start == std::string_view::npos ? std::string_view() : entry.substr(start);
    } else if (entry.front() == ' ') {
        return std::nullopt;
    }
    if (!wellFormedEntry(q, entry))
        return std::nullopt;
    return entry;
}

std::optional<int> countOf(std::string_view line)
{
    const std::string& prefix = fixedTexts().countPrefix;
    if (!line.starts_with(prefix))
        return std::nullopt;
    return decimal(line.substr(prefix.size()), 3);
}

int gradeOf(std::string_view line)
{
    const auto& grades = fixedTexts().grades;
    for (std::size_t i = 0; i < grades.size(); ++i)
        if (line == grades[i])
            return static_cast<int>(i) + 2;
    return 0;
}

std::string utf8(std::string_view windows1251)
{
    // Clean lines hold no 0x98, so the decoding cannot fail.
    return report::fromWindows1251(windows1251).value_or(std::string());
}

// What no field takes: a control character, or 0x98, which holds none.
const std::array<bool, 256>& notInText()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> bytes{};
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            const std::optional<char32_t> c = report::windows1251CodePoint(static_cast<unsigned char>(byte));
            bytes[byte] = !c || text::isControl(*c);
        }
        return bytes;
    }();
    return table;
}

// A high bit in each byte of `word` that is below 0x20, DEL or 0x98; exact as to whether
// there is one (a borrow only runs on from a byte that is found).
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t nonTextIn(std::uint64_t word)
{
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - ones * n) & ~x & highs; };
    return below(word, 0x20) | below(word ^ (ones * 0x7F), 1) | below(word ^ (ones * 0x98), 1);
}

// Whether a byte that no field takes is among the bytes: eight bytes at a time, since every
// line of every report passes here, as long as the bytes so found are those of the rule.
bool holdsNonText(std::string_view bytes)
{
    static const bool wordsFollowTheRule = [] {
        for (std::size_t byte = 0; byte < 256; ++byte)
            if ((nonTextIn(ones * 'A' ^ ('A' ^ byte)) != 0) != notInText()[byte])
                return false;
        return true;
    }();
    if (!wordsFollowTheRule) {
        bool found = false;
        for (const char c : bytes)
            found |= notInText()[static_cast<unsigned char>(c)];
        return found;
    }
    std::uint64_t found = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        found |= nonTextIn(word);
    }
    if (at < bytes.size()) {
        // Filled up with a letter; byte by byte, since a copy of a length not known here is a call.
        std::uint64_t word = ones * 'A';
        for (std::size_t k = 0; at + k < bytes.size(); ++k)
            word ^= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k]) ^ 'A') << (8 * k);
        found |= nonTextIn(word);
    }
    return found != 0;
}

// What a line at `place` of a record should have been, for the teacher.
std::string expected(int place)
{
    if (place == format::nameLine)
        return "строка «ФИО: …»";
    if (place == format::groupLine)
        return "строка «Группа: …»";
    if (place == format::headingLine)
        return "заголовок таблицы ответов";
    if (place >= format::firstRowLine && place < format::countLine)
        return "строка ответа на задание " + std::to_string(place - format::firstRowLine + 1);
    if (place == format::countLine)
        return "строка «Количество правильных ответов: …»";
    if (place == format::gradeLine)
        return "строка оценки";
    return "пустая строка";
}

}  // namespace

bool wellFormedEntry(int q, std::string_view entry)
{
    const entry::Question& question = entry::question(q);
    if (!question.exists)
        return false;
    if (!question.multiple)
        return entry.empty() || (entry.size() == 1 && entry::optionOf(entry[0]) >= 0);
    return entry::checkedStatements(question, entry).has_value();
}

ReportParser::ReportParser(std::size_t source, std::vector<Record>& records, std::vector<Problem>& problems,
                           FilePosition start)
    : source_(source), next_(start), recordNumber_(start.record), records_(records), problems_(problems)
{
    for (std::size_t k = 0; k < pending_.size(); ++k)
        pending_[k] = static_cast<LineNumber>(k + 2);
}

void ReportParser::checkRecords()
{
    if (uncheckedRecords_.empty())
        return;
    std::vector<std::string_view> texts;
    texts.reserve(uncheckedRecords_.size());
    std::size_t begin = 0;
    for (const auto& [record, end] : uncheckedRecords_) {
        texts.push_back(std::string_view(unchecked_).substr(begin, end - begin));
        begin = end;
    }
    std::vector<std::uint64_t> checks(texts.size());
    report::index::checksOf(texts.data(), texts.size(), checks.data());
    for (std::size_t k = 0; k < checks.size(); ++k)
        records_[uncheckedRecords_[k].first].check = checks[k];
    unchecked_.clear();
    uncheckedRecords_.clear();
}

void ReportParser::feed(std::string_view bytes)
{
    feedLines(bytes);
    // A record leaves the parser checked.
    checkRecords();
}

void ReportParser::feedLines(std::string_view bytes)
{
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t length =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        const std::string_view piece = bytes.substr(0, length);
        if (found && partialLength_ == 0) {
            takeLine(piece, length, LineFeed::Ended);
        } else {
            // A line that goes on past this piece is kept, up to the longest a record holds.
            const std::size_t room = maxLineBytes + 1 - std::min(partial_.size(), maxLineBytes + 1);
            partial_.append(piece.substr(0, room));
            partialLength_ += length;
            if (!found)
                return;
            takeLine(partial_, partialLength_, LineFeed::Ended);
            partial_.clear();
            partialLength_ = 0;
        }
        bytes.remove_prefix(length + 1);
    }
}

// `bytes` is the line without its LF, `length` its length in the file (`bytes` may be cut).
void ReportParser::takeLine(std::string_view bytes, std::uint64_t length, LineFeed feed)
{
    const bool ended = feed == LineFeed::Ended;
    Line& line = this->line(current_);
    line.number = next_.line;
    line.offset = next_.offset;
    next_.offset += length + (ended ? 1 : 0);
    next_.line += 1;

    line.ended = ended && !bytes.empty() && bytes.back() == '\r';
    if (line.ended)
        bytes.remove_suffix(1);
    // A CR may follow the longest line a record holds.
    line.clean = line.ended && length <= maxLineBytes + 1 && !holdsNonText(bytes);
    line.bytes.assign(bytes.substr(0, std::min(bytes.size(), maxLineBytes)));
    onLine();
}

bool ReportParser::fits(int place, Line& line) const
{
    if (!line.clean)
        return false;
    const std::string_view bytes = line.bytes;
    const FixedTexts& texts = fixedTexts();
    if (place == format::captionLine)
        return !bytes.empty();
    if (place == format::nameLine)
        return bytes.starts_with(texts.namePrefix);
    if (place == format::groupLine)
        return bytes.starts_with(texts.groupPrefix);
    if (place == format::headingLine)
        return bytes == texts.heading;
    if (place >= format::firstRowLine && place < format::countLine) {
        const std::optional<std::string_view> entry = rowEntry(place - format::firstRowLine + 1, bytes);
        if (!entry)
            return false;
        line.entryStart = entry->empty() ? 0 : static_cast<std::uint32_t>(entry->data() - bytes.data());
        line.entryLength = static_cast<std::uint32_t>(entry->size());
        return true;
    }
    if (place == format::countLine)
        return countOf(bytes).has_value();
    if (place == format::gradeLine)
        return gradeOf(bytes) != 0;
    return bytes.empty();
}

void ReportParser::onLine()
{
    Line& line = this->line(current_);
    // A line torn by a crash, with the next record's caption written on behind it.
    const std::string& known = fixedTexts().caption;
    if (line.ended && line.bytes.size() > known.size() && line.bytes.ends_with(known)) {
        abandon(line);
        addStray(line);
        line.offset += line.bytes.size() - known.size();
        line.bytes = known;
        line.clean = true;
        std::swap(candidate_, current_);
        state_ = State::Candidate;
        return;
    }
    switch (state_) {
    case State::InRecord: {
        if (fits(recordLines_, line)) {
            std::swap(pending_[static_cast<std::size_t>(recordLines_++)], current_);
            if (recordLines_ == format::lineCount)
                completeRecord();
            return;
        }
        breakRecord(line, "ожидалась " + expected(recordLines_));
        LineNumber& last = pending_[static_cast<std::size_t>(recordLines_ - 1)];
        state_ = State::Between;
        if (fits(format::nameLine, line) && fits(format::captionLine, this->line(last))) {
            startRecord(last, current_);
            return;
        }
        break;
    }
    case State::Candidate:
        if (fits(format::nameLine, line)) {
            startRecord(candidate_, current_);
            return;
        }
        addStray(this->line(candidate_));
        state_ = State::Between;
        break;
    case State::Between:
        break;
    }
    if (fits(format::captionLine, line)) {
        std::swap(candidate_, current_);
        state_ = State::Candidate;
    } else {
        addStray(line);
    }
}

// What is open ends at the line `at`, which will not continue it.
void ReportParser::abandon(const Line& at)
{
    switch (state_) {
    case State::InRecord:
        breakRecord(at, "за оборванной строкой начинается следующая запись");
        break;
    case State::Candidate:
        addStray(line(candidate_));
        break;
    case State::Between:
        break;
    }
    state_ = State::Between;
}

void ReportParser::startRecord(LineNumber& caption, LineNumber& name)
{
    flushStrays();
    std::swap(pending_[0], caption);
    std::swap(pending_[1], name);
    recordLines_ = 2;
    state_ = State::InRecord;
}

void ReportParser::completeRecord()
{
    const FixedTexts& texts = fixedTexts();
    Record record;
    record.source = source_;
    record.number = recordNumber_++;
    record.line = line(pending_[0]).number;
    record.offset = line(pending_[0]).offset;
    record.length = next_.offset - record.offset;
    for (LineNumber n : pending_) {
        unchecked_ += line(n).bytes;
        unchecked_ += "\r\n";
    }
    uncheckedRecords_.emplace_back(records_.size(), unchecked_.size());
    const std::string& caption = line(pending_[format::captionLine]).bytes;
    record.caption = caption == texts.caption ? texts.captionUtf8 : utf8(caption);
    record.name =
        utf8(std::string_view(line(pending_[format::nameLine]).bytes).substr(texts.namePrefix.size()));
    record.group =
        utf8(std::string_view(line(pending_[format::groupLine]).bytes).substr(texts.groupPrefix.size()));
    std::array<std::string_view, Answers::count> entries;
    for (std::size_t q = 0; q < Answers::count; ++q) {
        const Line& row = line(pending_[format::firstRowLine + q]);
        entries[q] = std::string_view(row.bytes).substr(row.entryStart, row.entryLength);
    }
    record.answers.assign(entries);
    record.count = *countOf(line(pending_[format::countLine]).bytes);
    record.grade = gradeOf(line(pending_[format::gradeLine]).bytes);
    records_.push_back(std::move(record));
    state_ = State::Between;
}

void ReportParser::breakRecord(const Line& at, std::string_view why)
{
    Problem problem;
    problem.kind = ProblemKind::Damaged;
    problem.source = source_;
    problem.line = line(pending_[0]).number;
    problem.breaksAt = at.number;
    problem.detail = "запись со строки " + std::to_string(line(pending_[0]).number) +
                     " обрывается на строке " + std::to_string(at.number) + ": " + std::string(why);
    nameProblem(problem);
    problems_.push_back(std::move(problem));
}

void ReportParser::incomplete(const Line& first)
{
    flushStrays();
    Problem problem;
    problem.kind = ProblemKind::Incomplete;
    problem.source = source_;
    problem.line = first.number;
    problem.detail = "файл кончается посреди записи, начатой на строке " + std::to_string(first.number) +
                     " (её ещё пишут, или запись оборвалась)";
    nameProblem(problem);
    problems_.push_back(std::move(problem));
}

void ReportParser::nameProblem(Problem& problem) const
{
    if (state_ != State::InRecord)
        return;
    const FixedTexts& texts = fixedTexts();
    problem.name =
        utf8(std::string_view(line(pending_[format::nameLine]).bytes).substr(texts.namePrefix.size()));
    if (recordLines_ > format::groupLine)
        problem.group =
            utf8(std::string_view(line(pending_[format::groupLine]).bytes).substr(texts.groupPrefix.size()));
}

void ReportParser::addStray(const Line& line)
{
    if (!strays_)
        strays_ = Strays{line.number, line.number, line.offset};
    strays_->last = line.number;
}

void ReportParser::flushStrays()
{
    if (!strays_)
        return;
    Problem problem;
    problem.kind = ProblemKind::Garbage;
    problem.source = source_;
    problem.line = strays_->first;
    problem.detail = strays_->first == strays_->last
                         ? "строка " + std::to_string(strays_->first) + " не относится ни к одной записи"
                         : "строки " + std::to_string(strays_->first) + "–" + std::to_string(strays_->last) +
                               " не относятся ни к одной записи";
    problems_.push_back(std::move(problem));
    strays_.reset();
}

void ReportParser::finish()
{
    if (partialLength_ > 0) {
        if (state_ == State::InRecord) {
            // The writer is still at this line, or stopped in it.
            next_.offset += partialLength_;
            next_.line += 1;
        } else {
            const std::string bytes = std::move(partial_);
            takeLine(bytes, partialLength_, LineFeed::Missing);
        }
        partial_.clear();
        partialLength_ = 0;
    }
    switch (state_) {
    case State::InRecord:
        incomplete(line(pending_[0]));
        break;
    case State::Candidate:
        // A caption torn off behind a line is the start of a record cut short.
        if (line(candidate_).bytes == fixedTexts().caption)
            incomplete(line(candidate_));
        else
            addStray(line(candidate_));
        break;
    case State::Between:
        break;
    }
    state_ = State::Between;
    flushStrays();
    checkRecords();
}

FilePosition ReportParser::settled() const
{
    FilePosition position = next_;
    if (strays_) {
        position = {strays_->offset, strays_->first, recordNumber_};
    } else {
        switch (state_) {
        case State::InRecord:
            position = {line(pending_[0]).offset, line(pending_[0]).number, recordNumber_};
            break;
        case State::Candidate:
            position = {line(candidate_).offset, line(candidate_).number, recordNumber_};
            break;
        case State::Between:
            break;
        }
    }
    position.record = recordNumber_;
    return position;
}

}  // namespace studtest::results
