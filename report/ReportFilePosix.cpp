// The POSIX file calls of ReportFile, and the Windows numbers of Linux errors.
//
// The rules the open of a report keeps (ReportFile::openLocked, a step for each):
//  1. The report's folder is looked up once; every name after that is looked up in the
//     folder that was checked, never by its path again.
//  2. Where others may write the current folder, a link in the place of Reports may lead
//     anywhere, into a classmate's home say: it is refused.
//  3. On a share the server's lock comes first, so that the file is opened, and its end
//     found, while no other writer can move it (see takeShareLock).
//  4. Whatever stands at the report's name is only appended to, never made anew: if it
//     vanishes between the look and the open, or is a link to nothing, that is "file not
//     found", not an empty new report somewhere else.
//  5. Where others may write the report's folder, a link at the report's name may point at a
//     classmate's own file: it is refused. Only a regular file is ever written.
//  6. The look and the open are two steps: what was opened is what counts. In a folder
//     others may write it must be what was looked at, with no second name, which would be a
//     way into the report, or from it into someone else's file.
//  7. The open file is locked against other writers that ask, as every copy of this program
//     does; readers are not stopped.
//  8. A report made new is on disk under its name before a record is written to it, and in a
//     folder the class shares it is the class's: whoever comes next may write it, whatever
//     this user's umask.
//  9. On a share every write goes where the server's size says, found under the lock: the
//     client may have cached another end.
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <string>

#include "ReportFile.h"
#include "ReportIndex.h"
#include "Rollback.h"

namespace studtest::report {

namespace {

// Tells the observer of the call; an error it answers stands for the call's own.
bool proceed(std::string_view call, std::string_view path)
{
    if (const int injected = ReportFile::beforeCall(call, path)) {
        errno = injected;
        return false;
    }
    return true;
}

// Syncs an open folder, so that a name made or removed in it survives a power cut.
// EINVAL: a file system that cannot sync folders; EBADF: a share's folder, only looked up.
int syncFolder(int folder, std::string_view name)
{
    if (!proceed("fsync", name) || (::fsync(folder) != 0 && errno != EINVAL && errno != EBADF))
        return errno;
    return 0;
}

int syncFolder(const char* path)
{
    if (!proceed("open", path))
        return errno;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = syncFolder(fd, path);
    (void)proceed("close", path);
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

// Whether the group of a folder is this user's own: named after the user, with no other
// member, as Debian makes one for each user. Its write bit then lets in nobody else.
bool ownGroup(gid_t group, uid_t user)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || !found ||
        account.pw_gid != group)
        return false;
    const std::string name = account.pw_name;
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::string groupBuffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct group entry {};
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
        !foundGroup || name != entry.gr_name)
        return false;
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return true;
}

// Whether users other than this one may make or remove names in a folder: then a link
// or a second name there may have been planted, as Postfix treats a shared spool.
bool othersMayWrite(const struct stat& folder)
{
    const uid_t me = ::geteuid();
    if (folder.st_uid != me && folder.st_uid != 0)
        return true;
    if (folder.st_mode & S_IWOTH)
        return true;
    return (folder.st_mode & S_IWGRP) && !ownGroup(folder.st_gid, me);
}

// A bound path's name inside its folder, for the calls made relative to the folder opened.
const char* nameIn(const std::string& path)
{
    return path.c_str() + path.rfind('/') + 1;
}

constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A file's size as the server has it now. A share's client may answer a stat from its cache,
// the kernel's (passed by the forced sync) or its own: sshfs keeps a file's attributes for
// 20 s, even for an open file, and forgets them only when it changes the file itself, as a
// chmod to the mode it has does.
int serverSize(int fd, std::uint64_t& size)
{
    struct stat mode {};
    if (::fstat(fd, &mode) == 0)
        (void)::fchmod(fd, mode.st_mode & 07777);
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &status) != 0)
        return errno;
    size = status.stx_size;
    return 0;
}

bool localFileSystem(const struct statfs& info)
{
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case 0x5346544eUL:  // NTFS
    case 0x2fc12fc1UL:  // ZFS
        return true;
    default:
        return false;
    }
}

