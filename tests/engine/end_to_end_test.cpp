// Whole jobs on the simulated cable and chips, in virtual time: the real serial line,
// the real family algorithms, and a chip that decides for itself what it holds.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/programmer.h"
#include "images/intel_hex.h"
#include "platform/file_read.h"
#include "library/device_library.h"
#include "sim/sim_cable.h"
#include "sim/sim_chip.h"
#include "sim/simulator.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/sim_bench.h"
#include "tests/support/message_recorder.h"

namespace pravix::test {
namespace {

using Trace = std::vector<std::string>;

// One device of each family as the library describes it, and the simulated chip
// that stands for it.
struct FamilyCase {
    const char* chip;
    const char* shown;  // as detection names it, with the variants of the same signature
    std::uint32_t fid;
    std::int32_t flashSize;
    std::int32_t eepromSize;
    const char* signature;  // "" = the family cannot read it
    bool readsSettings;
    std::uint32_t shippedSettings;  // what a new chip's settings read as
};

const FamilyCase kFamilies[] = {
    {"AT89S51", "AT89S51", 0, 4096, 0, "1E,51,06", true, 0},
    {"AT89S53", "AT89S53", 1, 12288, 0, "", false, 0},
    {"AT89S8252", "AT89S8252", 2, 8192, 2048, "", false, 0},
    {"AT90S8515", "AT90S8515", 3, 8192, 512, "1E,93,01", false, 0},
    // Lock 3F, fuse low E1 and fuse high D9 or 99, every bit inverted into place.
    {"ATmega8", "ATmega8 (ATmega8A)", 4, 8192, 512, "1E,93,07", true, 0x098780},
    {"ATmega16", "ATmega16 (ATmega16A)", 5, 16384, 512, "1E,94,03", true, 0xFFD98780},
    // Fuse low 62 and fuse high DF; 6A and FF; 62 and 99.
    {"ATtiny441", "ATtiny441", 6, 4096, 256, "1E,92,15", true, 0x082740},
    {"ATtiny13", "ATtiny13 (ATtiny13A)", 7, 1024, 64, "1E,90,07", true, 0x002540},
    {"ATmega644", "ATmega644 (ATmega644A)", 8, 65536, 2048, "1E,96,09", true, 0x19A740},
};

std::vector<std::uint8_t> Pattern(std::int32_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    // Never 0xFF at the end, so that the whole pattern is written.
    bytes.back() = 0x5A;
    return bytes;
}

std::string Bytes(std::int32_t count) { return std::to_string(count) + "字节"; }

class EveryFamily : public ::testing::Test {
protected:
    VirtualTime time;
};

// The requests of the main window, one after the other, on a device of each family.
TEST_F(EveryFamily, RunsEveryRequestOfTheMainWindow) {
    for (const FamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.chip);
        Bench bench(f.chip, time.clock);
        ASSERT_TRUE(bench.opened);
        DeviceLibrary library;
        library.Add(MakeRecord(f.chip, f.fid, f.flashSize, f.eepromSize, f.signature));
        bench.programmer.SetLibrary(&library);
        const DeviceRecord& device = *library.GetAt(0);
        const bool hasSignature = f.signature[0] != '\0';
        const Trace detected = hasSignature
            ? Trace{std::string("读特征ID=") + f.signature + "\r\n",
                    std::string("检测到器件:") + f.shown + "   FLASH ROM:" + Bytes(f.flashSize) +
                        "   EEPROM:" + Bytes(f.eepromSize) + "\r\n"}
            : Trace{"该器件串行下载模式不支持读取特征ID.\r\n"};

        // "检测器件"
        EXPECT_TRUE(bench.Run(JOB_DETECT, device).ok);
        Trace expected{"NOTE_JOB_BEGIN"};
        expected.insert(expected.end(), detected.begin(), detected.end());
        expected.push_back("NOTE_JOB_END");
        EXPECT_EQ(bench.target.Trace(), expected);

        // "擦除" on a chip that held other data
        std::fill(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0x00);
        EXPECT_TRUE(bench.Run(JOB_ERASE_FLASH, device).ok);
        EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "擦除器件...", "完成\r\n", "NOTE_JOB_END"}));
        EXPECT_EQ(std::count(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0xFF), f.flashSize);

        // "写": pages of the page-wise families, and addresses above 255
        const auto image = Pattern(300, 0x21);
        std::copy(image.begin(), image.end(), bench.flash.begin());
        EXPECT_TRUE(bench.Run(JOB_WRITE_FLASH, device).ok);
        EXPECT_EQ(bench.target.Trace(),
                  (Trace{"NOTE_JOB_BEGIN", "写FLASH ROM(300字节)...", "NOTE_FLASH_WRITE_BEGIN", "完成\r\n", "NOTE_FLASH_WRITE_END", "NOTE_JOB_END"}));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.Chip().Flash().begin()));
        EXPECT_EQ(bench.Chip().Flash()[300], 0xFF);

        // "读": the whole device
        std::fill(bench.result.flashRead.begin(), bench.result.flashRead.end(), 0x00);
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, device).ok);
        EXPECT_EQ(bench.target.Trace(),
                  (Trace{"NOTE_JOB_BEGIN", "读FLASH ROM(" + Bytes(f.flashSize) + ")...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END", "NOTE_JOB_END"}));
        EXPECT_TRUE(std::equal(bench.result.flashRead.begin(),
                               bench.result.flashRead.begin() + f.flashSize, bench.Chip().Flash().begin()));

        // "校验"
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH | JOB_VERIFY_FLASH, device).ok);
        EXPECT_EQ(bench.target.Trace(),
                  (Trace{"NOTE_JOB_BEGIN", "读FLASH ROM(" + Bytes(f.flashSize) + ")...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END",
                         "校验FLASH ROM数据...", "OK\r\n", "NOTE_JOB_END"}));
        EXPECT_EQ(bench.target.WithCode(NOTE_FLASH_READ_STEP).size(), static_cast<std::size_t>(f.flashSize));

        if (f.eepromSize > 0) {
            // Erasing the EEPROM: on every part with one that is a chip erase, which
            // takes the Flash along.
            std::fill(bench.Chip().Eeprom().begin(), bench.Chip().Eeprom().end(), 0x00);
            std::fill(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0x00);
            EXPECT_TRUE(bench.Run(JOB_ERASE_EEPROM, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "擦除器件...", "完成\r\n", "NOTE_JOB_END"}));
            EXPECT_EQ(std::count(bench.Chip().Eeprom().begin(), bench.Chip().Eeprom().end(), 0xFF), f.eepromSize);
            EXPECT_EQ(std::count(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0xFF), f.flashSize);

            const auto data = Pattern(f.eepromSize, 0x40);
            std::copy(data.begin(), data.end(), bench.eeprom.begin());
            EXPECT_TRUE(bench.Run(JOB_WRITE_EEPROM, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写EEPROM(" + Bytes(f.eepromSize) + ")...", "NOTE_EEPROM_WRITE_BEGIN",
                                                   "完成\r\n", "NOTE_EEPROM_WRITE_END", "NOTE_JOB_END"}));
            EXPECT_TRUE(std::equal(data.begin(), data.end(), bench.Chip().Eeprom().begin()));

            std::fill(bench.result.eepromRead.begin(), bench.result.eepromRead.end(), 0x00);
            EXPECT_TRUE(bench.Run(JOB_READ_EEPROM | JOB_VERIFY_EEPROM, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读EEPROM(" + Bytes(f.eepromSize) + ")...", "NOTE_EEPROM_READ_BEGIN",
                                                   "完成\r\n", "NOTE_EEPROM_READ_END", "校验EEPROM数据...", "OK\r\n", "NOTE_JOB_END"}));
            EXPECT_TRUE(std::equal(data.begin(), data.end(), bench.result.eepromRead.begin()));

            EXPECT_TRUE(bench.Run(JOB_READ_EEPROM, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读EEPROM(" + Bytes(f.eepromSize) + ")...", "NOTE_EEPROM_READ_BEGIN",
                                                   "完成\r\n", "NOTE_EEPROM_READ_END", "NOTE_JOB_END"}));
        }

        // "读出" (device settings)
        if (f.readsSettings) {
            EXPECT_TRUE(bench.Run(JOB_READ_SETTINGS, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读器件设置...", "NOTE_SETTINGS_READ", "完成\r\n", "NOTE_JOB_END"}));
            EXPECT_EQ(bench.target.settingsSeen, (std::vector<std::uint32_t>{f.shippedSettings}));
            EXPECT_EQ(bench.result.settingsRead.value_or(0xDEADBEEF), f.shippedSettings);
        } else {
            EXPECT_FALSE(bench.Run(JOB_READ_SETTINGS, device).ok);
            EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "读器件设置...", "失败\r\n", "该器件系列不能读出器件设置.\r\n", "NOTE_JOB_END"}));
            EXPECT_EQ(bench.sound.played, (std::vector<std::string>{"410Hz 150ms"}));
            EXPECT_EQ(bench.target.flashes, 1);
        }

        // "写入" (device settings): detect, write, read back silently. The settings
        // the chip came with: others may lock a simulated ATmega out for good.
        bench.settingsValue = f.shippedSettings;
        EXPECT_TRUE(bench.Run(JOB_DETECT | JOB_WRITE_SETTINGS | JOB_READ_SETTINGS, device).ok);
        expected = Trace{"NOTE_JOB_BEGIN"};
        expected.insert(expected.end(), detected.begin(), detected.end());
        expected.insert(expected.end(), {"写器件设置...", "完成\r\n"});
        if (f.readsSettings) expected.push_back("NOTE_SETTINGS_READ");
        expected.push_back("NOTE_JOB_END");
        EXPECT_EQ(bench.target.Trace(), expected);
        EXPECT_EQ(bench.sound.played, (std::vector<std::string>{"2000Hz 30ms", "2000Hz 30ms", "2000Hz 30ms"}));
    }
}

