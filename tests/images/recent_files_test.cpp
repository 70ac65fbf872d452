#include "images/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ini_profile.h"
#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

using testing::TempDir;
using testing::WriteText;

std::string Entry(const std::string& list, int i) {
    return GetProfileString(list, "LastFile", "File " + std::to_string(i), "<missing>");
}
int Count(const std::string& list) { return GetProfileInt(list, "File Number", "n", -1); }

// One use of the file dialog: it opens (reading the list), a file is chosen, and the
// list is saved; returns the path the dialog hands out.
std::string Choose(const std::string& list, const std::string& path) {
    std::vector<std::string> recent = LoadRecent(list);
    AddRecent(recent, path);
    EXPECT_TRUE(SaveRecent(list, recent));
    return recent.back();
}

std::string Image(int i) { return "/home/user/firmware/image" + std::to_string(i) + ".hex"; }

TEST(RecentFiles, TheFirstOpeningCreatesTheListWithNoEntries) {
    TempDir dir;
    const std::string list = dir.File("LastFlash.ini");

    EXPECT_TRUE(LoadRecent(list).empty());

    EXPECT_EQ(Count(list), 0);
}

TEST(RecentFiles, KeepsTheTenNewestWithTheOldestFirst) {
    TempDir dir;
    const std::string list = dir.File("LastFlash.ini");

    for (int i = 0; i < 11; ++i) Choose(list, Image(i));

    EXPECT_EQ(Count(list), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Entry(list, i), Image(i + 1));
    }
    EXPECT_EQ(LoadRecent(list).front(), Image(1));
}

TEST(RecentFiles, AFileChosenAgainMovesToTheEndWithoutADuplicate) {
    TempDir dir;
    const std::string list = dir.File("LastEeprom.ini");
    for (int i = 0; i < 10; ++i) Choose(list, Image(i));

    EXPECT_EQ(Choose(list, Image(3)), Image(3));

    const std::vector<std::string> recent = LoadRecent(list);
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[2], Image(2));
    EXPECT_EQ(recent[3], Image(4));
    EXPECT_EQ(recent[9], Image(3));
    EXPECT_EQ(Entry(list, 9), Image(3));
}

TEST(RecentFiles, AnotherLetterCaseIsAnotherFile) {
    TempDir dir;
    const std::string list = dir.File("LastFlash.ini");
    Choose(list, "/data/Blink.hex");

    Choose(list, "/data/blink.hex");

    EXPECT_EQ(LoadRecent(list), (std::vector<std::string>{"/data/Blink.hex", "/data/blink.hex"}));
}

TEST(RecentFiles, KeepsLongPathsWhole) {
    TempDir dir;
    const std::string list = dir.File("LastFlash.ini");
    std::string longPath = "/home/用户/固件";
    while (longPath.size() < 290) longPath += "/very-long-folder-name";
    longPath += "/image.hex";
    ASSERT_GT(longPath.size(), 300u);

    Choose(list, longPath);

    EXPECT_EQ(LoadRecent(list), std::vector<std::string>{longPath});
}

// A count of entries edited by hand is not trusted: the list reads only entries
// that are there, never more than it keeps, and the file just chosen is handed out.
TEST(RecentFiles, AHandEditedCountReadsNoMoreThanTheListKeeps) {
    struct EditedList {
        std::string_view name;
        std::string count;
        int present;
        std::vector<std::string> loaded;
    };
    const EditedList lists[] = {
        {"two billion, three present", "2000000000", 3, {Image(0), Image(1), Image(2)}},
        {"twelve, all present", "12", 12,
         {Image(0), Image(1), Image(2), Image(3), Image(4), Image(5), Image(6), Image(7),
          Image(8), Image(9)}},
        {"negative", "-4", 2, {}},
    };
    for (const EditedList& e : lists) {
        SCOPED_TRACE(e.name);
        TempDir dir;
        const std::string list = dir.File("LastFlash.ini");
        std::string text = "[File Number]\r\nn=" + e.count + "\r\n[LastFile]\r\n";
        for (int i = 0; i < e.present; ++i) {
            text += "File " + std::to_string(i) + "=" + Image(i) + "\r\n";
        }
        WriteText(list, text);

        EXPECT_EQ(LoadRecent(list), e.loaded);
        EXPECT_EQ(Count(list), static_cast<int>(e.loaded.size()));
        EXPECT_EQ(Choose(list, "/tmp/chosen.bin"), "/tmp/chosen.bin");
        EXPECT_EQ(LoadRecent(list).back(), "/tmp/chosen.bin");
    }
}

TEST(RecentFiles, AMissingEntryOfAWrittenListReadsAsEmpty) {
    TempDir dir;
    const std::string list = dir.File("LastFlash.ini");
    WriteText(list, "[File Number]\r\nn=2\r\n[LastFile]\r\nFile 1=/a.hex\r\n");

    EXPECT_EQ(LoadRecent(list), (std::vector<std::string>{"", "/a.hex"}));
}

}  // namespace
}  // namespace pravix
