// The Win32 file calls of ReportFile. Windows' own error numbers are the codes of the
// report's messages, so GetLastError() is passed through as it is.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "ReportFile.h"
#include "ReportIndex.h"
#include "Rollback.h"

namespace studtest::report {

namespace {

// Windows builds only tell the observer; they fail no call for it.
void before(std::string_view call, std::string_view path)
{
    (void)ReportFile::beforeCall(call, path);
}

// The paths are the binding's own ASCII names; the wide calls keep whatever folder the
// program was started from, in any language.
std::wstring wide(const std::string& path)
{
    std::wstring text(path.size(), L'\0');
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                              text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

int lastError()
{
    const DWORD error = ::GetLastError();
    // A call that failed without saying why must still fail.
    return error != 0 ? static_cast<int>(error) : WindowsError::GeneralFailure;
}

// The handle behind the runtime descriptor that owns it, so that the class keeps one
// int for a file on either system.
HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Writes at the end of the file whatever the file pointer says: the documented way of
// appending through a handle that may also read and cut.
int writeAtEnd(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        OVERLAPPED atEnd{};
        atEnd.Offset = 0xFFFFFFFF;
        atEnd.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &atEnd))
            return lastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return 0;
}

int readFileAt(HANDLE file, std::uint64_t offset, char* bytes, DWORD size, DWORD& got)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    got = 0;
    if (!::ReadFile(file, bytes, size, &got, &at) && ::GetLastError() != ERROR_HANDLE_EOF)
        return lastError();
    return 0;
}

bool isDiskFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int ReportFile::codeFor(int error)
{
    return error;
}

bool onLocalDisk(const std::string&)
{
    return true;
}

std::optional<rollback::Origin> ReportFile::origin()
{
    return std::nullopt;
}

bool ReportFile::mayStillRun(const rollback::Origin&)
{
    return true;
}

int ReportFile::checkPlaced()
{
    // The share's server keeps the sharing mode and appends at its own end of the file.
    return 0;
}

std::uint32_t ReportFile::writer()
{
    // The share's own permissions say who may write there; notes are not told apart by user.
    return 0;
}

void ReportFile::makeFolder()
{
    // Whether this works is not asked: a folder that is not there shows in the open.
    // NTFS journals the new name itself; there is no folder to sync.
    before("CreateDirectoryW", folder_);
    (void)::CreateDirectoryW(wide(folder_).c_str(), nullptr);
}

void ReportFile::openLocked()
{
    const std::wstring path = wide(path_);

    // Whatever stands at the path is only appended to, never created anew: if it vanishes
    // between the test and the open, or is a link to nothing, that is "file not found",
    // not an empty new report somewhere else.
    before("GetFileAttributesW", path_);
    const bool exists = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const DWORD disposition = exists ? OPEN_EXISTING : OPEN_ALWAYS;

    // Shared for reading only: a second writer, another copy of this program or not,
    // gets error 32 from the system. Read access lets the open see whether the file ends
    // a line; a file that may only be written is still appended to. Cutting back needs
    // write access besides the append.
    const DWORD append = FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES;
    before("CreateFileW", path_);
    HANDLE file = ::CreateFileW(path.c_str(), append | FILE_READ_DATA, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        before("CreateFileW", path_);
        file = ::CreateFileW(path.c_str(), append, FILE_SHARE_READ, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE)
        throw EInOutError(lastError());

    const auto refuse = [&](int code) {
        before("CloseHandle", path_);
        ::CloseHandle(file);
        throw EInOutError(code);
    };
    // A pipe or a device behind a link would swallow the record; refused as a folder is.
    before("GetFileType", path_);
    if (!isDiskFile(file))
        refuse(WindowsError::AccessDenied);
    LARGE_INTEGER size{};
    before("GetFileSizeEx", path_);
    if (!::GetFileSizeEx(file, &size))
        refuse(lastError());
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0)
        refuse(WindowsError::TooManyOpenFiles);

    fd_ = fd;
    lengthAtOpen_ = static_cast<std::uint64_t>(size.QuadPart);
}

