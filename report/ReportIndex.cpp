#include "ReportIndex.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace studtest::report::index {

namespace {

constexpr std::string_view opening = "studtest-index 1";

template <typename Number> std::optional<Number> number(std::string_view digits, int base = 10)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The text of `key=` up to the next space (the last field, `computer`, to the end).
std::optional<std::string_view> field(std::string_view& rest, std::string_view key, bool last = false)
{
    if (!rest.starts_with(' ') || rest.substr(1, key.size()) != key || rest.substr(1 + key.size(), 1) != "=")
        return std::nullopt;
    rest.remove_prefix(key.size() + 2);
    const std::size_t end = last ? rest.size() : rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return value;
}

}  // namespace

void Check::add(std::string_view bytes)
{
    for (char c : bytes) {
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 1099511628211ull;
    }
}

std::uint64_t checkOf(std::string_view bytes)
{
    Check check;
    check.add(bytes);
    return check.value();
}

void checksOf(const std::string_view* texts, std::size_t count, std::uint64_t* checks)
{
    constexpr std::uint64_t prime = 1099511628211ull;
    constexpr std::size_t side = 4;
    std::size_t k = 0;
    // Each byte waits for the multiplication before it: the bytes of a few texts taken in
    // turns keep the multiplier busy meanwhile.
    for (; k + side <= count; k += side) {
        std::uint64_t h[side];
        const unsigned char* bytes[side];
        std::size_t common = texts[k].size();
        for (std::size_t j = 0; j < side; ++j) {
            h[j] = Check().value();
            bytes[j] = reinterpret_cast<const unsigned char*>(texts[k + j].data());
            common = std::min(common, texts[k + j].size());
        }
        for (std::size_t i = 0; i < common; ++i)
            for (std::size_t j = 0; j < side; ++j)
                h[j] = (h[j] ^ bytes[j][i]) * prime;
        for (std::size_t j = 0; j < side; ++j) {
            Check rest;
            rest.resume(h[j]);
            rest.add(texts[k + j].substr(common));
            checks[k + j] = rest.value();
        }
    }
    for (; k < count; ++k)
        checks[k] = checkOf(texts[k]);
}

std::string utcText(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::optional<std::int64_t> parseUtc(std::string_view text)
{
    using namespace std::chrono;
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto y = number<int>(text.substr(0, 4));
    const auto mo = number<unsigned>(text.substr(5, 2));
    const auto d = number<unsigned>(text.substr(8, 2));
    const auto h = number<int>(text.substr(11, 2));
    const auto mi = number<int>(text.substr(14, 2));
    const auto s = number<int>(text.substr(17, 2));
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day date{year(*y), month(*mo), day(*d)};
    if (!date.ok())
        return std::nullopt;
    const sys_seconds at = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
    return at.time_since_epoch().count();
}

std::string line(const Entry& entry)
{
    char check[17];
    std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(entry.check));
    std::string text(opening);
    text += " offset=" + std::to_string(entry.offset);
    text += " length=" + std::to_string(entry.length);
    text += " check=";
    text += check;
    text += " started=" + (entry.started ? utcText(*entry.started) : std::string("-"));
    text += " written=" + utcText(entry.written);
    text += " computer=";
    for (char c : entry.computer)
        text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    text += '\n';
    return text;
}

std::optional<Entry> parseLine(std::string_view text)
{
    if (!text.starts_with(opening))
        return std::nullopt;
    std::string_view rest = text.substr(opening.size());
    const auto offset = field(rest, "offset");
    const auto length = field(rest, "length");
    const auto check = field(rest, "check");
    const auto started = field(rest, "started");
    const auto written = field(rest, "written");
    const auto computer = field(rest, "computer", true);
    if (!offset || !length || !check || !started || !written || !computer || check->size() != 16)
        return std::nullopt;
    Entry entry;
    const auto o = number<std::uint64_t>(*offset);
    const auto l = number<std::uint64_t>(*length);
    const auto c = number<std::uint64_t>(*check, 16);
    const auto w = parseUtc(*written);
    if (!o || !l || !c || !w)
        return std::nullopt;
    if (*started != "-") {
        entry.started = parseUtc(*started);
        if (!entry.started)
            return std::nullopt;
    }
    for (char ch : *computer)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return std::nullopt;
    entry.offset = *o;
    entry.length = *l;
    entry.check = *c;
    entry.written = *w;
    entry.computer = std::string(*computer);
    return entry;
}

}  // namespace studtest::report::index
