#include "platform/ini_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

// A fresh folder per test, removed with everything in it afterwards.
class IniProfile : public ::testing::Test {
protected:
    std::string PathWith(const std::string& bytes) {
        const std::string path = dir_.File("file" + std::to_string(++files_) + ".ini");
        testing::WriteText(path, bytes);
        return path;
    }
    std::string Missing() const { return dir_.File("missing.ini"); }
    static std::string Contents(const std::string& path) { return testing::ReadText(path); }

    testing::TempDir dir_;
    const std::string folder_ = dir_.Path() + "/";
    int files_ = 0;
};

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* value;  // with the default "dflt"
};

const ReadCase kReadCases[] = {
    {"plain entry", "[ISP]\r\nconfig=cable.ini\r\n", "ISP", "config", "cable.ini"},
    {"section name in another case", "[isp]\nconfig=a\n", "ISP", "config", "a"},
    {"key name in another case", "[ISP]\nCONFIG=a\n", "ISP", "Config", "a"},
    {"blanks around key and value", "[ISP]\n  config \t=  a b  \r\n", "ISP", "config", "a b"},
    {"blanks inside the brackets", "[ ISP ]\nconfig=a\n", "ISP", "config", "a"},
    {"quotes around the value are dropped", "[ISP]\nconfig=\" a \"\n", "ISP", "config", " a "},
    {"unmatched quote stays", "[ISP]\nconfig=\"a\n", "ISP", "config", "\"a"},
    {"empty value", "[ISP]\nconfig=\n", "ISP", "config", ""},
    {"missing key", "[ISP]\nport=888\n", "ISP", "config", "dflt"},
    {"missing section", "[Other]\nconfig=a\n", "ISP", "config", "dflt"},
    {"key of the same name in another section", "[Other]\nconfig=a\n[ISP]\n", "ISP", "config", "dflt"},
    {"first of two equal keys", "[ISP]\nconfig=a\nconfig=b\n", "ISP", "config", "a"},
    {"first of two equal sections", "[ISP]\nconfig=a\n[ISP]\nconfig=b\n", "ISP", "config", "a"},
    {"commented-out key", "[ISP]\n;config=a\n", "ISP", "config", "dflt"},
    {"key before any section", "config=a\n[ISP]\n", "ISP", "config", "dflt"},
    {"line without equals sign", "[ISP]\nconfig\n", "ISP", "config", "dflt"},
    {"equals sign inside the value", "[ISP]\nconfig=a=b\n", "ISP", "config", "a=b"},
    {"last line without line end", "[ISP]\nconfig=a", "ISP", "config", "a"},
    {"GBK section and value", "[\xD2\xFD\xBD\xC5\xBF\xD8\xD6\xC6]\nMOSI=\xD2\xFD\n", "引脚控制", "MOSI", "引"},
    {"UTF-8 without byte-order mark", "[引脚控制]\nMOSI=引\n", "引脚控制", "mosi", "引"},
    {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[引脚控制]\nMOSI=7\n", "引脚控制", "MOSI", "7"},
    {"a prefix of a section name is another name", "[引脚控制]\nMOSI=7\n", "引脚控", "MOSI", "dflt"},
};

TEST_F(IniProfile, ReadsStringsByTheRulesOfTheSuitesIniFiles) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetProfileString(PathWith(c.file), c.section, c.key, "dflt"), c.value);
    }
    EXPECT_EQ(GetProfileString(Missing(), "ISP", "config", "dflt"), "dflt");
}

// A number that does not fit, or is not a number, must never come back as some other
// value: it reads as the default, and a caller that asks is told of it.
TEST_F(IniProfile, ReadsOnlyWholeDecimalNumbersThatFitAndNamesEveryOther) {
    struct NumberCase {
        const char* text;
        std::optional<int> number;  // nullopt: the default, reported
    };
    const NumberCase cases[] = {
        {"888", 888},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT_MIN},
        {"-2147483649", std::nullopt},
        {"4294967295", std::nullopt},
        {"4294967396", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"007", 7},
        {"0000000000000000000042", 42},
        {"  42  ", 42},
        {"\" 15 \"", 15},
        {"+7", 7},
        {"-5", -5},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"++5", std::nullopt},
        {"5-", std::nullopt},
        {"+", std::nullopt},
        {"4 2", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"0x378", std::nullopt},
        {"3.9", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = PathWith(std::string("[ISP]\nspeed=") + c.text + "\n");
        EXPECT_EQ(GetProfileInt(path, "isp", "SPEED", -9), c.number.value_or(-9));
        std::vector<IniBadNumber> bad;
        EXPECT_EQ(ProfileFile(path).GetCheckedInt("ISP", "speed", -9, IniRange{}, &bad), c.number.value_or(-9));
        std::vector<IniBadNumber> expected;
        if (!c.number) expected.push_back({"ISP", "speed", c.text, INT_MIN, INT_MAX, -9});
        EXPECT_EQ(bad, expected);
    }
}

