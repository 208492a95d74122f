#include "ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace studtest::report {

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

EInOutError::EInOutError(int code) : std::runtime_error(messageFor(code)), code_(code) {}

std::string EInOutError::messageFor(int code)
{
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

ReportFile::~ReportFile()
{
    // Only a program that ends inside a record gets here with the file open; that
    // record must not stay behind.
    discard();
}

void ReportFile::bind()
{
    discard();
    folder_ = "Reports";
    path_ = folder_ + static_cast<char>(std::filesystem::path::preferred_separator) + "Report.rtf";
}

void ReportFile::open()
{
    if (!bound())
        throw EInOutError(WindowsError::FileNotOpen);

    // Whether this works is not asked: a folder that is not there shows in the open.
    ::mkdir(folder_.c_str(), 0777);

    // A record that was begun and never closed is dropped, not finished by the next one.
    discard();

    // Whatever stands at the path is only appended to, never created anew: if it vanishes
    // between the test and the open, or is a link to nothing, that is "file not found",
    // not an empty new report somewhere else.
    struct stat status {};
    const bool exists = ::lstat(path_.c_str(), &status) == 0;
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (exists ? 0 : O_CREAT);
    const int fd = ::open(path_.c_str(), flags, 0666);
    if (fd < 0)
        throw EInOutError(windowsErrorCode(errno, exists ? ErrorPlace::ExpectedFile : ErrorPlace::Path));

    // Readers are not stopped: the lock only keeps out writers that ask for it, as every
    // copy of this program does.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError(error == EAGAIN || error == EACCES ? WindowsError::SharingViolation
                                                             : windowsErrorCode(error));
    }

    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError(windowsErrorCode(error));
    }
    fd_ = fd;
    lengthAtOpen_ = opened.st_size;
}

void ReportFile::writeLine(std::initializer_list<std::string_view> parts)
{
    if (!isOpen())
        throw EInOutError(WindowsError::FileNotOpen);
    for (std::string_view part : parts)
        put(part);
    put(lineEnd);
    raisePendingError();
}

void ReportFile::close()
{
    if (!isOpen())
        throw EInOutError(WindowsError::FileNotOpen);
    flush();
    raisePendingError();
    // A network folder may report a lost write only here; the record is not done until
    // it is on disk. EINVAL: a device or pipe, which has nothing to sync.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        fail(windowsErrorCode(errno));
    // After a successful sync the record is on disk whatever close says; the descriptor
    // and its lock are gone either way.
    release();
}

void ReportFile::fail(int code)
{
    discard();
    throw EInOutError(code);
}

void ReportFile::discard()
{
    if (!isOpen())
        return;
    // Should the cut fail too (a device cannot be cut, and keeps nothing anyway), the
    // error the student must see is still the one that brought us here.
    if (::ftruncate(fd_, lengthAtOpen_) != 0) {
    }
    release();
}

void ReportFile::put(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bufferSize - buffered_, bytes.size());
        bytes.copy(buffer_.data() + buffered_, taken);
        buffered_ += taken;
        bytes.remove_prefix(taken);
        if (buffered_ == bufferSize)
            flush();
    }
}

void ReportFile::flush()
{
    // After the first failure nothing more goes out; the line that saw it raises.
    std::size_t sent = 0;
    while (pendingError_ == 0 && sent < buffered_) {
        const ssize_t written = ::write(fd_, buffer_.data() + sent, buffered_ - sent);
        if (written < 0) {
            if (errno != EINTR)
                pendingError_ = errno;
        } else if (written == 0) {
            pendingError_ = ENOSPC;
        } else {
            sent += static_cast<std::size_t>(written);
        }
    }
    buffered_ = 0;
}

void ReportFile::raisePendingError()
{
    if (pendingError_ != 0)
        fail(windowsErrorCode(pendingError_));
}

void ReportFile::release()
{
    ::close(fd_);
    fd_ = -1;
    buffered_ = 0;
    pendingError_ = 0;
}

}  // namespace studtest::report
