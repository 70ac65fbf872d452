#include "port/cable_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/program_dir.h"
#include "port/serial_line.h"
#include "test_support.h"
#include "tests/support/file_open_counter.h"
#include "tests/support/temp_dir.h"

namespace pravix {
namespace {

using testing::AttachRecorder;
using testing::Fixture;

std::vector<int> Fields(const CableConfig& c) {
    return {c.mosi, c.miso,     c.rst,       c.sck,      c.le,      c.le2,       c.oe,
            c.oe2,  c.r1,       c.r2,        c.leEnable, c.leDisable, c.oeEnable, c.oeDisable};
}

TEST(CableConfig, WithoutAFileEveryLineHasItsDefault) {
    const CableConfig cable = ReadCableConfig(Fixture("cable/no_such_file.ini"));
    //                                mosi miso rst sck le le2 oe oe2 r1 r2 leE leD oeE oeD
    EXPECT_EQ(Fields(cable), (std::vector<int>{2, 15, 16, 5, 17, 0, 1, 0, 3, 4, 1, 1, 0, 1}));
}

TEST(CableConfig, ReadsGbkAndUtf8FilesAndKeepsDefaultsForWhatIsMissing) {
    struct Case {
        const char* file;
        std::vector<int> fields;
    };
    const Case cases[] = {
        {"cable/only_oe_on_pin_14_gbk.ini", {2, 15, 16, 5, 17, 0, 14, 0, 3, 4, 1, 1, 0, 1}},
        {"cable/utf8_with_bom.ini", {7, 11, 16, 6, 17, 0, 1, 0, 3, 4, 0, 1, 1, 0}},
        {"cable/utf8_without_bom.ini", {2, 15, 9, 5, 17, 0, 1, 0, 3, 4, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Fields(ReadCableConfig(Fixture(c.file))), c.fields);
    }
}

TEST(CableConfig, TheShippedCableFileSpellsOutTheDefaultCableInGbk) {
    // Built beside the tests as it is beside the programs; every key must be in it, so
    // defaults that cannot occur in a file show one that was missed.
    const std::string shipped = ProgramDirectory() + kDefaultCableFileName;
    CableConfig absent;
    for (int* field : {&absent.mosi, &absent.miso, &absent.rst, &absent.sck, &absent.le, &absent.le2,
                       &absent.oe, &absent.oe2, &absent.r1, &absent.r2, &absent.leEnable,
                       &absent.leDisable, &absent.oeEnable, &absent.oeDisable}) {
        *field = -1;
    }
    EXPECT_EQ(Fields(ReadCableConfig(shipped, absent)), Fields(CableConfig{}));
    const std::string bytes = testing::ReadText(shipped);
    EXPECT_NE(bytes.find("[\xD2\xFD\xBD\xC5\xBF\xD8\xD6\xC6]"), std::string::npos) << "[引脚控制] in GBK";
}

TEST(CableConfig, ReadsTheFileOnceForAllItsLines) {
    const std::string path = Fixture("cable/two_latches.ini");
    testing::FileOpenCounter counter(path);
    if (!counter.Watching()) GTEST_SKIP() << "no inotify here to count the reads";
    const CableConfig cable = ReadCableConfig(path);
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_NE(cable.le2, 0);
}

TEST(CableConfig, AFileOverridesTheCallersOwnDefaults) {
    CableConfig testerDefaults;
    testerDefaults.mosi = 7;
    testerDefaults.oe = 0;
    const CableConfig cable = ReadCableConfig(Fixture("cable/only_oe_on_pin_14_gbk.ini"), testerDefaults);
    EXPECT_EQ(cable.mosi, 7);
    EXPECT_EQ(cable.oe, 14);
}

TEST(CableConfig, LoadingTheDefaultCableDrivesOnlyPin17High) {
    VirtualClock clock;
    SerialLine line(clock);
    RecordingPortIo& io = AttachRecorder(line);
    line.cable = ReadCableConfig(Fixture("cable/no_such_file.ini"));
    line.EnableLatches();
    EXPECT_EQ(io.Accesses(), (std::vector<RecordingPortIo::Access>{
                                 {true, PortRegister::Control, 0x00}}));
}

TEST(CableConfig, LoadingDrivesBothLatchLinesToTheEnableLevel) {
    VirtualClock clock;
    SerialLine line(clock);
    RecordingPortIo& io = AttachRecorder(line);
    line.cable = ReadCableConfig(Fixture("cable/utf8_with_bom.ini"));
    line.EnableLatches();
    // LE enable level 0 in that file: pin 17 low sets its inverted bit.
    EXPECT_EQ(io.Writes(PortRegister::Control), std::vector<std::uint8_t>{0x08});
    EXPECT_EQ(line.cable.mosi, 7);

    SerialLine second(clock);
    RecordingPortIo& io2 = AttachRecorder(second);
    second.cable.le2 = 3;
    second.cable = ReadCableConfig(Fixture("cable/two_latches.ini"));
    second.EnableLatches();
    EXPECT_EQ(io2.Writes(PortRegister::Control), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(io2.Writes(PortRegister::Data), std::vector<std::uint8_t>{0x40});
}

std::vector<int> Lines(const LineMap& m) {
    return {m.mosi, m.miso, m.rst, m.sck, m.le, m.le2, m.oe, m.oe2, m.r1, m.r2};
}

TEST(CableConfig, LineMapsComeFromTheirOwnSectionsWithMinusOneForNoLine) {
    //                                       mosi miso rst sck le le2 oe oe2 r1 r2
    const std::vector<int> piHeader{10, 9, 25, 11, -1, -1, -1, -1, -1, -1};
    const std::vector<int> ft232r{2, 1, 4, 0, -1, -1, -1, -1, -1, -1};
    const CableConfig none = ReadCableConfig(Fixture("cable/no_such_file.ini"));
    EXPECT_EQ(Lines(none.gpio), piHeader);
    EXPECT_EQ(Lines(none.ftdi), ft232r);

    // Line 0 is a line; any negative number is none; a key left out keeps its default;
    // the pin section is untouched by the others.
    const CableConfig cable = ReadCableConfig(Fixture("cable/line_maps.ini"));
    EXPECT_EQ(Lines(cable.gpio), (std::vector<int>{0, -1, -1, 1, 5, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Lines(cable.ftdi), (std::vector<int>{3, 1, 4, 0, -1, -1, 6, -1, -1, -1}));
    EXPECT_EQ(cable.mosi, 7);
    EXPECT_EQ(cable.sck, 5);

    // The shipped file spells out both maps.
    CableConfig absent;
    absent.gpio = LineMap{.mosi = 99, .miso = 99, .rst = 99, .sck = 99, .le = 99, .le2 = 99,
                          .oe = 99, .oe2 = 99, .r1 = 99, .r2 = 99};
    absent.ftdi = absent.gpio;
    const CableConfig shipped = ReadCableConfig(ProgramDirectory() + kDefaultCableFileName, absent);
    EXPECT_EQ(Lines(shipped.gpio), piHeader);
    EXPECT_EQ(Lines(shipped.ftdi), ft232r);
}

}  // namespace
}  // namespace pravix