// Empty or missing is no slip: the default, without a word.
TEST_F(IniProfile, AnEmptyOrMissingNumberReadsAsTheDefaultUnreported) {
    for (const std::string& path : {Missing(), PathWith("[ISP]\n"), PathWith("[ISP]\nspeed=\n"),
                                    PathWith("[ISP]\nspeed=   \n"), PathWith("[ISP]\nspeed=\"\"\n")}) {
        SCOPED_TRACE(Contents(path));
        std::vector<IniBadNumber> bad;
        EXPECT_EQ(ProfileFile(path).GetCheckedInt("ISP", "speed", 50, {0, 100}, &bad), 50);
        EXPECT_TRUE(bad.empty());
    }
}

TEST_F(IniProfile, ACheckedNumberOutsideItsRangeReadsAsTheDefaultAndIsReported) {
    const struct {
        const char* text;
        int read;
    } cases[] = {{"0", 0}, {"100", 100}, {"-1", 50}, {"101", 50}, {"4294967396", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ProfileFile file(PathWith(std::string("[ISP]\nspeed=") + c.text + "\n"));
        std::vector<IniBadNumber> bad;
        EXPECT_EQ(file.GetCheckedInt("ISP", "speed", 50, {0, 100}, &bad), c.read);
        std::vector<IniBadNumber> expected;
        if (c.read == 50) expected.push_back({"ISP", "speed", c.text, 0, 100, 50});
        EXPECT_EQ(bad, expected);
    }
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

const WriteCase kWriteCases[] = {
    {"replaces the value and keeps every other line",
     "; settings\r\n[ISP]\r\nport=888\r\nspeed=50\r\n\r\n[Other]\r\nx=1\r\n", "ISP", "speed", "80",
     "; settings\r\n[ISP]\r\nport=888\r\nspeed=80\r\n\r\n[Other]\r\nx=1\r\n"},
    {"keeps the key's spelling and spacing", "[isp]\nSpeed = 50  \n", "ISP", "speed", "7",
     "[isp]\nSpeed = 7\n"},
    {"adds a key at the end of its section, before the blank lines",
     "[ISP]\r\nport=888\r\n\r\n[Other]\r\nx=1\r\n", "ISP", "speed", "50",
     "[ISP]\r\nport=888\r\nspeed=50\r\n\r\n[Other]\r\nx=1\r\n"},
    {"adds a section at the end", "[ISP]\r\nport=888\r\n", "Hotkey", "key", "F5",
     "[ISP]\r\nport=888\r\n\r\n[Hotkey]\r\nkey=F5\r\n"},
    {"adds a line end to a last line without one", "[ISP]\nport=888", "ISP", "speed", "1",
     "[ISP]\nport=888\nspeed=1\n"},
    {"writes GBK into a GBK file", "[ISP]\r\n", "ISP", "config", "线缆.ini",
     "[ISP]\r\nconfig=\xCF\xDF\xC0\xC2.ini\r\n"},
    {"keeps bytes that are not GBK as they were", "; \xFF\r\n[ISP]\r\nport=1\r\n", "ISP", "port", "2",
     "; \xFF\r\n[ISP]\r\nport=2\r\n"},
    {"keeps a UTF-8 file in UTF-8", "\xEF\xBB\xBF[引脚控制]\nMOSI=2\n", "引脚控制", "mosi", "7",
     "\xEF\xBB\xBF[引脚控制]\nMOSI=7\n"},
    {"empty file", "", "ISP", "port", "888", "[ISP]\r\nport=888\r\n"},
};

TEST_F(IniProfile, WritesChangeOnlyTheEntryTheyWrite) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathWith(c.before);
        EXPECT_TRUE(WriteProfileString(path, c.section, c.key, c.value));
        EXPECT_EQ(Contents(path), c.after);
        EXPECT_EQ(GetProfileString(path, c.section, c.key, "dflt"), c.value);
    }
}

TEST_F(IniProfile, AWriteCreatesAMissingFileInGbk) {
    EXPECT_TRUE(WriteProfileString(Missing(), "输出控制(OE)", "Enable", "1"));
    EXPECT_EQ(Contents(Missing()), "[\xCA\xE4\xB3\xF6\xBF\xD8\xD6\xC6(OE)]\r\nEnable=1\r\n");
}

