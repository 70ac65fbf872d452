#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

using testing::TempDir;
using testing::WriteText;

// A reader that waits on a FIFO for ever fails the test when this fires, instead of
// hanging it.
class HangGuard {
public:
    HangGuard() { ::alarm(60); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

struct ReadCase {
    const char* name;
    std::string path;
    std::size_t limit;
    ReadFault fault;
    std::string bytes;  // what a successful read gives
};

TEST(WholeFileReader, ReadsOnlyRegularFilesWithinTheirLimit) {
    TempDir dir;
    WriteText(dir.File("small.ini"), "[ISP]\n");
    WriteText(dir.File("empty.ini"), "");
    WriteText(dir.File("at-limit.ini"), std::string(16, 'x'));
    WriteText(dir.File("over-limit.ini"), std::string(17, 'x'));
    std::filesystem::create_directory(dir.File("folder.hex"));
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    // Sparse: refused by its size, without reading a byte of it.
    WriteText(dir.File("huge.chip"), "");
    std::filesystem::resize_file(dir.File("huge.chip"), std::uintmax_t{4} << 30);

    const ReadCase cases[] = {
        {"small file", dir.File("small.ini"), 16, ReadFault::None, "[ISP]\n"},
        {"empty file", dir.File("empty.ini"), 16, ReadFault::None, ""},
        {"file at the limit", dir.File("at-limit.ini"), 16, ReadFault::None, std::string(16, 'x')},
        {"file over the limit", dir.File("over-limit.ini"), 16, ReadFault::TooLarge, ""},
        {"huge file", dir.File("huge.chip"), kLibraryFileLimit, ReadFault::TooLarge, ""},
        {"folder", dir.File("folder.hex"), kHexFileLimit, ReadFault::Folder, ""},
        {"FIFO without a writer", dir.File("fifo.ini"), kIniFileLimit, ReadFault::NotRegular, ""},
        {"endless device", "/dev/zero", kIniFileLimit, ReadFault::NotRegular, ""},
        {"missing file", dir.File("missing.ini"), kIniFileLimit, ReadFault::Missing, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HangGuard guard;
        ReadError error;
        const std::optional<std::string> bytes = ReadWholeFile(c.path, c.limit, &error);
        EXPECT_EQ(error.fault, c.fault);
        EXPECT_EQ(bytes.has_value(), c.fault == ReadFault::None);
        if (bytes) {
            EXPECT_EQ(*bytes, c.bytes);
        }
    }
}

TEST(FileStartReader, ReadsNoFurtherThanAskedAndRefusesWhatIsNoFile) {
    TempDir dir;
    WriteText(dir.File("image.bin"), "0123456789");
    ReadError error;
    EXPECT_EQ(ReadFileStart(dir.File("image.bin"), 4, &error), "0123");
    EXPECT_EQ(ReadFileStart(dir.File("image.bin"), 64, &error), "0123456789");
    EXPECT_EQ(ReadFileStart("/dev/zero", 64, &error), std::nullopt);
    EXPECT_EQ(error.fault, ReadFault::NotRegular);
}

TEST(ReadErrorText, SaysWhyInOneLine) {
    EXPECT_EQ(DescribeReadError("/tmp", {ReadFault::Folder, 0}), "\"/tmp\" is a folder");
    EXPECT_EQ(DescribeReadError("/dev/zero", {ReadFault::NotRegular, 0}),
              "\"/dev/zero\" is not a regular file");
    EXPECT_EQ(DescribeReadError("big.hex", {ReadFault::TooLarge, 0}),
              "\"big.hex\" is too large for a file of its kind");
}

}  // namespace
}  // namespace pravix
