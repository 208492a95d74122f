// The report file Reports/Report.rtf: its binding, the open that appends under a lock,
// buffered CR LF lines, the close, the rollback note that keeps a crash from leaving part
// of a record, and the error every failure raises. It knows no record's lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Rollback.h"

namespace studtest::report {

// The Windows error numbers that the report's messages are chosen by, and the others
// that a Linux error is given when it has a counterpart.
namespace WindowsError {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NotEnoughMemory = 8;
inline constexpr int GeneralFailure = 31;
inline constexpr int SharingViolation = 32;
inline constexpr int FileExists = 80;
inline constexpr int InvalidParameter = 87;
// The runtime's own numbers, beside the system's.
inline constexpr int ReadBeyondEndOfFile = 100;
inline constexpr int RuntimeDiskFull = 101;
inline constexpr int FileNotOpen = 103;  // a step on a closed file
inline constexpr int InvalidNumericInput = 106;
inline constexpr int DiskFull = 112;
inline constexpr int Busy = 170;
inline constexpr int FilenameTooLong = 206;
inline constexpr int FileTooLarge = 223;
inline constexpr int NoUnicodeTranslation = 1113;
inline constexpr int IoDevice = 1117;
inline constexpr int CantResolveFilename = 1921;
}  // namespace WindowsError

// Where a Linux error happened, for the one error whose meaning depends on it: ENOENT
// is a missing file where the open expected one, and a missing folder otherwise.
enum class ErrorPlace { Path, ExpectedFile };

// The Windows number for a Linux errno (POSIX builds only: Windows gives its numbers
// itself). An errno without a counterpart never borrows a number that has a message of
// its own.
int windowsErrorCode(int posixError, ErrorPlace place = ErrorPlace::Path);

// Whether the folder lies on a disk of this computer, where every process that writes or
// reads a file in it is one of this computer's, so that its locks keep out every other
// writer and it reports every change. A share (NFS, SMB, any FUSE mount) may do neither.
// Windows: always, since a Windows share keeps its sharing modes on the server.
bool onLocalDisk(const std::string& folder);

// The failure of a report step: the error number and the message chosen by it.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);

    int code() const { return code_; }
    static std::string messageFor(int code);

private:
    int code_;
};

// One class, two implementations of its file calls chosen by the build (ReportFilePosix.cpp,
// ReportFileWin32.cpp); the order of the steps and the rollback rules are shared.
class ReportFile {
public:
    static constexpr std::size_t bufferSize = 128;
    static constexpr std::string_view lineEnd = "\r\n";

    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Ties the object to the folder Reports and Report.rtf in it, relative to whatever the
    // current directory is at each open. Touches nothing on disk.
    void bind();
    bool bound() const { return !path_.empty(); }
    bool isOpen() const { return fd_ >= 0; }

    // Makes the folder if it is missing, then opens the file for appending (creating it)
    // and takes a write lock on the whole file, so no other copy writes while it is open.
    // Only a regular file is opened, and the open never waits. Where other users may write
    // the folders (a class sharing one report), no link is followed to the folder or the
    // file, and a report with a second name is refused. Under the lock, this writer's own
    // note, left by a copy that died inside its record, cuts the file back first, if only
    // part of a record lies behind it; then this record's own note goes to disk before its
    // first byte does. A report that does not end a line gets CR LF in front of the record.
    // On POSIX the open also ignores SIGXFSZ unless something handles it, so a file-size
    // limit fails the write (and the record is cut back) instead of killing the program.
    void open();

    // Puts the parts, already in Windows-1251, and a line end into the buffer, then
    // tests for a failure. A failure cuts the file back to its length at the open,
    // releases it and raises: the file never keeps part of a record.
    void writeLine(std::initializer_list<std::string_view> parts);

    // Sends the buffer, syncs the file to disk, removes the note and releases the file;
    // failing, cuts back as above.
    void close();

    // Cuts the file back to its length at the open, releases it and raises `code`.
    [[noreturn]] void fail(int code);
    // The same without raising, for a record that something else broke off; nothing
    // when the file is closed. A cut that fails leaves the note for the next open.
    void discard();

    // When the attempt whose record this file writes began, in seconds since 1970 (UTC), for
    // the index line each record leaves beside the report. Unknown until set.
    void setAttemptStarted(std::int64_t seconds) { started_ = seconds; }

