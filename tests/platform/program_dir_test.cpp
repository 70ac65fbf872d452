#include "platform/program_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pravix {
namespace {

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgramWithItsSlash) {
    const std::string folder = ProgramDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(::access((folder + "test_platform").c_str(), X_OK), 0) << folder;
}

}  // namespace
}  // namespace pravix