// The lock of a report on a share. A lock taken on a client of a share may never reach the
// server (FUSE clients keep it on their mount), so the server itself decides: a folder made
// under a name of its own, with its owner inside, is renamed to the lock's name, which the
// server refuses while the lock is there. The rename is decided by the server whatever the
// client caches (a mkdir is answered from a stale entry on sshfs for 20 s); the owner is in
// place before the lock is, so a lock never stands without one.
constexpr const char* lockName = ".Report.rtf.lock";
constexpr const char* breakerName = ".Report.rtf.lock.breaking";
constexpr const char* ownerName = "owner";
// Longer than any record takes to write, and than sshfs keeps a name's attributes, so that
// an age read from a stale entry is still young enough.
constexpr long staleSeconds = 30;
constexpr std::size_t ownerSize = 512;
// A lock's folder is only looked up, never opened: over smbnetfs an open folder is listed,
// which can take seconds while the class is pressing. No link is followed to one.
constexpr int lockFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct LockOwner {
    rollback::Origin origin;
    std::string token;
    std::optional<std::int64_t> time;  // when it was taken, by its writer's clock
    bool known = false;  // an owner file that reads whole
    bool missing = false;  // no owner file: its writer is letting it go
};

std::string newToken()
{
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

std::string ownerText(const rollback::Origin& origin, const std::string& token)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::string text = "studtest report lock\nhost " + origin.host + "\nboot " + origin.boot + "\nprocess " +
                       std::to_string(origin.process) + "\nuser " + std::to_string(::geteuid()) + "\ntime " +
                       std::to_string(now) + "\ntoken " + token + "\nend\n";
    // Always one size: a client that kept the size of an earlier owner under this name reads
    // no more and no less than the whole.
    text.resize(ownerSize, ' ');
    text.back() = '\n';
    return text;
}

LockOwner parseOwner(const std::string& text)
{
    LockOwner owner;
    std::size_t at = 0;
    bool ended = false;
    bool process = false;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "host")
            owner.origin.host = value;
        else if (key == "boot")
            owner.origin.boot = value;
        else if (key == "token")
            owner.token = value;
        else if (key == "time" && !value.empty() && value.size() <= 18 &&
                 value.find_first_not_of("0123456789") == std::string::npos)
            owner.time = std::stoll(value);
        else if (key == "process" && !value.empty() && value.size() <= 10 &&
                 value.find_first_not_of("0123456789") == std::string::npos) {
            owner.origin.process = static_cast<std::uint32_t>(std::stoull(value));
            process = true;
        } else if (key == "end")
            ended = true;
    }
    owner.known = ended && process && !owner.token.empty();
    return owner;
}

// What a folder of the lock's kind holds as its owner; nothing when it is no such folder.
std::optional<LockOwner> readOwner(int folder, const char* name)
{
    const int dir = ::openat(folder, name, lockFolderFlags);
    if (dir < 0)
        return std::nullopt;
    std::string text;
    const int fd = ::openat(dir, ownerName, readFlags);
    const bool missing = fd < 0 && errno == ENOENT;
    if (fd >= 0) {
        char bytes[ownerSize + 1];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0)
            text.assign(bytes, static_cast<std::size_t>(n));
        ::close(fd);
    }
    ::close(dir);
    LockOwner owner = parseOwner(text);
    owner.missing = missing;
    return owner;
}

// A name's modification time as the server keeps it, in its own clock.
std::optional<std::int64_t> serverTime(int folder, const char* name)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_mtime);
}

// Lets a lock go: its owner first, then its folder. Over SMB a file or folder that another
// client has open (a writer reading who holds the lock) cannot be removed until that client
// closes it again, a few round trips later: each step is tried again for a while. Only
// this lock's own owner is removed; a folder is removed only empty, so a lock that another
// writer put under the name meanwhile stays.
void letGo(int folder)
{
    const int dir = ::openat(folder, lockName, lockFolderFlags);
    if (dir >= 0) {
        for (int attempt = 0; attempt < 400 && ::unlinkat(dir, ownerName, 0) != 0 && errno != ENOENT; ++attempt)
            ::usleep(5000);
        ::close(dir);
    }
    // A folder left empty is taken for let go by the others two seconds later.
    for (int attempt = 0; attempt < 100 && ::unlinkat(folder, lockName, AT_REMOVEDIR) != 0 && errno != ENOENT &&
                          errno != ENOTDIR;
         ++attempt)
        ::usleep(5000);
}