// The job starts for the device chosen in the window, but the chip on the cable is
// another family's: detection picks the right record and its algorithm programs it.
TEST_F(EveryFamily, DetectionHandsTheJobToTheFamilyOfTheChipOnTheCable) {
    Bench bench("AT90S8515", time.clock);
    DeviceLibrary library;
    library.Add(MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07"));
    library.Add(MakeRecord("LOWER", 3, 8192, 512, "1e,93,01"));
    library.Add(MakeRecord("AT90S8515", 3, 8192, 512, "1E,93,01"));
    library.Add(MakeRecord("AT90S8515 again", 5, 16384, 512, "1E,93,01"));
    bench.programmer.SetLibrary(&library);
    const auto image = Pattern(200, 0x33);
    std::copy(image.begin(), image.end(), bench.flash.begin());

    const std::uint32_t bits = JOB_DETECT | JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;
    ASSERT_TRUE(bench.Run(bits, *library.GetAt(0)).ok);
    EXPECT_EQ(bench.target.Trace(),
              (Trace{"NOTE_JOB_BEGIN", "读特征ID=1E,93,01\r\n", "检测到器件:AT90S8515   FLASH ROM:8192字节   EEPROM:512字节\r\n",
                     "擦除器件...", "完成\r\n", "写FLASH ROM(200字节)...", "NOTE_FLASH_WRITE_BEGIN", "完成\r\n", "NOTE_FLASH_WRITE_END",
                     "读FLASH ROM(200字节)...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END", "校验FLASH ROM数据...", "OK\r\n", "NOTE_JOB_END"}));
    EXPECT_EQ(bench.result.device, library.GetAt(2));
    // Byte by byte: one step per byte, where the start device's family would take pages.
    EXPECT_EQ(bench.target.WithCode(NOTE_FLASH_WRITE_STEP).size(), 200u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.Chip().Flash().begin()));
}

