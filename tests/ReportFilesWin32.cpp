// The Windows side of the report's test helpers: Windows' own code page 1251 as the
// system's converter.
#include <windows.h>

#include "ReportFiles.h"

namespace studtest::testing {

namespace {

std::optional<std::wstring> fromCodePage(UINT codePage, std::string_view text)
{
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::string> toCodePage(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes no default character; code page 1251 must say when it used one, and
    // may not choose a look-alike ("best fit") in its place.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const askDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, askDefault);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr, askDefault);
    return bytes;
}

std::optional<std::string> convert(UINT to, UINT from, std::string_view text)
{
    const std::optional<std::wstring> wide = fromCodePage(from, text);
    return wide ? toCodePage(to, *wide) : std::nullopt;
}

constexpr UINT windows1251 = 1251;

}  // namespace

std::optional<std::string> systemWindows1251(std::string_view utf8)
{
    return convert(windows1251, CP_UTF8, utf8);
}

std::optional<std::string> systemUtf8(std::string_view windows1251Bytes)
{
    return convert(CP_UTF8, windows1251, windows1251Bytes);
}

}  // namespace studtest::testing
