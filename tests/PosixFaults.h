// Fault helpers that only POSIX has: child processes without privileges or with a tiny
// tmpfs, and limits on the test's own process.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace studtest::testing {

// Runs `body` in a forked child and returns what it returned, or what it threw.
std::string inChildProcess(const std::function<std::string()>& body);
// For a child: gives up every capability, so that file modes hold even for root.
void dropPrivileges();
// For a child: mounts a private tmpfs of `bytes` on `where`. False when this system
// lets us mount none, as a normal user without user namespaces.
bool mountTmpfs(const std::filesystem::path& where, std::size_t bytes);

// Caps the size of files this process writes, until the end of the scope. The report's
// open is what keeps the signal of a write past the cap from ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace studtest::testing