    // This computer's name, as the index gives it (UTF-8).
    static std::string computerName();
    // This process, as a note or a share's lock names it; nothing on Windows.
    static std::optional<rollback::Origin> origin();
    // Whether a process that a note or a lock names is still running: true whenever it
    // cannot be told, on another computer or since another boot.
    static bool mayStillRun(const rollback::Origin& origin);

    // Whose notes this copy writes and obeys: the user on POSIX, 0 on Windows.
    static std::uint32_t writer();
    // The note's path, relative to the current directory.
    const std::string& notePath() const { return notePath_; }

    // Called before each file system call, with the call and the path it concerns; tests
    // stop a child process there to see what a crash at that point leaves. On POSIX a
    // non-zero answer is an errno the call then fails with, as a failing disk would. None
    // by default.
    using CallObserver = int (*)(std::string_view call, std::string_view path);
    static void setCallObserver(CallObserver observer);
    // Tells the observer, if there is one, of the call about to be made, and returns its
    // answer; each system's file calls say it before each of theirs.
    static int beforeCall(std::string_view call, std::string_view path);

private:
    void put(std::string_view bytes);
    void flush();
    void raisePendingError();
    void release();
    [[noreturn]] void abandonOpen(int error);
    void obeyFoundNote();
    bool noteWriterGone(const rollback::Note& note) const;
    // Whether the lock keeps out every other writer: always on a disk of this computer, and
    // on a share only while this writer holds the lock the share's server decides.
    bool exclusive() const { return !onShare_ || !shareLock_.empty(); }
    std::optional<std::string> readBefore(std::uint64_t size);  // its last bytes; nothing: not readable
    std::optional<std::uint64_t> lineEndsFrom(std::uint64_t offset, std::uint64_t enough);

    // What stands at this writer's note name: nothing, a note of its own (whole or torn),
    // something it must leave alone (another user's file, a link, more than one name), or
    // its own note that cannot be read, which is no reason to think there is none.
    enum class NoteKind { None, Own, Stranger, Unreadable };
    struct FoundNote {
        NoteKind kind = NoteKind::None;
        std::string bytes;
        int error = 0;
    };

    // The platform's calls. `error` values are the platform's own numbers (0: none),
    // turned into the report's codes by codeFor.
    static int codeFor(int error);
    void makeFolder();
    void openLocked();  // sets fd_ and lengthAtOpen_, or raises
    int readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got);
    FoundNote findNote();
    int removeNote();                       // the name only; its folder is not synced
    int writeNote(std::string_view bytes);  // made anew, synced and its name synced; else none
    int cutTo(std::uint64_t length);        // and synced
    // Adds a line to the index beside the report, ending a line a crash left open first.
    // Best effort: a record never fails for its index.
    void appendToIndex(std::string_view line);
    int syncFile();
    int send(std::string_view bytes);  // all of it, behind what this record sent already
    // Where the folder is a share, what is written is read back through the server before
    // the record counts as written: its bytes where they were put, and the share's lock
    // still this writer's. 0, or the error that refuses the record.
    int checkPlaced();
    void closeFile();

    std::string folder_;
    std::string path_;
    std::string notePath_;
    std::string indexPath_;
    int fd_ = -1;
    int folderFd_ = -1;  // POSIX: the folder as checked at the open; every name is looked up in it
    std::uint64_t lengthAtOpen_ = 0;
    std::uint64_t sentBytes_ = 0;  // of this record, behind lengthAtOpen_
    bool onShare_ = false;   // the folder is not on a disk of this computer
    std::string shareLock_;  // the token of the share's lock this writer holds; empty: none
    bool noted_ = false;  // this record's note is on disk
    bool sent_ = false;   // some of this record went to the file
    std::array<char, bufferSize> buffer_{};
    std::size_t buffered_ = 0;
    int pendingError_ = 0;  // the first write failure since the open
    std::optional<std::int64_t> started_;
    std::uint64_t recordStart_ = 0;   // where this record's first line begins
    std::uint64_t recordLength_ = 0;  // what its lines came to so far
    std::uint64_t recordCheck_ = 0;   // index::Check of them, carried between lines
};

}  // namespace studtest::report
