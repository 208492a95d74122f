#include "ReportFiles.h"

#include <fcntl.h>
#include <iconv.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace studtest::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path())
{
    std::string pattern = (fs::temp_directory_path() / "studtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    fs::current_path(previous_);
    std::error_code ignored;
    // Tests leave read-only files and folders behind; open them up so they can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view text)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv has no ") + from + " to " + to);
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::optional<std::string> systemWindows1251(std::string_view utf8)
{
    return convert("CP1251", "UTF-8", utf8);
}

std::optional<std::string> systemUtf8(std::string_view windows1251)
{
    return convert("UTF-8", "CP1251", windows1251);
}

report::AnswerTexts exampleAnswers()
{
    return {"c",      "c",         "b",         "a",
            "c",      "a",         "b",         "a",
            "d",      "b",         "c",         "d",
            "c",      "d",         "a",         "d",
            "b",      "d",         "4  ",       "d",
            "b",      "c",         "1  3  6  ", "2  4  ",
            "a",      "5  6  7  ", "c",         "1  4  5  6  7  9  11  13  14  15  17  18  20  ",
            "1  3  ", "b"};
}

std::string exampleRecord()
{
    // Every line and its CR LF spelled out, as a teacher's file holds them.
    const std::string_view text = "Тест по дисциплине: \"Зельвантика\". Вариант № 1\r\n"
                                  "ФИО: Примеров Пример Примерович\r\n"
                                  "Группа: 101\r\n"
                                  "№ задания    ответ\r\n"
                                  "    1          c\r\n"
                                  "    2          c\r\n"
                                  "    3          b\r\n"
                                  "    4          a\r\n"
                                  "    5          c\r\n"
                                  "    6          a\r\n"
                                  "    7          b\r\n"
                                  "    8          a\r\n"
                                  "    9          d\r\n"
                                  "   10          b\r\n"
                                  "   11          c\r\n"
                                  "   12          d\r\n"
                                  "   13          c\r\n"
                                  "   14          d\r\n"
                                  "   15          a\r\n"
                                  "   16          d\r\n"
                                  "   17          b\r\n"
                                  "   18          d\r\n"
                                  "   19        4  \r\n"
                                  "   20          d\r\n"
                                  "   21          b\r\n"
                                  "   22          c\r\n"
                                  "   23     1  3  6  \r\n"
                                  "   24     2  4  \r\n"
                                  "   25          a\r\n"
                                  "   26     5  6  7  \r\n"
                                  "   27          c\r\n"
                                  "   28     1  4  5  6  7  9  11  13  14  15  17  18  20  \r\n"
                                  "   29     1  3  \r\n"
                                  "   30          b\r\n"
                                  "Количество правильных ответов: 24\r\n"
                                  "\r\n"
                                  "Ваша оценка: 4 балла\r\n"
                                  "\r\n"
                                  "\r\n";
    return systemWindows1251(text).value();
}

void writeExampleRecord(report::ReportFile& file)
{
    report::OpenReport(file);
    report::WriteReportHeader(file, exampleCaption, "Примеров", "Пример", "Примерович", "101");
    report::WriteAnswerTable(file, exampleAnswers());
    report::WriteResultBlock(file, exampleResult);
}

std::string outcome(const std::function<void()>& step)
{
    try {
        step();
        return "ok";
    } catch (const report::EInOutError& e) {
        return "code " + std::to_string(e.code()) + ": " + e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

std::string inChildProcess(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        ::close(channel[0]);
        std::string said;
        try {
            said = body();
        } catch (const std::exception& e) {
            said = std::string("child threw: ") + e.what();
        }
        std::size_t sent = 0;
        while (sent < said.size()) {
            const ssize_t n = ::write(channel[1], said.data() + sent, said.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string heard;
    char chunk[256];
    ssize_t n = 0;
    while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0)
        heard.append(chunk, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died: " + heard;
    return heard;
}

void dropPrivileges()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, data) != 0)
        throw std::system_error(errno, std::generic_category(), "capset");
}

namespace {

bool writeProcFile(const char* path, std::string_view text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace

bool mountTmpfs(const fs::path& where, std::size_t bytes)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root makes a mount namespace of its own; a normal user needs a user namespace too.
    bool separated = ::unshare(CLONE_NEWNS) == 0;
    if (!separated && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        separated = writeProcFile("/proc/self/setgroups", "deny") &&
                    writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (!separated)
        return false;
    // Nothing mounted here may reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::system_error(errno, std::generic_category(), "setrlimit");
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &saved_);
}

}  // namespace studtest::testing