// Bit i of the settings value is entry i of the device's options; on the ATmega8
// the low six bits are the lock bits and the next eight the fuse low byte, each set
// bit a programmed (0) bit of the device.
TEST_F(EveryFamily, WritesAndReadsBackTheFusesOfAnAtmega8) {
    Bench bench("ATmega8", time.clock);
    const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
    bench.Chip().SetFuses(0xE1, 0xD9, 0xFF);
    ASSERT_TRUE(bench.Run(JOB_READ_SETTINGS, *device).ok);
    const std::uint32_t shipped = bench.result.settingsRead.value_or(0);
    EXPECT_EQ(shipped, static_cast<std::uint32_t>(~(0x3Fu | (0xE1u << 6) | (0xD9u << 14)) & 0x3FFFFF));

    // Program fuse low bit 5 as well.
    bench.settingsValue = shipped | (1u << (6 + 5));
    ASSERT_TRUE(bench.Run(JOB_WRITE_SETTINGS | JOB_READ_SETTINGS, *device).ok);
    EXPECT_EQ(bench.Chip().FuseLow(), 0xC1);
    EXPECT_EQ(bench.Chip().FuseHigh(), 0xD9);
    EXPECT_EQ(bench.target.settingsSeen, (std::vector<std::uint32_t>{shipped | (1u << 11)}));
}

