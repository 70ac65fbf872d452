#include "port/cable_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/program_dir.h"
#include "port/cable_config.h"
#include "test_support.h"
#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

using testing::Fixture;

// Each row is a cable file and the port kind that reads it; what the check finds is
// what keeps every job from failing as "no chip answers" for a reason of the file's.
TEST(CableCheck, FindsWhatMakesACableFileUnusableForThePortThatReadsIt) {
    const std::string pins = "[引脚控制]\r\n";
    struct Case {
        const char* name;
        std::string file;  // "" = no file at all
        PortKind kind;
        CableFault fault;
        std::string key = "";
        int value = 0;
        bool mayBeUnwired = false;
        int line = 0;
        std::string given = "";
    };
    const Case cases[] = {
        {"no file", "", PortKind::Ppdev, CableFault::None},
        {"one key, the others by default", pins + "OE=14\r\n", PortKind::Ppdev, CableFault::None},
        {"LE2 and OE2 not wired", pins + "LE2=0\r\nOE2=0\r\n", PortKind::Simulated, CableFault::None},
        {"MISO on a data pin reads what the port drives", pins + "MISO=9\r\n", PortKind::Ppdev, CableFault::None},
        {"empty", " \r\n; nothing yet\r\n", PortKind::Ppdev, CableFault::NoEntries},
        {"only sections of other programs", "[ISP]\r\ndevice=io\r\n", PortKind::Ppdev, CableFault::NoEntries},
        {"NUL bytes", std::string("[\0\0\0", 4), PortKind::Ppdev, CableFault::NotText, "", 0, false, 1},
        {"cut off", pins + "MOSI=2\r\nMIS", PortKind::Ppdev, CableFault::BadLine, "", 0, false, 3},
        {"MOSI on pin 999", pins + "MOSI=999\r\n", PortKind::Ppdev, CableFault::NotAPin, "MOSI", 999},
        {"SCK not wired", pins + "SCK=0\r\n", PortKind::DirectIo, CableFault::Unwired, "SCK", 0},
        {"RST on an input pin", pins + "RST=11\r\n", PortKind::Simulated, CableFault::NotAnOutput, "RST", 11},
        {"MISO not wired", pins + "MISO=0\r\n", PortKind::Ppdev, CableFault::Unwired, "MISO", 0},
        {"MISO past pin 17", pins + "MISO=18\r\n", PortKind::Ppdev, CableFault::NotAPin, "MISO", 18},
        {"OE on an input pin", pins + "OE=15\r\n", PortKind::Ppdev, CableFault::NotAnOutput, "OE", 15, true},
        {"R2 below 0", pins + "R2=-1\r\n", PortKind::Ppdev, CableFault::NotAPin, "R2", -1, true},
        // Such a value would read as the key's default, a line the user never chose.
        {"MOSI too long for a number", pins + "MOSI=4294967298\r\n", PortKind::Ppdev, CableFault::NotANumber, "MOSI",
         0, false, 0, "4294967298"},
        {"LE with a letter for a digit", pins + "LE=1O\r\n", PortKind::Ppdev, CableFault::NotANumber, "LE", 0, true, 0,
         "1O"},
        {"a latch level in words", "[锁存控制(LE)]\r\nEnable=high\r\n", PortKind::Ppdev, CableFault::NotANumber,
         "Enable", 0, false, 0, "high"},
        {"a GPIO line in hexadecimal", "[gpio]\r\nSCK=0x11\r\n", PortKind::Gpio, CableFault::NotANumber, "SCK", 0,
         false, 0, "0x11"},
        {"the SPI programmer's reset line", "[spi]\r\nRST=GPIO24\r\n", PortKind::Spi, CableFault::NotANumber, "RST",
         0, false, 0, "GPIO24"},
        {"an empty value keeps its default", pins + "MOSI=\r\nSCK=5\r\n", PortKind::Ppdev, CableFault::None},
        // The parallel-port map means nothing to a GPIO or FTDI cable, and back.
        {"a bad pin on a GPIO cable", pins + "MOSI=999\r\n", PortKind::Gpio, CableFault::None},
        {"RST not wired on the GPIO chip", "[gpio]\r\nRST=-1\r\n", PortKind::Gpio, CableFault::Unwired, "RST", -1},
        {"... nor on the FTDI chip", "[ftdi]\r\nMISO=-5\r\n", PortKind::Ftdi, CableFault::Unwired, "MISO", -1},
        {"the same on the parallel port", "[gpio]\r\nRST=-1\r\n", PortKind::Ppdev, CableFault::None},
        {"only the SPI programmer's reset line", "[spi]\r\nRST=24\r\n", PortKind::Spi, CableFault::None},
        {"no reset line for the SPI programmer", "[spi]\r\nRST=-1\r\n", PortKind::Spi, CableFault::Unwired, "RST", -1},
        {"a bad pin under an Arduino, which has its own wiring", pins + "MOSI=999\r\n", PortKind::Arduino,
         CableFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.File("ispconfig.ini");
        if (!c.file.empty()) testing::WriteText(path, c.file);
        const CableError error = CheckCableFile(path, c.kind);
        EXPECT_EQ(error.fault, c.fault);
        EXPECT_EQ(std::string(error.key), c.key);
        EXPECT_EQ(error.value, c.value);
        EXPECT_EQ(error.mayBeUnwired, c.mayBeUnwired);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.given, c.given);
    }
}

TEST(CableCheck, TheShippedFileAndTheFixturesServeEveryPortTheyDescribe) {
    // Built beside the tests as it is beside the programs, in GBK.
    const std::string shipped = ProgramDirectory() + kDefaultCableFileName;
    for (const PortKind kind : {PortKind::Ppdev, PortKind::Gpio, PortKind::Ftdi}) {
        EXPECT_EQ(CheckCableFile(shipped, kind).fault, CableFault::None);
    }
    for (const char* file : {"cable/only_oe_on_pin_14_gbk.ini", "cable/utf8_with_bom.ini",
                             "cable/utf8_without_bom.ini", "cable/two_latches.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(CheckCableFile(Fixture(file), PortKind::Ppdev).fault, CableFault::None);
    }
}

}  // namespace
}  // namespace pravix
