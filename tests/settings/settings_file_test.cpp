#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_open_counter.h"
#include "tests/support/temp_dir.h"
#include "platform/ini_profile.h"
#include "platform/text_codec.h"

namespace pravix {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The file's lines that hold a section or a key, in file order, as "[SECTION]" and
// "key=value" with the blanks around '=' removed.
std::vector<std::string> KeyLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadText(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = line.substr(0, equals);
            std::string value = line.substr(equals + 1);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            line = key + "=" + value;
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST(SettingsFile, AFirstRunGetsTheDefaultsAndTheCloseWritesEveryKey) {
    TempDir dir;
    const std::string path = dir.File("setting.ini");

    const Settings settings = LoadSettings(path);
    EXPECT_EQ(settings.config, "");
    EXPECT_EQ(settings.device, "");
    EXPECT_EQ(settings.port, 888);
    EXPECT_EQ(settings.hotkeyKey, 'P');
    ASSERT_TRUE(SaveSettings(path, settings));

    const std::vector<std::string> expected = {
        "[ISP]", "config=", "port=888", "speed=0", "device=", "language=",
        "[PROG]", "detect=1", "detect detail=1", "open eeprom=1", "open flash=1",
        "erase eeprom=1", "erase flash=1", "write eeprom=1", "write flash=1", "write op=0",
        "check eeprom=1", "check flash=1", "check detail=1", "verify after write=1",
        "chip select=0",
        "[HOTKEY]", "key=80", "alt=0", "ctrl=1", "shift=0", "enable=0",
        "[SOUND]", "enable=1",
    };
    EXPECT_EQ(KeyLines(path), expected);
}

TEST(SettingsFile, ALoadReadsTheFileOnceForAllItsKeys) {
    TempDir dir;
    const std::string path = dir.File("setting.ini");
    Settings written;
    written.speed = 40;
    written.device = "sim:ATmega8";
    ASSERT_TRUE(SaveSettings(path, written));
    testing::FileOpenCounter counter(path);
    if (!counter.Watching()) GTEST_SKIP() << "no inotify here to count the reads";

    const Settings settings = LoadSettings(path);
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_EQ(settings.speed, 40);
    EXPECT_EQ(settings.device, "sim:ATmega8");
}

TEST(SettingsFile, WritesBackWhatItReadEvenWhereOnlyZeroOrOneMakesSense) {
    TempDir dir;
    const std::string path = dir.File("setting.ini");
    WriteText(path,
              "[ISP]\r\nport=632\r\nspeed=40\r\ndevice=sim:ATmega8\r\nlanguage=fr\r\n"
              "[PROG]\r\ndetect detail=7\r\ncheck detail=5\r\nchip select=12\r\n"
              "[HOTKEY]\r\nkey=379\r\n[SOUND]\r\nenable=0\r\n");

    const Settings settings = LoadSettings(path);
    EXPECT_EQ(settings.device, "sim:ATmega8");
    EXPECT_EQ(settings.port, 632);
    ASSERT_TRUE(SaveSettings(path, settings));

    EXPECT_EQ(GetProfileInt(path, "PROG", "detect detail", 0), 7);
    EXPECT_EQ(GetProfileInt(path, "PROG", "check detail", 0), 5);
    EXPECT_EQ(GetProfileInt(path, "PROG", "chip select", 0), 12);
    EXPECT_EQ(GetProfileInt(path, "HOTKEY", "key", 0), 379);
    EXPECT_EQ(GetProfileInt(path, "ISP", "speed", 0), 40);
    EXPECT_EQ(GetProfileInt(path, "SOUND", "enable", 1), 0);
    EXPECT_EQ(GetProfileString(path, "ISP", "device", ""), "sim:ATmega8");
    // A language this version does not know means "follow the system" and stays.
    EXPECT_EQ(GetProfileString(path, "ISP", "language", ""), "fr");
}

// The one newer flag: nothing was ever written to it by hand, so it is 1 or 0.
TEST(SettingsFile, VerifyAfterWriteIsOnByDefaultAndWrittenAsOneOrZero) {
    struct VerifyCase {
        std::string_view text;  // the [PROG] section's lines
        int value;
    };
    const VerifyCase cases[] = {
        {"", 1}, {"verify after write=0\r\n", 0}, {"verify after write=1\r\n", 1}, {"verify after write=7\r\n", 1},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir.File("setting.ini");
        WriteText(path, "[PROG]\r\n" + std::string(c.text));
        const Settings settings = LoadSettings(path);
        EXPECT_EQ(settings.verifyAfterWrite, c.value);
        ASSERT_TRUE(SaveSettings(path, settings));
        EXPECT_EQ(GetProfileInt(path, "PROG", "verify after write", -1), c.value);
    }
}

TEST(SettingsFile, KeepsTheCableFilePathWholeAndInGbkOnDisk) {
    struct PathCase {
        std::string_view name;
        std::string config;
    };
    std::string longPath = "/home/user";
    while (longPath.size() < 300) longPath += "/a-rather-long-folder-name";
    longPath += "/ispconfig.ini";
    const PathCase cases[] = {
        {"Chinese folder names", "/home/用户/下载线/ispconfig.ini"},
        {"longer than three hundred bytes", longPath},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("setting.ini");
        Settings settings;
        settings.config = c.config;

        ASSERT_TRUE(SaveSettings(path, settings));

        EXPECT_EQ(LoadSettings(path).config, c.config);
        const std::string onDisk = ReadText(path);
        EXPECT_NE(onDisk.find(Utf8ToGbk(c.config).value()), std::string::npos);
    }
}

TEST(SettingsFile, TurnsTheSpeedIntoALineDelayAndTellsOfASpeedOutsideTheSlidersRange) {
    struct SpeedCase {
        std::string_view speed;
        int delayUs;
        bool outOfRange;
    };
    const SpeedCase cases[] = {
        {"0", 100, false},          {"100", 0, false},          {"37", 63, false},
        {"0100", 0, false},         {"-20", 100, true},         {"250", 100, true},
        {"2147483647", 100, true},  {"4294967396", 100, true},  {"100x", 100, true},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.speed);
        TempDir dir;
        const std::string path = dir.File("setting.ini");
        WriteText(path, "[ISP]\r\nconfig=/opt/cable.ini\r\nport=632\r\nspeed=" + std::string(c.speed) +
                            "\r\n[PROG]\r\ncheck detail=3\r\n[SOUND]\r\nenable=0\r\n");
        std::vector<SettingOutOfRange> outOfRange;
        const Settings settings = LoadSettings(path, &outOfRange);

        const EngineOptions options = EngineOptionsOf(settings);
        const PortChoice port = PortChoiceOf(settings, "sim:ATmega8");

        EXPECT_EQ(options.lineDelayUs, c.delayUs);
        EXPECT_TRUE(options.detailReport);
        EXPECT_FALSE(options.soundEnabled);
        EXPECT_EQ(port.cableFile, "/opt/cable.ini");
        EXPECT_EQ(port.base, 632);
        EXPECT_EQ(port.device, "sim:ATmega8");
        std::vector<SettingOutOfRange> expected;
        if (c.outOfRange) expected.push_back({"ISP", "speed", std::string(c.speed), 0, 100, 0});
        EXPECT_EQ(outOfRange, expected);
    }
}

// A number too long for its field would wrap to some other value; any other key
// then reads as its default and is named, as the speed is. A port address that is a
// number is kept, for the programs to refuse where they open the port.
TEST(SettingsFile, ANumberThatIsNoValueOfItsKeyReadsAsTheDefaultAndIsNamed) {
    TempDir dir;
    const std::string path = dir.File("setting.ini");
    WriteText(path,
              "[ISP]\r\nport=70000\r\n[PROG]\r\ndetect=4294967297\r\nchip select=2x\r\n"
              "[HOTKEY]\r\nkey=0x50\r\n");
    std::vector<SettingOutOfRange> outOfRange;
    const Settings settings = LoadSettings(path, &outOfRange);
    EXPECT_EQ(settings.port, 70000);
    EXPECT_EQ(settings.detect, 1);
    EXPECT_EQ(settings.chipSelect, 0);
    EXPECT_EQ(settings.hotkeyKey, 0x50);
    const std::vector<SettingOutOfRange> expected = {
        {"PROG", "detect", "4294967297", INT_MIN, INT_MAX, 1},
        {"PROG", "chip select", "2x", INT_MIN, INT_MAX, 0},
        {"HOTKEY", "key", "0x50", INT_MIN, INT_MAX, 0x50},
    };
    EXPECT_EQ(outOfRange, expected);

    WriteText(path, "[ISP]\r\nport=0x378\r\n");
    outOfRange.clear();
    EXPECT_EQ(LoadSettings(path, &outOfRange).port, 888);
    EXPECT_EQ(outOfRange, (std::vector<SettingOutOfRange>{{"ISP", "port", "0x378", 0, 65535, 888}}));
}

// What the programs do at start-up: one read gives the settings and everything that
// is wrong with the file, checked before any value of it is used.
TEST(SettingsFile, AStartUpReadsTheFileOnceAndUsesNothingOfAFileThatIsNoText) {
    struct ReadCase {
        const char* name;
        std::string bytes;
        IniTextFault notText;
        std::string language;
        std::size_t outOfRange;
    };
    const ReadCase cases[] = {
        {"good", "[ISP]\r\nlanguage=en\r\nspeed=40\r\n", IniTextFault::None, "en", 0},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[ISP]\r\nlanguage=en\r\n", IniTextFault::None, "en", 0},
        {"a wrapped speed", "[ISP]\r\nlanguage=en\r\nspeed=4294967396\r\n", IniTextFault::None, "en", 1},
        {"binary", std::string("[ISP]\r\nlanguage=en\r\nspeed=-1\r\n\0\0", 32), IniTextFault::NulByte, "", 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("setting.ini");
        WriteText(path, c.bytes);
        testing::FileOpenCounter counter(path);
        const SettingsRead read = ReadSettingsFile(path);
        if (counter.Watching()) {
            EXPECT_EQ(counter.Opens(), 1);
        }
        EXPECT_EQ(read.readError.fault, ReadFault::None);
        EXPECT_EQ(read.notText.fault, c.notText);
        EXPECT_EQ(read.settings.language, c.language);
        EXPECT_EQ(read.outOfRange.size(), c.outOfRange);
    }
    TempDir dir;
    const SettingsRead firstRun = ReadSettingsFile(dir.File("setting.ini"));
    EXPECT_EQ(firstRun.readError.fault, ReadFault::Missing);
    EXPECT_EQ(firstRun.settings, Settings{});
    EXPECT_EQ(ReadSettingsFile(dir.Path()).readError.fault, ReadFault::Folder);
}

}  // namespace
}  // namespace pravix
