#include "Rollback.h"

#include <array>
#include <charconv>

namespace studtest::report::rollback {

namespace {

constexpr std::string_view opening = "studtest rollback to ";
constexpr std::string_view middle = " bytes, check ";
constexpr std::size_t lengthDigits = 20;  // every std::uint64_t
constexpr std::size_t checkDigits = 8;
constexpr std::size_t checkedPart = opening.size() + lengthDigits + middle.size();
static_assert(checkedPart + checkDigits + 1 == noteSize);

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

}  // namespace

std::string note(std::uint64_t length)
{
    std::string digits = std::to_string(length);
    std::string text(opening);
    text.append(lengthDigits - digits.size(), '0');
    text += digits;
    text += middle;
    text += hex(check(text));
    text += '\n';
    return text;
}

std::optional<std::uint64_t> parseNote(std::string_view bytes)
{
    if (bytes.size() != noteSize || !bytes.starts_with(opening) || bytes.back() != '\n')
        return std::nullopt;
    const std::string_view checked = bytes.substr(0, checkedPart);
    if (checked.substr(opening.size() + lengthDigits) != middle ||
        bytes.substr(checkedPart, checkDigits) != hex(check(checked)))
        return std::nullopt;
    const std::string_view digits = bytes.substr(opening.size(), lengthDigits);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return length;
}

std::optional<std::uint64_t> cutBackLength(std::uint64_t size, std::optional<std::uint64_t> noted)
{
    if (noted && *noted < size)
        return noted;
    return std::nullopt;
}

bool needsLineStart(std::uint64_t size, std::string_view tail)
{
    return size > 0 && !(size >= 2 && tail == "\r\n");
}

}  // namespace studtest::report::rollback