// A real-sized image, erased, written and verified on the 8-bit AVR and the 8051.
TEST_F(EveryFamily, ProgramsAFullImageAndOnlyAnErasedChipVerifies) {
    struct Case {
        const char* chip;
        std::uint32_t fid;
        std::int32_t size;
        const char* signature;
        // How the cycle without erase ends: the page family programs blind and only
        // the verify sees the damage; the 8051 reads every byte back as it writes.
        const char* lastLogPiece;
    };
    const Case cases[] = {
        {"ATmega8", 4, 8192, "1E,93,07", "个字节不对!\r\n"},
        {"AT89S51", 0, 4096, "1E,51,06", "出错\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        Bench bench(c.chip, time.clock);
        DeviceLibrary library;
        library.Add(MakeRecord(c.chip, c.fid, c.size, 0, c.signature));
        bench.programmer.SetLibrary(&library);
        const auto image = Pattern(c.size, 0x11);
        std::copy(image.begin(), image.end(), bench.flash.begin());

        // A chip that held other data: zeros can only be cleared further, never set.
        std::fill(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0x0F);
        const std::uint32_t cycle = JOB_DETECT | JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;
        ASSERT_TRUE(bench.Run(cycle, *library.GetAt(0)).ok);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.Chip().Flash().begin()));
        EXPECT_TRUE(bench.target.LogText().ends_with("校验FLASH ROM数据...OK\r\n"));

        // The same cycle without the erase, on a chip that holds other data.
        std::fill(bench.Chip().Flash().begin(), bench.Chip().Flash().end(), 0x0F);
        EXPECT_FALSE(bench.Run(cycle & ~JOB_ERASE_FLASH, *library.GetAt(0)).ok);
        EXPECT_FALSE(std::equal(image.begin(), image.end(), bench.Chip().Flash().begin()));
        EXPECT_TRUE(bench.target.LogText().ends_with(c.lastLogPiece));
        EXPECT_EQ(bench.target.flashes, 1);
        EXPECT_EQ(bench.target.Trace().back(), "NOTE_JOB_END");
    }
}

