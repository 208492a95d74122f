#include "Rollback.h"

#include <algorithm>
#include <charconv>

#include "ReportFormat.h"

namespace studtest::report::rollback {

namespace {

constexpr std::string_view namePrefix = ".Report.rtf.";
constexpr std::string_view nameSuffix = ".rollback";

constexpr std::string_view opening = "studtest rollback to ";
constexpr std::string_view byWriter = " bytes by ";
constexpr std::string_view beforeOpening = ", after ";
constexpr std::string_view checkOpening = ", check ";
constexpr std::size_t lengthDigits = 20;  // every std::uint64_t
constexpr std::size_t writerDigits = 10;  // every std::uint32_t
constexpr std::size_t checkDigits = 8;
constexpr std::size_t writerAt = opening.size() + lengthDigits + byWriter.size();
constexpr std::size_t beforeAt = writerAt + writerDigits + beforeOpening.size();
constexpr std::size_t checkedPart = beforeAt + checkDigits + checkOpening.size();
static_assert(checkedPart + checkDigits + 1 == noteSize);

constexpr std::string_view originOpening = "origin process ";
constexpr std::string_view bootOpening = ", boot ";
constexpr std::string_view hostOpening = ", host ";
constexpr std::size_t hostMost = 64;
constexpr std::size_t bootMost = 36;

bool hostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool bootCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
}

template <typename Allowed> std::string kept(std::string_view text, std::size_t most, Allowed allowed)
{
    std::string out;
    for (char c : text.substr(0, most))
        out += allowed(c) ? c : '_';
    return out;
}

template <typename Allowed> bool only(std::string_view text, std::size_t most, Allowed allowed)
{
    if (text.size() > most)
        return false;
    for (char c : text)
        if (!allowed(c))
            return false;
    return true;
}

// FNV-1a: enough to tell a whole note from a torn or zero-filled one.
std::uint32_t check(std::string_view bytes)
{
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string hex(std::uint32_t value)
{
    std::string digits(checkDigits, '0');
    for (std::size_t i = checkDigits; i-- > 0; value >>= 4)
        digits[i] = "0123456789abcdef"[value & 0xF];
    return digits;
}

std::string padded(std::uint64_t value, std::size_t width)
{
    const std::string digits = std::to_string(value);
    return std::string(width - digits.size(), '0') + digits;
}

template <typename Number> std::optional<Number> number(std::string_view digits, int base = 10)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::uint32_t checkOfBytesBefore(std::string_view bytes)
{
    return check(bytes);
}

std::string noteName(std::uint32_t writer)
{
    return std::string(namePrefix) + std::to_string(writer) + std::string(nameSuffix);
}

std::string note(const Note& note)
{
    std::string text(opening);
    text += padded(note.length, lengthDigits);
    text += byWriter;
    text += padded(note.writer, writerDigits);
    text += beforeOpening;
    text += hex(note.before);
    text += checkOpening;
    text += hex(check(text));
    text += '\n';
    // The origin goes first: a note torn anywhere then lacks its last line, and reads as none.
    if (note.origin) {
        std::string line(originOpening);
        line += padded(note.origin->process, writerDigits);
        line += bootOpening;
        line += kept(note.origin->boot, bootMost, [](char c) { return c == '_' || bootCharacter(c); });
        line += hostOpening;
        line += kept(note.origin->host, hostMost, hostCharacter);
        line += checkOpening;
        line += hex(check(line));
        line += '\n';
        text.insert(0, line);
    }
    return text;
}

namespace {

std::optional<Origin> parseOrigin(std::string_view line)
{
    // "origin process P, boot B, host H, check C\n"
    if (!line.starts_with(originOpening) || line.size() < checkOpening.size() + checkDigits + 1 ||
        line.back() != '\n')
        return std::nullopt;
    const std::string_view checked = line.substr(0, line.size() - checkDigits - 1);
    if (!checked.ends_with(checkOpening) || line.substr(checked.size(), checkDigits) != hex(check(checked)))
        return std::nullopt;
    std::string_view rest = checked.substr(originOpening.size(), checked.size() - originOpening.size() -
                                                                     checkOpening.size());
    const auto process = number<std::uint32_t>(rest.substr(0, writerDigits));
    rest.remove_prefix(std::min(rest.size(), writerDigits));
    if (!process || !rest.starts_with(bootOpening))
        return std::nullopt;
    rest.remove_prefix(bootOpening.size());
    const std::size_t hostAt = rest.find(hostOpening);
    if (hostAt == std::string_view::npos)
        return std::nullopt;
    const std::string_view boot = rest.substr(0, hostAt);
    const std::string_view host = rest.substr(hostAt + hostOpening.size());
    if (!only(boot, bootMost, [](char c) { return c == '_' || bootCharacter(c); }) || !only(host, hostMost, hostCharacter))
        return std::nullopt;
    return Origin{std::string(host), std::string(boot), *process};
}

}  // namespace

std::optional<Note> parseNote(std::string_view bytes)
{
    std::optional<Origin> origin;
    if (bytes.size() > noteSize) {
        origin = parseOrigin(bytes.substr(0, bytes.size() - noteSize));
        if (!origin)
            return std::nullopt;
        bytes = bytes.substr(bytes.size() - noteSize);
    }
    if (bytes.size() != noteSize || !bytes.starts_with(opening) || bytes.back() != '\n')
        return std::nullopt;
    const std::string_view checked = bytes.substr(0, checkedPart);
    if (checked.substr(opening.size() + lengthDigits, byWriter.size()) != byWriter ||
        checked.substr(writerAt + writerDigits, beforeOpening.size()) != beforeOpening ||
        checked.substr(beforeAt + checkDigits) != checkOpening ||
        bytes.substr(checkedPart, checkDigits) != hex(check(checked)))
        return std::nullopt;
    const auto length = number<std::uint64_t>(bytes.substr(opening.size(), lengthDigits));
    const auto writer = number<std::uint32_t>(bytes.substr(writerAt, writerDigits));
    const auto before = number<std::uint32_t>(bytes.substr(beforeAt, checkDigits), 16);
    if (!length || !writer || !before)
        return std::nullopt;
    return Note{*length, *writer, *before, std::move(origin)};
}

bool onlyPartOfARecord(std::uint64_t lineEndsBehind, bool lineStart)
{
    return lineEndsBehind < static_cast<std::uint64_t>(format::lineCount) + (lineStart ? 1 : 0);
}

std::uint64_t lineEndsWorthCounting()
{
    return static_cast<std::uint64_t>(format::lineCount) + 1;
}

bool needsLineStart(std::uint64_t size, std::string_view tail)
{
    return size > 0 && !(size >= 2 && tail == "\r\n");
}

}  // namespace studtest::report::rollback