// This process writes one record at a time: a lock of its own is one it failed to let go.
bool ownProcess(const rollback::Origin& origin)
{
    const auto me = ReportFile::origin();
    return me && origin == *me;
}

// A lock whose writer is gone: a process of this computer that has ended, a lock left
// without its owner by a writer that was letting it go, or a lock older than any record
// takes. Ages are by the server's clock (the PCs' own clocks may differ).
bool stale(const LockOwner& owner, int folder, std::int64_t now)
{
    if (owner.known && (ownProcess(owner.origin) || !ReportFile::mayStillRun(owner.origin)))
        return true;
    const auto made = serverTime(folder, lockName);
    return made && now - *made > (owner.missing ? 2 : staleSeconds);
}

// Takes the share's lock: 0 and the token, EWOULDBLOCK while another writer holds it, or
// the error that keeps it from being made.
int takeShareLock(int folder, std::string& token)
{
    // A lock plainly held answers at once, without the rename onto it: smbnetfs takes a
    // refused rename of a folder for a broken connection and fails every call for seconds.
    // The open of its owner is asked of the server; a lock that may be stale, by its
    // writer's clock, is judged below by the server's.
    if (const std::optional<LockOwner> holder = readOwner(folder, lockName);
        holder && holder->known && !ownProcess(holder->origin) && ReportFile::mayStillRun(holder->origin) &&
        holder->time) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        if (*holder->time <= now + staleSeconds && now - *holder->time < staleSeconds)
            return EWOULDBLOCK;
    }
    const auto me = ReportFile::origin();
    token = newToken();
    const std::string own = std::string(lockName) + "." + token;
    if (!proceed("mkdir", own) || ::mkdirat(folder, own.c_str(), 0700) != 0)
        return errno;
    const auto giveUp = [&](int error) {
        const int dir = ::openat(folder, own.c_str(), lockFolderFlags);
        if (dir >= 0) {
            (void)::unlinkat(dir, ownerName, 0);
            ::close(dir);
        }
        (void)::unlinkat(folder, own.c_str(), AT_REMOVEDIR);
        return error;
    };
    {
        const int dir = ::openat(folder, own.c_str(), lockFolderFlags);
        if (dir < 0)
            return giveUp(errno);
        // Whoever may write the report's folder may clear a lock its writer left.
        struct stat parent {};
        if (::fstat(folder, &parent) == 0)
            (void)!::fchmodat(folder, own.c_str(), parent.st_mode & 0777, 0);
        const std::string text = ownerText(*me, token);
        const int fd = proceed("open", own + "/owner")
                           ? ::openat(dir, ownerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                           : -1;
        int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                error = errno ? errno : EIO;
            if (::close(fd) != 0 && error == 0)
                error = errno;
        }
        ::close(dir);
        if (error != 0)
            return giveUp(error);
    }
    bool cleared = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!proceed("rename", lockName))
            return giveUp(errno);
        if (::renameat(folder, own.c_str(), folder, lockName) == 0)
            return 0;
        const int error = errno;
        // Clients say a taken name in several ways (EEXIST, ENOTEMPTY, EPERM through sftp,
        // EIO through smbnetfs): what stands there says which it was. A lock taken a moment
        // ago is plainly held, and its owner is not opened, which would keep its writer from
        // letting it go; a lock gone by now was let go meanwhile.
        const auto now = serverTime(folder, own.c_str());
        const auto made = serverTime(folder, lockName);
        if (now && made && *now - *made <= 1)
            return giveUp(EWOULDBLOCK);
        const std::optional<LockOwner> holder = readOwner(folder, lockName);
        if (!holder) {
            if (made)
                return giveUp(EWOULDBLOCK);
            if (attempt == 3)
                return giveUp(error);
            continue;
        }
        if (cleared || !now || !stale(*holder, folder, *now))
            return giveUp(EWOULDBLOCK);
        cleared = true;
        // One writer at a time clears a stale lock, and only the one it judged: a lock
        // taken meanwhile has another token. A clearer that died is itself stale in time.
        if (::mkdirat(folder, breakerName, 0700) != 0) {
            const auto breaking = serverTime(folder, breakerName);
            if (breaking && *now - *breaking > staleSeconds)
                (void)::unlinkat(folder, breakerName, AT_REMOVEDIR);
            return giveUp(EWOULDBLOCK);
        }
        const std::optional<LockOwner> again = readOwner(folder, lockName);
        if (again && again->token == holder->token && again->known == holder->known &&
            again->missing == holder->missing && stale(*again, folder, *now))
            letGo(folder);
        (void)::unlinkat(folder, breakerName, AT_REMOVEDIR);
    }
    return giveUp(EWOULDBLOCK);
}