TEST_F(EveryFamily, AFlashCellThatNeverProgramsEndsTheJobAfterItsRetries) {
    Bench bench("AT90S8515,stuck=5", time.clock);
    const auto device = MakeRecord("AT90S8515", 3, 8192, 512, "1E,93,01");
    const auto image = Pattern(16, 0x30);
    std::copy(image.begin(), image.end(), bench.flash.begin());
    EXPECT_FALSE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok);
    EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "擦除器件...", "完成\r\n", "写FLASH ROM(16字节)...", "NOTE_FLASH_WRITE_BEGIN",
                                           "出错\r\n", "NOTE_FLASH_WRITE_ERROR", "NOTE_JOB_END"}));
    // The sixth step (address 5) was the last one tried.
    EXPECT_EQ(bench.target.WithCode(NOTE_FLASH_WRITE_STEP).back()->position, 5);
    EXPECT_EQ(bench.Chip().Flash()[4], image[4]);
    EXPECT_EQ(bench.Chip().Flash()[6], 0xFF);
    EXPECT_EQ(bench.sound.played, (std::vector<std::string>{"410Hz 150ms"}));
    EXPECT_FALSE(bench.Cable().Chip()->ProgrammingEnabled());
}

TEST_F(EveryFamily, AnEepromWriteThatFailsEndsTheJobAtOnce) {
    Bench bench("ATmega8", time.clock);
    const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
    const auto data = Pattern(512, 0x40);
    std::copy(data.begin(), data.end(), bench.eeprom.begin());
    bench.Chip().FailNextWrites(1);
    EXPECT_FALSE(bench.Run(JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM, *device).ok);
    EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "写EEPROM(512字节)...", "NOTE_EEPROM_WRITE_BEGIN", "出错\r\n", "NOTE_EEPROM_WRITE_ERROR", "NOTE_JOB_END"}));
    EXPECT_EQ(bench.target.WithCode(NOTE_EEPROM_WRITE_STEP).size(), 1u);
    EXPECT_EQ(bench.Chip().Eeprom()[1], 0xFF);
}

// A worn EEPROM cell fails the job at its own address, whether the part is written
// a page at a time (a device with facts) or a byte at a time (the same chip under a
// name a user gave it), with the same log and notes but for the progress steps.
TEST_F(EveryFamily, AWornEepromByteFailsAtItsAddressOnPagesAndOnBytes) {
    constexpr std::int32_t kWorn = 13;  // inside a page of 4 and of 8 bytes
    struct Case {
        const char* chip;
        std::uint32_t fid;
        std::int32_t flashSize;
        const char* signature;
        std::int32_t pageBytes;
    };
    const Case cases[] = {
        {"ATmega328P", 5, 32768, "1E,95,0F", 4},
        {"ATmega2560", 9, 262144, "1E,98,01", 8},
    };
    for (const Case& c : cases) {
        struct Outcome {
            bool ok;
            Trace trace;
            std::int32_t address;
            std::int32_t errorPosition;
            std::size_t steps;
        };
        const auto run = [&](const std::string& name) {
            Bench bench(c.chip, time.clock);
            const auto device = MakeRecord(name, c.fid, c.flashSize, 64, c.signature);
            const auto data = Pattern(64, 0x21);
            std::copy(data.begin(), data.end(), bench.eeprom.begin());
            bench.Chip().SetStuckEepromByte(kWorn);
            const JobResult& result = bench.Run(JOB_WRITE_EEPROM, *device);
            const StageResult* stage = result.Stage(JOB_WRITE_EEPROM);
            const auto errors = bench.target.WithCode(NOTE_EEPROM_WRITE_ERROR);
            EXPECT_EQ(bench.Chip().Eeprom()[kWorn - 1], data[kWorn - 1]) << name;
            EXPECT_EQ(bench.Chip().Eeprom()[kWorn], 0xFF) << name;
            return Outcome{result.ok, bench.target.Trace(), stage != nullptr ? stage->address : -2,
                           errors.empty() ? -2 : errors.back()->position,
                           bench.target.WithCode(NOTE_EEPROM_WRITE_STEP).size()};
        };
        SCOPED_TRACE(c.chip);
        const Outcome pages = run(c.chip);
        const Outcome bytes = run(std::string("my ") + c.chip);
        EXPECT_FALSE(pages.ok);
        EXPECT_FALSE(bytes.ok);
        EXPECT_EQ(pages.trace, bytes.trace);
        EXPECT_EQ(pages.address, kWorn);
        EXPECT_EQ(bytes.address, kWorn);
        EXPECT_EQ(pages.errorPosition, kWorn);
        EXPECT_EQ(bytes.errorPosition, kWorn);
        EXPECT_EQ(pages.steps, static_cast<std::size_t>(kWorn / c.pageBytes + 1));
        EXPECT_EQ(bytes.steps, static_cast<std::size_t>(kWorn + 1));
    }
}

