#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string Read(const fs::path& path) { return testing::ReadText(path); }

// Written without ReplaceFileContents, so the file is not one this process created
// through it.
void WriteDirectly(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Runs `body` in a child process and hands back its exit status, or -1 when it did
// not exit normally.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ReplaceFileContentsTest : public ::testing::Test {
protected:
    testing::TempDir dir_;
    const fs::path folder_ = dir_.Path();
};

TEST_F(ReplaceFileContentsTest, ReplacesAFileAndKeepsItsPermissionsWithNothingLeftBeside) {
    const fs::path file = folder_ / "setting.ini";
    ASSERT_TRUE(ReplaceFileContents(file, "old"));
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(ReplaceFileContents(file, std::string("new\0bytes", 9)));
    EXPECT_EQ(Read(file), std::string("new\0bytes", 9));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ReplaceFileContentsTest, WritesThroughASymlinkToTheFileItNames) {
    const fs::path real = folder_ / "real.chip";
    const fs::path link = folder_ / "link.chip";
    ASSERT_TRUE(ReplaceFileContents(real, "1"));
    fs::create_symlink(real, link);
    ASSERT_TRUE(ReplaceFileContents(link, "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "2");
}

TEST_F(ReplaceFileContentsTest, FailsWithoutCreatingAnythingWhenTheFolderIsMissing) {
    EXPECT_FALSE(ReplaceFileContents(folder_ / "no-such-folder" / "x.bin", "data"));
    EXPECT_FALSE(fs::exists(folder_ / "no-such-folder"));
}

// What sits at the output path, made by `make` (which returns why it cannot, to
// skip the row), and what a replacement must do with it.
struct TargetCase {
    const char* name;
    std::function<std::string(const fs::path& folder, const fs::path& target)> make;
    ReplaceFault fault;
    bool asNobody = false;  // the case is about a user without root's rights
    const char* file = "out.bin";
};

std::string Nothing(const fs::path&, const fs::path&) { return {}; }

std::string RegularFile(const fs::path&, const fs::path& target) {
    WriteDirectly(target, "old");
    return {};
}

std::string ReadOnlyFile(const fs::path&, const fs::path& target) {
    WriteDirectly(target, "old");
    ::chmod(target.c_str(), 0444);
    return {};
}

std::string Folder(const fs::path&, const fs::path& target) {
    fs::create_directory(target);
    return {};
}

std::string Fifo(const fs::path&, const fs::path& target) {
    return ::mkfifo(target.c_str(), 0666) == 0 ? "" : "mkfifo failed";
}

// A node of its own for the null device: the system's /dev/null must never be at
// risk, even from a test that fails.
std::string CharacterDevice(const fs::path&, const fs::path& target) {
    if (::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        return "a character device node cannot be made here (needs CAP_MKNOD)";
    }
    return {};
}

std::string OurLink(const fs::path& folder, const fs::path& target) {
    WriteDirectly(folder / "real.bin", "old");
    fs::create_symlink("real.bin", target);
    return {};
}

// A link another user planted in a folder that is not theirs: the folder is ours,
// the link is nobody's.
std::string ForeignLink(const fs::path& folder, const fs::path& target) {
    WriteDirectly(folder / "real.bin", "old");
    fs::create_symlink(folder / "real.bin", target);
    if (::lchown(target.c_str(), kNobody, kNobody) != 0) {
        return "a link owned by another user needs root to make";
    }
    return {};
}

// Root's file, readable but not writable for others, in a folder anyone may write:
// renaming over it would replace a file that the user may not write.
std::string SomeoneElsesFile(const fs::path& folder, const fs::path& target) {
    if (::geteuid() != 0) return "another user's file needs root to make";
    WriteDirectly(target, "old");
    ::chmod(target.c_str(), 0644);
    ::chmod(folder.c_str(), 0777);
    ::chmod(folder.parent_path().c_str(), 0755);
    return {};
}

const TargetCase kTargetCases[] = {
    {"no file yet", Nothing, ReplaceFault::None},
    {"regular file", RegularFile, ReplaceFault::None},
    {"read-only file", ReadOnlyFile, ReplaceFault::ReadOnly},
    {"folder", Folder, ReplaceFault::Folder},
    {"FIFO", Fifo, ReplaceFault::NotRegular},
    {"character device", CharacterDevice, ReplaceFault::NotRegular},
    {"link owned by us", OurLink, ReplaceFault::None},
    {"link owned by another user", ForeignLink, ReplaceFault::ForeignLink},
    {"another user's file, run as a normal user", SomeoneElsesFile, ReplaceFault::ReadOnly, true},
    {"missing folder", Nothing, ReplaceFault::Failed, false, "missing/out.bin"},
};

// Returns the fault as the exit status of a child that gave up root's rights.
ReplaceFault ReplaceAsNobody(const fs::path& path) {
    const int status = InChild([&path] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 100;
        ReplaceError error;
        ReplaceFileContents(path, "new", &error);
        return static_cast<int>(error.fault);
    });
    return static_cast<ReplaceFault>(status);
}

TEST_F(ReplaceFileContentsTest, ReplacesOnlyOurOwnRegularFilesAndLeavesNoTemporaryFile) {
    for (const TargetCase& c : kTargetCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / c.name;
        fs::create_directory(folder);
        const fs::path target = folder / c.file;
        if (const std::string skip = c.make(folder, target); !skip.empty()) {
            std::printf("[  SKIPPED ] row \"%s\": %s\n", c.name, skip.c_str());
            continue;
        }
        struct stat before {};
        const bool existed = ::lstat(target.c_str(), &before) == 0;
        const std::set<std::string> namesBefore = Names(folder);

        ReplaceError error;
        if (c.asNobody) {
            error.fault = ReplaceAsNobody(target);
        } else {
            ReplaceFileContents(target, "new", &error);
        }
        EXPECT_EQ(error.fault, c.fault);

        std::set<std::string> namesAfter = Names(folder);
        if (!existed && c.fault == ReplaceFault::None) namesAfter.erase("out.bin");
        EXPECT_EQ(namesAfter, namesBefore) << "a file was left beside the target";
        struct stat after {};
        if (c.fault == ReplaceFault::None) {
            EXPECT_EQ(Read(target), "new");
            ASSERT_EQ(::lstat(target.c_str(), &after), 0);
            if (existed) {
                EXPECT_EQ(S_ISLNK(after.st_mode), S_ISLNK(before.st_mode));
            }
        } else if (existed) {
            ASSERT_EQ(::lstat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced";
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(Read(target), "old");
            }
        }
        if (fs::exists(folder / "real.bin")) {
            EXPECT_EQ(Read(folder / "real.bin"), c.fault == ReplaceFault::None ? "new" : "old");
        }
    }
}

// Under a umask that takes away every write bit, the files we create come out
// read-only; they are still ours to replace, but not once their owner changed them.
TEST_F(ReplaceFileContentsTest, AFileThisRunCreatedReadOnlyIsStillReplaced) {
    const fs::path file = folder_ / "state.txt";
    const mode_t previous = ::umask(0222);
    const bool created = ReplaceFileContents(file, "1");
    const bool replaced = ReplaceFileContents(file, "2");
    ::umask(previous);
    ASSERT_TRUE(created);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(Read(file), "2");

    ::chmod(file.c_str(), 0444);  // its owner says so now, whatever the run did
    ReplaceError error;
    EXPECT_FALSE(ReplaceFileContents(file, "3", &error));
    EXPECT_EQ(error.fault, ReplaceFault::ReadOnly);
    EXPECT_EQ(Read(file), "2");
}

// Inode numbers are used again once a file is gone: a new read-only file that gets
// the number of one we created and deleted is not ours.
TEST_F(ReplaceFileContentsTest, AReadOnlyFileOnTheInodeOfADeletedOneOfOursIsRefused) {
    for (int round = 0; round < 20; ++round) {
        const fs::path file = folder_ / ("f" + std::to_string(round));
        ASSERT_TRUE(ReplaceFileContents(file, "ours"));
        fs::remove(file);
        WriteDirectly(file, "theirs");
        ::chmod(file.c_str(), 0444);
        EXPECT_FALSE(ReplaceFileContents(file, "x"));
        EXPECT_EQ(Read(file), "theirs");
    }
}

TEST_F(ReplaceFileContentsTest, TheFileSizeLimitIsAnErrorThatKeepsTheOldFile) {
    const fs::path file = folder_ / "readback.bin";
    WriteDirectly(file, "old");
    // In a child: the limit and the signal's default action are process-wide.
    const int status = InChild([&file] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ReplaceError error;
        ReplaceFileContents(file, std::string(1000, 'x'), &error);
        return static_cast<int>(error.fault);
    });
    EXPECT_EQ(status, static_cast<int>(ReplaceFault::TooLarge));
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(folder_), std::set<std::string>{"readback.bin"});
    EXPECT_EQ(DescribeReplaceError("readback.bin", {ReplaceFault::TooLarge, EFBIG}),
              "\"readback.bin\" would exceed the file-size limit (ulimit -f)");
}

