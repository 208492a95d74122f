// The POSIX file calls of ReportFile, and the Windows numbers of Linux errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "ReportFile.h"
#include "Rollback.h"

namespace studtest::report {

namespace {

void before(std::string_view call, std::string_view path)
{
    ReportFile::beforeCall(call, path);
}

// Syncs a folder, so that a name made or removed in it survives a power cut. EINVAL:
// a file system that cannot sync folders.
int syncFolder(const std::string& folder)
{
    before("open", folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    before("fsync", folder);
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    before("close", folder);
    ::close(fd);
    return error;
}

// A file-size limit sends SIGXFSZ with the failing write, and by default that ends the
// program with part of a record on disk. Ignored, the write fails with EFBIG and the
// record is cut back like any other. A handler someone else installed is left alone.
void ignoreFileSizeSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int windowsErrorCode(int posixError, ErrorPlace place)
{
    using namespace WindowsError;
    switch (posixError) {
    case ENOENT:
        return place == ErrorPlace::ExpectedFile ? FileNotFound : PathNotFound;
    case ENOTDIR:
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return AccessDenied;
    case EBADF:
        return InvalidHandle;
    case ENOMEM:
        return NotEnoughMemory;
    case ETXTBSY:
        return SharingViolation;
    case EEXIST:
        return FileExists;
    case EINVAL:
        return InvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EBUSY:
        return Busy;
    case ENAMETOOLONG:
        return FilenameTooLong;
    case EFBIG:
        return FileTooLarge;
    case EIO:
        return IoDevice;
    case ELOOP:
        return CantResolveFilename;
    default:
        return GeneralFailure;
    }
}

int ReportFile::codeFor(int error)
{
    return windowsErrorCode(error);
}

void ReportFile::makeFolder()
{
    // Whether this works is not asked: a folder that is not there shows in the open.
    before("mkdir", folder_);
    if (::mkdir(folder_.c_str(), 0777) == 0)
        (void)syncFolder(".");
}

void ReportFile::openLocked()
{
    ignoreFileSizeSignal();

    // Whatever stands at the path is only appended to, never created anew: if it vanishes
    // between the test and the open, or is a link to nothing, that is "file not found",
    // not an empty new report somewhere else.
    struct stat status {};
    before("lstat", path_);
    const bool exists = ::lstat(path_.c_str(), &status) == 0;
    // Only a regular file is written: a FIFO would hold the open (and the window) for good,
    // a device would swallow the record. They are refused as a folder in the way is.
    if (exists) {
        before("stat", path_);
        if (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            throw EInOutError(WindowsError::AccessDenied);
    }

    // Read access lets the open see whether the file ends a line; a file that may only be
    // written is still appended to.
    const int flags = O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT);
    before("open", path_);
    int fd = ::open(path_.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) {
        before("open", path_);
        fd = ::open(path_.c_str(), O_WRONLY | flags, 0666);
    }
    if (fd < 0)
        throw EInOutError(windowsErrorCode(errno, exists ? ErrorPlace::ExpectedFile : ErrorPlace::Path));

    const auto refuse = [&](int code) {
        before("close", path_);
        ::close(fd);
        throw EInOutError(code);
    };
    // The test above and the open are two steps; what was opened is what counts.
    before("fstat", path_);
    if (::fstat(fd, &status) != 0)
        refuse(windowsErrorCode(errno));
    if (!S_ISREG(status.st_mode))
        refuse(WindowsError::AccessDenied);

    // Readers are not stopped: the lock only keeps out writers that ask for it, as every
    // copy of this program does.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    before("fcntl", path_);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        refuse(error == EAGAIN || error == EACCES ? WindowsError::SharingViolation : windowsErrorCode(error));
    }

    if (!exists)
        (void)syncFolder(folder_);
    fd_ = fd;
    lengthAtOpen_ = static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> ReportFile::readTail(std::uint64_t size)
{
    const std::uint64_t from = size < 2 ? 0 : size - 2;
    char bytes[2];
    before("pread", path_);
    const ssize_t got = ::pread(fd_, bytes, static_cast<std::size_t>(size - from), static_cast<off_t>(from));
    if (got < 0)
        return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(got));
}

std::optional<std::string> ReportFile::readNote()
{
    before("open", notePath_);
    const int fd = ::open(notePath_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::nullopt : std::optional<std::string>("");
    // One byte more than a note, so that a longer file reads as no note.
    std::string bytes(rollback::noteSize + 1, '\0');
    struct stat status {};
    before("fstat", notePath_);
    std::size_t got = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        before("read", notePath_);
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    before("close", notePath_);
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

int ReportFile::writeNote(std::string_view bytes)
{
    before("open", notePath_);
    const int fd =
        ::open(notePath_.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    while (error == 0 && !bytes.empty()) {
        before("write", notePath_);
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0)
            bytes.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0) {
        before("fsync", notePath_);
        if (::fsync(fd) != 0)
            error = errno;
    }
    before("close", notePath_);
    ::close(fd);
    if (error == 0)
        error = syncFolder(folder_);
    if (error != 0) {
        // Half a note reads as none; it only goes so as not to lie about.
        before("unlink", notePath_);
        ::unlink(notePath_.c_str());
    }
    return error;
}

int ReportFile::removeNote()
{
    before("unlink", notePath_);
    if (::unlink(notePath_.c_str()) != 0 && errno != ENOENT)
        return errno;
    // Were the removal lost to a power cut, the note would cut this finished record off.
    return syncFolder(folder_);
}

int ReportFile::cutTo(std::uint64_t length)
{
    before("ftruncate", path_);
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return errno;
    // The cut must be on disk before the note that asks for it goes.
    return syncFile();
}

int ReportFile::syncFile()
{
    // A network folder may report a lost write only here.
    before("fsync", path_);
    return ::fsync(fd_) == 0 ? 0 : errno;
}

int ReportFile::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        before("write", path_);
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno != EINTR)
                return errno;
        } else if (written == 0) {
            return ENOSPC;
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    return 0;
}

void ReportFile::closeFile()
{
    if (fd_ < 0)
        return;
    // After a successful sync the record is on disk whatever close says; the descriptor
    // and its lock are gone either way.
    before("close", path_);
    ::close(fd_);
}

}  // namespace studtest::report