TEST_F(EveryFamily, AJobOfNoBitsTouchesNothingAndFails) {
    Bench bench("ATmega8", time.clock);
    const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
    bench.Chip().Flash()[0] = 0x12;
    EXPECT_FALSE(bench.Run(0, *device).ok);
    EXPECT_EQ(bench.target.Trace(), (Trace{"NOTE_JOB_BEGIN", "NOTE_JOB_END"}));
    EXPECT_EQ(bench.Chip().Flash()[0], 0x12);
    EXPECT_FALSE(bench.Cable().OutputsEnabled());
}

// The cable comes out of the port in the middle of a write: the job must still run
// to its end, report it and give the engine back.
TEST_F(EveryFamily, ACablePulledOutMidJobStillEndsTheJob) {
    const char* specs[] = {"ATmega8,unplug=200000", "AT90S8515,unplug=200000", "AT89S51,unplug=200000"};
    const DeviceRecord devices[] = {*MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07"),
                                    *MakeRecord("AT90S8515", 3, 8192, 512, "1E,93,01"),
                                    *MakeRecord("AT89S51", 0, 4096, 0, "1E,51,06")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(specs[i]);
        Bench bench(specs[i], time.clock);
        const auto image = Pattern(devices[i].flashSize, 0x11);
        std::copy(image.begin(), image.end(), bench.flash.begin());
        EXPECT_FALSE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, devices[i]).ok);
        EXPECT_FALSE(bench.Cable().Plugged());
        EXPECT_EQ(bench.target.Trace().back(), "NOTE_JOB_END");
        EXPECT_EQ(bench.target.flashes, 1);

        // The engine takes the next job.
        EXPECT_TRUE(bench.programmer.Start(Request(JOB_READ_SETTINGS, devices[i])));
        bench.programmer.WaitUntilIdle();
    }
}

// Sizes from a hand-edited library never reach the chip.
TEST_F(EveryFamily, ADeviceOfImpossibleSizeIsNeitherProgrammedNorRead) {
    for (const std::int32_t size : {-1, 300000}) {
        SCOPED_TRACE(size);
        Bench bench("ATmega8", time.clock);
        const auto device = MakeRecord("ATmega8", 4, size, 512, "1E,93,07");
        std::fill(bench.flash.begin(), bench.flash.end(), 0x00);
        bench.Chip().Flash()[0] = 0x77;
        EXPECT_FALSE(bench.Run(0x7FF, *device).ok);
        EXPECT_EQ(bench.Chip().Flash()[0], 0x77);
        ASSERT_EQ(bench.target.Trace().size(), 3u);
        EXPECT_NE(bench.target.Trace()[1].find("ATmega8"), std::string::npos);
        EXPECT_NE(bench.target.Trace()[1].find(std::to_string(size)), std::string::npos);
    }
}

// Stands for the window's stop button: asks for a cancel once, when the job reaches
// the note `code` at `position`, and passes every note on to the recorder.
class StopButton final : public NotificationTarget {
public:
    StopButton(Programmer& programmer, RecordingTarget& next, int code, std::int32_t position)
        : programmer_(programmer), next_(next), code_(code), position_(position) {}