bool holdsShareLock(int folder, const std::string& token)
{
    const std::optional<LockOwner> holder = readOwner(folder, lockName);
    return holder && holder->known && holder->token == token;
}

void releaseShareLock(int folder, const std::string& token)
{
    // Only its own: a lock taken from it as stale is another writer's now.
    if (holdsShareLock(folder, token)) {
        (void)proceed("unlink", lockName);
        letGo(folder);
    }
}

}  // namespace

bool onLocalDisk(const std::string& folder)
{
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && localFileSystem(info);
}

std::optional<rollback::Origin> ReportFile::origin()
{
    rollback::Origin me;
    // As a note keeps them, so that what is read back compares equal.
    for (char c : computerName().substr(0, 64))
        me.host += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    std::ifstream boot("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(boot, id);
    for (char c : id.substr(0, 36))
        me.boot += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-' ? c : '_';
    me.process = static_cast<std::uint32_t>(::getpid());
    return me;
}

bool ReportFile::mayStillRun(const rollback::Origin& other)
{
    const auto me = origin();
    if (!me || other.host != me->host || other.boot.empty() || other.boot != me->boot || other.process == 0)
        return true;
    return !(::kill(static_cast<pid_t>(other.process), 0) != 0 && errno == ESRCH);
}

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

std::uint32_t ReportFile::writer()
{
    return static_cast<std::uint32_t>(::geteuid());
}

void ReportFile::makeFolder()
{
    // Whether this works is not asked: a folder that is not there shows in the open.
    if (proceed("mkdir", folder_) && ::mkdir(folder_.c_str(), 0777) == 0)
        (void)syncFolder(".");
}

namespace {

// What the open holds so far; a step that refuses lets it all go (rule 1: the folder is
// opened once, and every name after it is looked up in it).
struct Opening {
    Opening(const std::string& reportPath, const std::string& reportFolder)
        : path(reportPath), folderPath(reportFolder), name(nameIn(reportPath))
    {
    }

    [[noreturn]] void refuse(int code)
    {
        (void)proceed("close", path);
        if (fd >= 0)
            ::close(fd);
        if (!token.empty())
            releaseShareLock(folder, token);
        if (folder >= 0)
            ::close(folder);
        throw EInOutError(code);
    }

    const std::string& path;
    const std::string& folderPath;
    const char* name;  // the report's, in its folder
    int folder = -1;
    int fd = -1;
    std::string token;       // of the share's lock, once it is held
    bool shared = false;     // others may write the report's folder
    bool local = false;      // the folder is on a disk of this computer
    bool exists = false;     // something stood at the report's name before the open
    struct stat checked {};  // what stood there, the name itself rather than a link's target
    struct stat opened {};   // what the open gave
};

// Rule 2: whether others may write the current folder, where Reports then may be a link.
bool othersMayWriteCurrentFolder(Opening& o)
{
    struct stat status {};
    if (!proceed("stat", ".") || ::stat(".", &status) != 0)
        o.refuse(windowsErrorCode(errno));
    return othersMayWrite(status);
}

// Rules 1 and 2: the folder, looked up rather than opened (over smbnetfs an open folder is
// listed, which fails or takes seconds while the class is pressing); never through a link
// where others may have put one.
void lookUpFolder(Opening& o, bool linkRefused)
{
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (linkRefused ? O_NOFOLLOW : 0);
    if (!proceed("open", o.folderPath) || (o.folder = ::open(o.folderPath.c_str(), flags)) < 0) {
        const int error = errno;
        struct stat status {};
        const bool link =
            linkRefused && ::lstat(o.folderPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        o.refuse(link ? WindowsError::AccessDenied : windowsErrorCode(error));
    }
}

// Rule 5: whether others may write the report's folder, where a name may have been planted.
bool othersMayWriteFolder(Opening& o)
{
    struct stat status {};
    if (!proceed("fstat", o.folderPath) || ::fstat(o.folder, &status) != 0)
        o.refuse(windowsErrorCode(errno));
    return othersMayWrite(status);
}

bool onThisComputersDisk(int folder)
{
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && localFileSystem(system);
}

// Rule 8: a folder of this computer's disk is opened, so that a name made in it can be synced.
void openFolderForSync(Opening& o)
{
    const int opened =
        proceed("open", o.folderPath) ? ::openat(o.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (opened < 0)
        o.refuse(windowsErrorCode(errno));
    ::close(o.folder);
    o.folder = opened;
}

// Rule 3: on a share the server's lock comes first. Where students may not make a name in the
// folder (a report they may only append to) there is none, and nothing else changes.
void takeShareLockUnlessNoNameMayBeMade(Opening& o)
{
    const int error = takeShareLock(o.folder, o.token);
    if (error == EWOULDBLOCK)
        o.refuse(WindowsError::SharingViolation);
    if (error != 0 && error != EACCES && error != EPERM && error != EROFS)
        o.refuse(windowsErrorCode(error));
}

// Rules 4 and 5: what stands at the name, if anything, without following a link.
void lookAtName(Opening& o)
{
    if (!proceed("lstat", o.path))
        o.refuse(windowsErrorCode(errno));
    o.exists = ::fstatat(o.folder, o.name, &o.checked, AT_SYMLINK_NOFOLLOW) == 0;
}

// Rule 5: no link in a shared folder, and nothing but a regular file wherever it is: a FIFO
// would hold the open (and the window) for good, a device would swallow the record. A link to
// nothing is left to the open, which finds no file.
void refuseLinkOrOtherThanFile(Opening& o)
{
    if (o.shared && S_ISLNK(o.checked.st_mode))
        o.refuse(WindowsError::AccessDenied);
    struct stat status = o.checked;
    const bool known = !S_ISLNK(o.checked.st_mode) ||
                       (proceed("stat", o.path) && ::fstatat(o.folder, o.name, &status, 0) == 0);
    if (known && !S_ISREG(status.st_mode))
        o.refuse(WindowsError::AccessDenied);
}

// Rules 4 and 9: opened to append, made only where nothing stood. Read access lets the open see
// whether the file ends a line; a file that may only be written is still appended to. On a
// share every write goes where the server's size says, not to the end the client has cached.
void openToAppend(Opening& o)
{
    const int flags = (o.local ? O_APPEND : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (o.exists ? 0 : O_CREAT) | (o.shared ? O_NOFOLLOW : 0);
    const mode_t mode = 0666;
    if (proceed("open", o.path))
        o.fd = ::openat(o.folder, o.name, O_RDWR | flags, mode);
    if (o.fd < 0 && errno == EACCES && proceed("open", o.path))
        o.fd = ::openat(o.folder, o.name, O_WRONLY | flags, mode);
    if (o.fd < 0) {
        const int error = errno;
        o.refuse(o.shared && error == ELOOP
                     ? WindowsError::AccessDenied
                     : windowsErrorCode(error, o.exists ? ErrorPlace::ExpectedFile : ErrorPlace::Path));
    }
}

// Rule 6: what was opened is what counts: a regular file, and in a shared folder the one
// that was looked at, with no second name.
void checkWhatWasOpened(Opening& o)
{
    if (!proceed("fstat", o.path) || ::fstat(o.fd, &o.opened) != 0)
        o.refuse(windowsErrorCode(errno));
    if (!S_ISREG(o.opened.st_mode))
        o.refuse(WindowsError::AccessDenied);
    if (o.shared && (o.opened.st_nlink != 1 || (o.exists && (o.opened.st_dev != o.checked.st_dev ||
                                                             o.opened.st_ino != o.checked.st_ino))))
        o.refuse(WindowsError::AccessDenied);
}

// Rule 7: the file's own lock, for the whole file.
void lockForWriting(Opening& o)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (!proceed("fcntl", o.path) || ::fcntl(o.fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        o.refuse(error == EAGAIN || error == EACCES ? WindowsError::SharingViolation
                                                    : windowsErrorCode(error));
    }
}

// Rule 8: a report made new.
void settleNewReport(Opening& o)
{
    if (o.shared && o.opened.st_uid == ::geteuid() && (o.opened.st_mode & 0060) != 0060)
        (void)::fchmod(o.fd, (o.opened.st_mode & 07777) | 0060);
    (void)syncFolder(o.folder, o.folderPath);
}

// Rule 9: where the record goes.
std::uint64_t endAtOpen(Opening& o)
{
    std::uint64_t size = static_cast<std::uint64_t>(o.opened.st_size);
    if (!o.local) {
        if (const int error = serverSize(o.fd, size))
            o.refuse(windowsErrorCode(error));
    }
    return size;
}

}  // namespace

void ReportFile::openLocked()
{
    ignoreFileSizeSignal();
    Opening o(path_, folder_);
    lookUpFolder(o, othersMayWriteCurrentFolder(o));
    o.shared = othersMayWriteFolder(o);
    o.local = onThisComputersDisk(o.folder);
    if (o.local)
        openFolderForSync(o);
    else
        takeShareLockUnlessNoNameMayBeMade(o);
    lookAtName(o);
    if (o.exists)
        refuseLinkOrOtherThanFile(o);
    openToAppend(o);
    checkWhatWasOpened(o);
    lockForWriting(o);
    if (!o.exists)
        settleNewReport(o);
    lengthAtOpen_ = endAtOpen(o);
    fd_ = o.fd;
    folderFd_ = o.folder;
    onShare_ = !o.local;
    shareLock_ = o.token;
}

int ReportFile::readAt(std::uint64_t offset, char* bytes, std::size_t size, std::size_t& got)
{
    got = 0;
    if (!proceed("pread", path_))
        return errno;
    const ssize_t n = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0)
        return errno;
    got = static_cast<std::size_t>(n);
    return 0;
}

ReportFile::FoundNote ReportFile::findNote()
{
    const char* name = nameIn(notePath_);
    FoundNote found;
    if (!proceed("open", notePath_))
        return {NoteKind::Unreadable, {}, errno};
    const int fd = ::openat(folderFd_, name, readFlags);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return found;
        // A note of ours that cannot be read is still a note; anything else here is not ours.
        struct stat status {};
        if (::fstatat(folderFd_, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return {NoteKind::Unreadable, {}, error};
        if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid())
            return {NoteKind::Stranger, {}, 0};
        return {NoteKind::Unreadable, {}, error};
    }
    struct stat status {};
    if (!proceed("fstat", notePath_) || ::fstat(fd, &status) != 0) {
        found = {NoteKind::Unreadable, {}, errno};
    } else if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid()) {
        found.kind = NoteKind::Stranger;
    } else {
        // One byte more than a note, so that a longer file reads as no note.
        found.kind = NoteKind::Own;
        found.bytes.resize(rollback::maxNoteSize + 1);
        const ssize_t n =
            proceed("read", notePath_) ? ::read(fd, found.bytes.data(), found.bytes.size()) : -1;
        if (n < 0)
            found = {NoteKind::Unreadable, {}, errno};
        else
            found.bytes.resize(static_cast<std::size_t>(n));
    }
    (void)proceed("close", notePath_);
    ::close(fd);
    return found;
}

int ReportFile::writeNote(std::string_view bytes)
{
    const char* name = nameIn(notePath_);
    // Made new, never opened over what stands there: a second name of the report in the
    // note's place would otherwise be emptied. Its mode is its own, whatever the umask.
    if (!proceed("open", notePath_))
        return errno;
    const int fd =
        ::openat(folderFd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int error = proceed("fchmod", notePath_) && ::fchmod(fd, 0644) == 0 ? 0 : errno;
    while (error == 0 && !bytes.empty()) {
        if (!proceed("write", notePath_)) {
            error = errno;
            break;
        }
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0)
            bytes.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && (!proceed("fsync", notePath_) || ::fsync(fd) != 0))
        error = errno;
    (void)proceed("close", notePath_);
    ::close(fd);
    if (error == 0)
        error = syncFolder(folderFd_, folder_);
    if (error != 0) {
        // Half a note reads as none, but the removal is synced all the same before a
        // record is written without one.
        if (proceed("unlink", notePath_))
            ::unlinkat(folderFd_, name, 0);
        (void)syncFolder(folderFd_, folder_);
    }
    return error;
}

int ReportFile::removeNote()
{
    const char* name = nameIn(notePath_);
    if (!proceed("unlink", notePath_) || (::unlinkat(folderFd_, name, 0) != 0 && errno != ENOENT))
        return errno;
    return 0;
}

void ReportFile::appendToIndex(std::string_view line)
{
    // Never through a link, never into a file with a second name: a line lands only in the
    // index of this folder.
    const char* name = nameIn(indexPath_);
    if (!proceed("open", indexPath_))
        return;
    const int fd = ::openat(folderFd_, name,
                            O_RDWR | (onShare_ ? 0 : O_APPEND) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            0644);
    if (fd < 0)
        return;
    struct stat status {};
    struct stat report {};
    std::uint64_t size = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 && serverSize(fd, size) == 0) {
        status.st_size = static_cast<off_t>(size);
        // Made new, it may be written by whoever may write the report.
        if (status.st_size == 0 && status.st_uid == ::geteuid() && ::fstat(fd_, &report) == 0)
            (void)::fchmod(fd, (report.st_mode & 0666) | 0600);
        char last = '\n';
        std::string bytes(line);
        if (status.st_size > 0 && ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n')
            bytes.insert(0, 1, '\n');
        // At the size the server gave the open file, as the record is.
        if (proceed("write", indexPath_))
            (void)!::pwrite(fd, bytes.data(), bytes.size(), status.st_size);
    }
    (void)proceed("close", indexPath_);
    ::close(fd);
}

std::string ReportFile::computerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

int ReportFile::cutTo(std::uint64_t length)
{
    if (!proceed("ftruncate", path_) || ::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return errno;
    // The cut must be on disk before the note that asks for it goes.
    return syncFile();
}

int ReportFile::syncFile()
{
    // A network folder may report a lost write only here.
    if (!proceed("fsync", path_) || ::fsync(fd_) != 0)
        return errno;
    return 0;
}

int ReportFile::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!proceed("write", path_))
            return errno;
        // Appended on a disk of this computer, where the offset is the end all the same.
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(lengthAtOpen_ + sentBytes_));
        if (written < 0) {
            if (errno != EINTR)
                return errno;
        } else if (written == 0) {
            return ENOSPC;
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            sentBytes_ += static_cast<std::uint64_t>(written);
        }
    }
    return 0;
}

