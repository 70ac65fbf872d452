// The ppdev backend against paths that are not a parallel port: what it says, and
// what opening them must not do to the process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "port/port_backends.h"
#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

TEST(PpdevPort, SaysWhyAPathIsNoParallelPort) {
    testing::TempDir dir;
    testing::WriteText(dir.File("plain"), "not a port\n");
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {"/dev/null", "not a parallel port device"},
        {dir.File("plain"), "not a parallel port device"},
        {dir.File("missing"), "no such device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(OpenPpdevPort(c.path, error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

TEST(PpdevPort, ATerminalNamedAsThePortDoesNotBecomeTheControllingTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    // In a session of its own, without a terminal, as a program started from a
    // service or a script would be.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        std::string error;
        const bool opened = OpenPpdevPort(terminal, error) != nullptr;
        const bool refused = error.find("not a parallel port device") != std::string::npos;
        const bool controlling = ::open("/dev/tty", O_RDWR | O_CLOEXEC) >= 0;
        ::_exit(!opened && refused && !controlling ? 0 : 1 + (controlling ? 2 : 0));
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the terminal became the controlling one";
}

}  // namespace
}  // namespace pravix
