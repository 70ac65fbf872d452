#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pravix {
namespace {

namespace fs = std::filesystem;

class ReplaceFileContentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/file_replace_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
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

}  // namespace
}  // namespace pravix