    void Notify(const Note& note) override {
        next_.Notify(note);
        if (note.code == code_ && (position_ < 0 || note.position == position_)) {
            programmer_.RequestCancel();
            code_ = 0;
        }
    }
    void FlashWindow() override { next_.FlashWindow(); }

private:
    Programmer& programmer_;
    RecordingTarget& next_;
    int code_;
    std::int32_t position_;
};

TEST_F(EveryFamily, ACancelStopsBetweenStepsAndReleasesTheChip) {
    const auto image = Pattern(300, 0x21);
    struct Case {
        const char* name;
        int code;
        std::int32_t position;  // -1: any
        Trace trace;
        std::int32_t flashWritten;  // bytes of the image on the chip afterwards
    };
    const Trace erased{"NOTE_JOB_BEGIN", "擦除器件...", "完成\r\n", "写FLASH ROM(300字节)...", "NOTE_FLASH_WRITE_BEGIN"};
    auto then = [](Trace head, std::initializer_list<std::string> tail) {
        head.insert(head.end(), tail);
        return head;
    };
    const Case cases[] = {
        {"before the job touches the chip", NOTE_JOB_BEGIN, -1, {"NOTE_JOB_BEGIN", "操作已取消\r\n", "NOTE_JOB_END"}, 0},
        // The page being written when the request came is finished, the next is not.
        {"in the middle of a page-wise write", NOTE_FLASH_WRITE_STEP, 64, then(erased, {"\r\n操作已取消\r\n", "NOTE_JOB_END"}),
         128},
        {"between two stages", NOTE_FLASH_WRITE_END, -1,
         then(erased, {"完成\r\n", "NOTE_FLASH_WRITE_END", "操作已取消\r\n", "NOTE_JOB_END"}), 300},
        {"in the middle of a read", NOTE_EEPROM_READ_STEP, 10,
         then(erased, {"完成\r\n", "NOTE_FLASH_WRITE_END", "读FLASH ROM(300字节)...", "NOTE_FLASH_READ_BEGIN", "完成\r\n", "NOTE_FLASH_READ_END",
                       "校验FLASH ROM数据...", "OK\r\n", "读EEPROM(512字节)...", "NOTE_EEPROM_READ_BEGIN", "\r\n操作已取消\r\n",
                       "NOTE_JOB_END"}),
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench("ATmega8", time.clock);
        const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
        std::copy(image.begin(), image.end(), bench.flash.begin());
        bench.Chip().Flash()[8000] = 0x12;
        StopButton stop(bench.programmer, bench.target, c.code, c.position);
        bench.programmer.SetNotificationTarget(&stop);

        EXPECT_FALSE(
            bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH | JOB_READ_EEPROM, *device).ok);
        EXPECT_EQ(bench.target.Trace(), c.trace);
        EXPECT_EQ(bench.result.fault, JobFault::Cancelled);
        EXPECT_EQ(bench.sound.played, (std::vector<std::string>{"410Hz 150ms"}));
        EXPECT_EQ(bench.target.flashes, 1);
        // Released as after any job: the buffer off and the chip out of programming
        // mode and reset, running.
        EXPECT_FALSE(bench.Cable().OutputsEnabled());
        EXPECT_FALSE(bench.Chip().ProgrammingEnabled());
        EXPECT_FALSE(bench.Chip().InReset());
        const auto& flash = bench.Chip().Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + c.flashWritten, flash.begin()));
        EXPECT_TRUE(std::all_of(flash.begin() + c.flashWritten, flash.begin() + 300, [](std::uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(flash[8000], c.code == NOTE_JOB_BEGIN ? 0x12 : 0xFF);

        // The stop was meant for that job only.
        EXPECT_EQ(bench.Run(JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok, c.flashWritten == 300);
        EXPECT_EQ(bench.result.fault, JobFault::None);
    }
}

// The result says, stage by stage, what ran and what the chip confirmed: a write
// proves nothing until it is read back, a read is confirmed by the chip answering
// again, a verify or a settings read-back by the data itself.
TEST_F(EveryFamily, TheResultTellsWhatEachStageProved) {
    Bench bench("ATmega8", time.clock);
    const auto device = MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07");
    device->options = "L1,L2";
    DeviceLibrary library;
    library.Add(MakeRecord("ATmega8", 4, 8192, 512, "1E,93,07"));
    bench.programmer.SetLibrary(&library);
    bench.requireNamedDevice = true;
    const auto image = Pattern(100, 0x40);
    std::copy(image.begin(), image.end(), bench.flash.begin());
    // The fuses as the chip holds them, written back unchanged.
    ASSERT_TRUE(bench.Run(JOB_READ_SETTINGS, *device).ok);
    bench.settingsValue = bench.result.settingsRead.value_or(0);

    const JobResult& result = bench.Run(JOB_DETECT | JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH |
                                            JOB_VERIFY_FLASH | JOB_WRITE_SETTINGS | JOB_READ_SETTINGS,
                                        *device);
    ASSERT_TRUE(result.ok) << bench.target.LogText();
    std::vector<std::string> seen;
    for (const StageResult& stage : result.stages) {
        seen.push_back(JobStepNames(stage.step) + " " + std::to_string(static_cast<int>(stage.proof)) + " " +
                       std::to_string(stage.bytes));
        EXPECT_EQ(stage.end, StageEnd::Done);
    }
    // 0 none, 1 the chip answered, 2 read back and equal.
    EXPECT_EQ(seen, (std::vector<std::string>{"JOB_DETECT 1 0", "JOB_ERASE_FLASH 0 0", "JOB_WRITE_FLASH 0 100", "JOB_READ_FLASH 1 100",
                                              "JOB_VERIFY_FLASH 2 8192", "JOB_WRITE_SETTINGS 2 0"}));
    EXPECT_EQ(result.settingsRead, bench.settingsValue);
    EXPECT_EQ(result.flashRead[99], image[99]);
    EXPECT_EQ(result.device, device.get());
}

}  // namespace
}  // namespace pravix::test