// A signal that arrives in the middle of a write: its handler either removes the
// temporary files in progress or, to show what it would leave, does not.
int handlerRemoves = 0;

void EndOnSignal(int) {
    if (handlerRemoves != 0) RemoveTemporaryFilesInProgress();
    ::_exit(0);
}

TEST_F(ReplaceFileContentsTest, ASignalHandlerRemovesTheTemporaryFileOfAWriteInProgress) {
    for (const int removes : {0, 1}) {
        SCOPED_TRACE(removes != 0 ? "handler removes" : "handler leaves");
        const fs::path folder = folder_ / std::to_string(removes);
        fs::create_directory(folder);
        WriteDirectly(folder / "out.hex", "old");
        // The write that crosses the file-size limit raises SIGXFSZ halfway.
        const int status = InChild([&folder, removes] {
            handlerRemoves = removes;
            ::signal(SIGXFSZ, EndOnSignal);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ReplaceFileContents(folder / "out.hex", std::string(1000, 'x'));
            return 1;
        });
        ASSERT_EQ(status, 0) << "the signal did not arrive during the write";
        EXPECT_EQ(Read(folder / "out.hex"), "old");
        std::set<std::string> names = Names(folder);
        names.erase("out.hex");
        if (removes != 0) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        const std::string& left = *names.begin();
        EXPECT_EQ(left.front(), '.') << left;
        EXPECT_TRUE(left.ends_with(kTemporarySuffix)) << left;
        EXPECT_NE(left.find("out.hex"), std::string::npos) << left;
    }
}

TEST(ReplaceErrorText, NamesThePathAndTheReason) {
    const struct {
        ReplaceFault fault;
        const char* expected;
    } cases[] = {
        {ReplaceFault::NotRegular, "\"/dev/null\" is not a regular file"},
        {ReplaceFault::ReadOnly, "\"/dev/null\" is read-only"},
        {ReplaceFault::Folder, "\"/dev/null\" is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DescribeReplaceError("/dev/null", {c.fault, 0}), c.expected);
        EXPECT_FALSE(ReplaceFaultText(c.fault).empty());
    }
    // A GBK name reaches the terminal as UTF-8.
    EXPECT_EQ(DescribeReplaceError("\xB2\xE2\xCA\xD4.hex", {ReplaceFault::Folder, 0}),
              "\"测试.hex\" is a folder");
}

}  // namespace
}  // namespace pravix