TEST_F(IniProfile, AValueGbkCannotHoldLeavesTheFileAsItWas) {
    const std::string path = PathWith("[ISP]\r\nconfig=a\r\n");
    EXPECT_FALSE(WriteProfileString(path, "ISP", "config", "\xF0\x9F\x98\x80"));
    EXPECT_EQ(Contents(path), "[ISP]\r\nconfig=a\r\n");
}

TEST_F(IniProfile, ABatchWritesEveryValueItCanAndSkipsOneGbkCannotHold) {
    const std::string path = PathWith("; kept\r\n[ISP]\r\nport=888\r\n");
    const ProfileEntry entries[] = {
        {"ISP", "config", "\xF0\x9F\x98\x80"},  // an emoji: no GBK form
        {"ISP", "port", "632"},
        {"SOUND", "enable", "0"},
    };
    EXPECT_FALSE(WriteProfileStrings(path, entries));
    EXPECT_EQ(Contents(path), "; kept\r\n[ISP]\r\nport=632\r\n\r\n[SOUND]\r\nenable=0\r\n");
}

TEST_F(IniProfile, AWriteLeavesNoTemporaryFileAndKeepsThePermissions) {
    const std::string path = PathWith("[ISP]\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(WriteProfileString(path, "ISP", "port", "888"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    const int files = std::system(("test $(ls -A '" + folder_ + "' | wc -l) -eq 1").c_str());
    EXPECT_EQ(files, 0);
}

TEST_F(IniProfile, AWriteIntoAFolderThatDoesNotExistFails) {
    EXPECT_FALSE(WriteProfileString(folder_ + "no/such/folder.ini", "ISP", "port", "888"));
}

// What is no INI file reads as defaults at once and is never replaced: the reader
// must neither wait for a FIFO's writer nor read an endless device until memory ends.
TEST_F(IniProfile, WhatIsNoRegularFileReadsAsDefaultsAndIsNotReplaced) {
    const std::string fifo = folder_ + "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string oversize = PathWith("[ISP]\nport=1\n" + std::string(kIniFileLimit, ';'));
    const struct {
        const char* name;
        std::string path;
        ReadFault fault;
    } cases[] = {
        {"FIFO", fifo, ReadFault::NotRegular},
        {"endless device", "/dev/zero", ReadFault::NotRegular},
        {"folder", folder_, ReadFault::Folder},
        {"over-size file", oversize, ReadFault::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::alarm(60);  // a reader hanging on the FIFO fails here instead of hanging
        EXPECT_EQ(GetProfileInt(c.path, "ISP", "port", 888), 888);
        EXPECT_EQ(CheckProfileFile(c.path).fault, c.fault);
        struct stat before {};
        ::lstat(c.path.c_str(), &before);
        EXPECT_FALSE(WriteProfileString(c.path, "ISP", "port", "1"));
        struct stat after {};
        ::lstat(c.path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        ::alarm(0);
    }
    EXPECT_EQ(CheckProfileFile(Missing()).fault, ReadFault::Missing);
}

// What the profile reader would take for a file without keys, or find keys in by
// chance, is told apart from text before a program relies on it.
TEST(IniText, TellsTextFromWhatNoEditorWroteAsText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool wholeLines;
        IniTextFault fault;
        int line;
    };
    const Case cases[] = {
        {"GBK text with CR LF", "[\xD2\xFD\xBD\xC5\xBF\xD8\xD6\xC6]\r\nMOSI=2\r\n", true, IniTextFault::None, 0},
        {"comments, blanks, tabs and a last line without its end", "; a\n# b\n\n\t[ISP] ; c\nport = 1", true,
         IniTextFault::None, 0},
        {"an end-of-file mark", "[ISP]\r\nport=1\r\n\x1A", true, IniTextFault::None, 0},
        {"UTF-16 with its mark", std::string("\xFF\xFE[\0I\0]\0", 8), false, IniTextFault::Utf16, 1},
        {"UTF-16 without a mark", std::string("[\0I\0]\0", 6), false, IniTextFault::NulByte, 1},
        {"a NUL byte on the third line", std::string("[ISP]\nport=1\nspeed\0=1\n", 22), false,
         IniTextFault::NulByte, 3},
        {"binary", "\x7F" "ELF\x02\x01\x01\x00", false, IniTextFault::ControlByte, 1},
        {"a line that is nothing", "[ISP]\nport=1\nMIS", true, IniTextFault::BadLine, 3},
        {"a section cut off", "[ISP]\nport=1\n[引脚", true, IniTextFault::BadLine, 3},
        {"... which the settings do not mind", "[ISP]\nport=1\n[引脚", false, IniTextFault::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniTextError error = CheckIniText(c.bytes, c.wholeLines);
        EXPECT_EQ(error.fault, c.fault);
        EXPECT_EQ(error.line, c.line);
    }
}

}  // namespace
}  // namespace pravix