namespace pravix::test {
namespace {

// A toolchain's HEX file for a part beyond 128 KiB: extended linear address records
// put its data on both sides of the 128 KiB boundary, where the word address needs
// its third byte. Written, read back and verified, the chip holds it exactly.
TEST(BeyondSixtyFourKilobytes, AHexFileAcrossTheWordAddressBoundaryReadsBackIdentical) {
    VirtualTime time;
    Bench bench("ATmega2560", time.clock);
    ASSERT_TRUE(bench.opened);
    const std::optional<std::string> text =
        ReadWholeFile(std::string(PRAVIX_TEST_DATA_DIR) + "/fixtures/hex/across_128k.hex", 1 << 20, nullptr);
    ASSERT_TRUE(text.has_value());
    pravix::testing::MessageRecorder messages;
    ASSERT_EQ(ConvertIntelHex(*text, ImageSpan(bench.flash.data(), kImageSize), messages), 32);
    const auto device = MakeRecord("ATmega2560", 9, 262144, 4096, "1E,98,01");
    const std::uint32_t job = JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;
    ASSERT_TRUE(bench.Run(job, *device).ok) << bench.target.LogText();
    const std::vector<std::uint8_t>& flash = bench.Chip().Flash();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(flash[static_cast<std::size_t>(0x1FFF0 + i)], 0x10 + i);
        EXPECT_EQ(flash[static_cast<std::size_t>(0x20000 + i)], 0x20 + i);
    }
    EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), static_cast<long>(flash.size()) - 32);
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x20010, bench.result.flashRead.begin()));
    EXPECT_NE(bench.target.LogText().find("写FLASH ROM(131088字节)"), std::string::npos) << bench.target.LogText();
}

}  // namespace
}  // namespace pravix::test