int ReportFile::readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got)
{
    DWORD read = 0;
    before("ReadFile", path_);
    const int error = readFileAt(handleOf(fd_), offset, bytes, static_cast<DWORD>(size), read);
    got = read;
    return error;
}

ReportFile::FoundNote ReportFile::findNote()
{
    before("CreateFileW", notePath_);
    // A link in the note's place is not followed: it is no note of ours.
    const HANDLE note = ::CreateFileW(wide(notePath_).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (note == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return {NoteKind::Unreadable, {}, lastError()};
    }
    FoundNote found;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isDiskFile(note) || !::GetFileInformationByHandle(note, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks != 1) {
        found.kind = NoteKind::Stranger;
    } else {
        // One byte more than a note, so that a longer file reads as no note.
        found.kind = NoteKind::Own;
        found.bytes.resize(rollback::maxNoteSize + 1);
        DWORD got = 0;
        before("ReadFile", notePath_);
        if (const int error =
                readFileAt(note, 0, found.bytes.data(), static_cast<DWORD>(found.bytes.size()), got))
            found = {NoteKind::Unreadable, {}, error};
        else
            found.bytes.resize(got);
    }
    before("CloseHandle", notePath_);
    ::CloseHandle(note);
    return found;
}

int ReportFile::writeNote(std::string_view bytes)
{
    const std::wstring path = wide(notePath_);
    // Made new, never opened over what stands there. Hidden, as the leading dot hides it
    // elsewhere.
    before("CreateFileW", notePath_);
    const HANDLE note =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (note == INVALID_HANDLE_VALUE)
        return lastError();
    before("WriteFile", notePath_);
    int error = writeAtEnd(note, bytes);
    if (error == 0) {
        before("FlushFileBuffers", notePath_);
        if (!::FlushFileBuffers(note))
            error = lastError();
    }
    before("CloseHandle", notePath_);
    ::CloseHandle(note);
    if (error != 0) {
        // Half a note reads as none; it only goes so as not to lie about.
        before("DeleteFileW", notePath_);
        ::DeleteFileW(path.c_str());
    }
    return error;
}

void ReportFile::appendToIndex(std::string_view line)
{
    // A link in the index's place is not followed: it is no index of ours.
    before("CreateFileW", indexPath_);
    const HANDLE file = ::CreateFileW(
        wide(indexPath_).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (isDiskFile(file) && ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && info.nNumberOfLinks == 1 &&
        ::GetFileSizeEx(file, &size)) {
        std::string bytes(line);
        char last = '\n';
        DWORD got = 0;
        // A line torn by a crash is ended first, so that this one stands alone.
        if (size.QuadPart > 0 &&
            readFileAt(file, static_cast<std::uint64_t>(size.QuadPart - 1), &last, 1, got) == 0 && got == 1 &&
            last != '\n')
            bytes.insert(0, 1, '\n');
        before("WriteFile", indexPath_);
        (void)writeAtEnd(file, bytes);
    }
    before("CloseHandle", indexPath_);
    ::CloseHandle(file);
}

std::string ReportFile::computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size))
        return {};
    std::string text(size * 4, '\0');
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(),
                                             static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

int ReportFile::removeNote()
{
    before("DeleteFileW", notePath_);
    if (!::DeleteFileW(wide(notePath_).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return lastError();
    return 0;
}

int ReportFile::cutTo(std::uint64_t length)
{
    const HANDLE file = handleOf(fd_);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    before("SetEndOfFile", path_);
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        return lastError();
    // The cut must be on disk before the note that asks for it goes.
    return syncFile();
}

int ReportFile::syncFile()
{
    // A network folder may report a lost write only here.
    before("FlushFileBuffers", path_);
    return ::FlushFileBuffers(handleOf(fd_)) ? 0 : lastError();
}

int ReportFile::send(std::string_view bytes)
{
    before("WriteFile", path_);
    return writeAtEnd(handleOf(fd_), bytes);
}

void ReportFile::closeFile()
{
    // No folder is held open here: folderFd_ stays -1.
    if (fd_ < 0)
        return;
    // The descriptor's close closes the handle, and the sharing ends with it.
    before("CloseHandle", path_);
    ::_close(fd_);
}

}  // namespace studtest::report
