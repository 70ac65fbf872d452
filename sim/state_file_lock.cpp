#include "sim/state_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace pravix::sim {

namespace {

// Long enough for a run that is just saving to finish, short enough for a script.
constexpr std::int64_t kWaitUs = 3'000'000;
constexpr std::uint32_t kPollMs = 50;

// The lock belongs to the file the path names now: a save replaces the file, and a
// lock on the one it replaced keeps nobody out.
bool NamesFile(const std::string& path, int fd) {
    struct stat named {}, held {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

}  // namespace

std::unique_ptr<StateFileLock> StateFileLock::Take(const std::string& path, Clock& clock, std::string& error) {
    const std::int64_t deadline = clock.NowMicroseconds() + kWaitUs;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            error = path + ": " + std::strerror(errno);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (NamesFile(path, fd)) return std::unique_ptr<StateFileLock>(new StateFileLock(fd));
            ::close(fd);
            continue;
        }
        const int lockError = errno;
        ::close(fd);
        if (lockError != EWOULDBLOCK) {
            error = path + ": " + std::strerror(lockError);
            return nullptr;
        }
        if (clock.NowMicroseconds() >= deadline) {
            error = path + " is in use by another program working on the simulated chip";
            return nullptr;
        }
        clock.SleepMilliseconds(kPollMs);
    }
}

StateFileLock::~StateFileLock() { ::close(fd_); }

}  // namespace pravix::sim