int ReportFile::checkPlaced()
{
    if (!onShare_)
        return 0;
    // Opened anew, the file's size and bytes come from the server, not from what this
    // client kept of its own writes.
    const char* name = nameIn(path_);
    if (!proceed("open", path_))
        return errno;
    const int fd = ::openat(folderFd_, name, readFlags);
    if (fd < 0)
        return errno == EACCES ? 0 : errno;  // a report students may only write: nothing to read back
    const std::uint64_t end = lengthAtOpen_ + sentBytes_;
    std::uint64_t size = 0;
    int error = serverSize(fd, size);
    // Under the share's lock nobody else writes, so the file ends with this record.
    if (error == 0 && (size < end || (exclusive() && size != end)))
        error = EIO;
    index::Check check;
    std::array<char, 4096> chunk{};
    for (std::uint64_t at = recordStart_; error == 0 && at < recordStart_ + recordLength_;) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), recordStart_ + recordLength_ - at));
        const ssize_t n = ::pread(fd, chunk.data(), wanted, static_cast<off_t>(at));
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else {
            check.add(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            at += static_cast<std::uint64_t>(n);
        }
    }
    ::close(fd);
    if (error == 0 && check.value() != recordCheck_)
        error = EIO;
    if (error == 0 && !shareLock_.empty() && !holdsShareLock(folderFd_, shareLock_))
        error = EIO;
    return error;
}

void ReportFile::closeFile()
{
    // After a successful sync the record is on disk whatever close says; the descriptor
    // and its lock are gone either way.
    if (fd_ >= 0) {
        (void)proceed("close", path_);
        ::close(fd_);
    }
    if (folderFd_ >= 0 && !shareLock_.empty())
        releaseShareLock(folderFd_, shareLock_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

}  // namespace studtest::report
