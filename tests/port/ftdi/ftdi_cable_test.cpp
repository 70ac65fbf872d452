#include "port/ftdi/ftdi_cable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/programmer.h"
#include "tests/engine/engine_test_support.h"
#include "port/port_opener.h"
#include "fake_ftdi.h"
#include "sim/sim_cable.h"
#include "sim/simulator.h"
#include "tests/support/code_names.h"

namespace pravix::test {
namespace {

class FtdiCableTest : public ::testing::Test {
protected:
    void SetUp() override { fake_ftdi::SetClock(&time.clock); }
    void TearDown() override {
        fake_ftdi::Clear();
        fake_ftdi::SetClock(nullptr);
    }

    VirtualTime time;
};

// A programmer that opens "ftdi:" as the programs do, with the default cable file.
struct FtdiBench : JobData {
    explicit FtdiBench(VirtualClock& clock) : programmer(clock) {
        RegisterFtdiCable(opener);
        programmer.SetPortOpener(opener);
        EXPECT_TRUE(programmer.Initialize(&target, {"ftdi:", 888, "/nonexistent/ispconfig.ini"}))
            << programmer.Line().OpenError();
        EXPECT_EQ(programmer.Line().OpenedKind(), PortKind::Ftdi);
    }

    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }

    PortOpener opener;
    Programmer programmer;
    RecordingTarget target;
    JobResult result;
};

struct ChipCase {
    const char* device;
    std::uint32_t fid;
    std::int32_t flashSize;
    const char* signature;
};

constexpr ChipCase kChips[] = {
    {"ATmega8", 4, 8192, "1E,93,07"},
    {"AT89S52", 0, 8192, "1E,52,06"},
};

// Write, verify and read back a whole chip: every frame and every line goes through
// the cable's libftdi calls, and the bits read come from the simulated chip.
TEST_F(FtdiCableTest, ProgramsAndReadsBackAWholeChip) {
    for (const ChipCase& c : kChips) {
        SCOPED_TRACE(c.device);
        fake_ftdi::Clear();
        fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, c.device);
        FtdiBench bench(time.clock);
        const auto device = MakeRecord(c.device, c.fid, c.flashSize, 0, c.signature);
        for (int a = 0; a < c.flashSize; ++a) bench.flash[a] = static_cast<std::uint8_t>(a * 13 + a / 256);

        EXPECT_TRUE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok)
            << ::testing::PrintToString(bench.target.Trace());
        const auto& flash = usb.cable->Chip()->Flash();
        EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + c.flashSize, bench.flash.begin()));

        std::fill_n(bench.result.flashRead.begin(), c.flashSize, 0x00);
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + c.flashSize, bench.result.flashRead.begin()));
        // With transfers in flight the chip never stalls on a buffer nobody reads,
        // nothing the cable does between transfers lets the chip fall behind, and no
        // two reads share libftdi's read buffer.
        EXPECT_EQ(usb.timeouts, 0);
        EXPECT_EQ(usb.lateStates, 0);
        EXPECT_EQ(usb.overlappingReads, 0);
    }
}

// One USB round trip costs about a millisecond: a read must pack many frames into
// each, never pay one per pin change.
TEST_F(FtdiCableTest, AFlashReadTakesFewRoundTripsForManyPinChanges) {
    fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, "ATmega8");
    FtdiBench bench(time.clock);
    for (std::int32_t size : {1024, 4096}) {
        SCOPED_TRACE(size);
        const auto device = MakeRecord("ATmega8", 4, size, 0, "1E,93,07");
        const long writesBefore = usb.writes;
        const long changesBefore = usb.pinChanges;
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        const long roundTrips = usb.writes - writesBefore;
        const long pinChanges = usb.pinChanges - changesBefore;
        // Every byte read is a frame of four bytes, sixteen clock edges each.
        EXPECT_GE(pinChanges, size * 4L * 16L);
        // A round trip carries a couple of hundred states; a handful more are the
        // reset and enable lines around the job.
        EXPECT_LE(roundTrips, pinChanges / 100 + 20);
    }
}

// EEPROM bytes wait for the chip inside their own transfer: by the ready poll on the
// ATmega328P, by the byte itself on the ATmega8, and the fixed wait for FF.
TEST_F(FtdiCableTest, WritesEepromBytesWithTheirWaitsInsideTheTransfer) {
    struct Case {
        const char* device;
        std::uint32_t fid;
        const char* signature;
    };
    for (const Case& c : {Case{"ATmega8", 4, "1E,93,07"}, Case{"ATmega328P", 5, "1E,95,0F"}}) {
        SCOPED_TRACE(c.device);
        fake_ftdi::Clear();
        fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, c.device);
        FtdiBench bench(time.clock);
        const auto device = MakeRecord(c.device, c.fid, 64, 64, c.signature);
        auto& eeprom = usb.cable->Chip()->Eeprom();
        std::fill_n(eeprom.begin(), 64, 0x00);
        for (int a = 0; a < 64; ++a) bench.eeprom[a] = a % 8 == 0 ? 0xFF : static_cast<std::uint8_t>(a * 5);
        EXPECT_TRUE(bench.Run(JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM, *device).ok)
            << ::testing::PrintToString(bench.target.Trace());
        EXPECT_TRUE(std::equal(bench.eeprom.begin(), bench.eeprom.begin() + 64, eeprom.begin()));
        EXPECT_EQ(usb.cable->Chip()->CommandsWhileBusy(), 0);
    }
}

// The FTDI cable's fast paths (polls inside a transfer, transfers in flight) must fail
// exactly where the parallel port's step-by-step path fails: a byte that never
// programs ends the job at the same step with the same log.
TEST_F(FtdiCableTest, AByteThatNeverProgramsFailsAsOnTheParallelPort) {
    struct Case {
        const char* device;
        std::uint32_t fid;
        const char* signature;
        std::uint32_t bits;
        int failingWrites;
        int wornEepromByte = -1;
    };
    const Case cases[] = {
        {"ATmega8", 4, "1E,93,07", JOB_WRITE_EEPROM | JOB_READ_EEPROM, 1},
        {"ATmega328P", 5, "1E,95,0F", JOB_WRITE_EEPROM | JOB_READ_EEPROM, 1},
        // Inside an EEPROM page, its read-backs in the page's own transfer.
        {"ATmega328P", 5, "1E,95,0F", JOB_WRITE_EEPROM | JOB_READ_EEPROM, 0, 10},
        {"AT89S52", 0, "1E,52,06", JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, 1000},
    };
    struct Outcome {
        bool ok;
        std::vector<std::string> trace;
        std::int32_t lastStep;
        std::int32_t failedAt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const bool eeprom = (c.bits & JOB_WRITE_EEPROM) != 0;
        const auto device = MakeRecord(c.device, c.fid, 64, eeprom ? 64 : 0, c.signature);
        const auto run = [&](Programmer& programmer, RecordingTarget& target, sim::SimChip& chip) {
            JobData data;
            for (int a = 0; a < 64; ++a) data.flash[a] = data.eeprom[a] = static_cast<std::uint8_t>(a + 1);
            chip.FailNextWrites(c.failingWrites);
            chip.SetStuckEepromByte(c.wornEepromByte);
            const JobResult result = RunToEnd(programmer, data.For(c.bits, *device));
            const StageResult* write = result.Stage(eeprom ? JOB_WRITE_EEPROM : JOB_WRITE_FLASH);
            const auto steps = target.WithCode(eeprom ? NOTE_EEPROM_WRITE_STEP : NOTE_FLASH_WRITE_STEP);
            return Outcome{result.ok, target.Trace(true), steps.empty() ? -1 : steps.back()->position,
                           write == nullptr ? -2 : write->address};
        };
        fake_ftdi::Clear();
        fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, c.device);
        FtdiBench ftdi(time.clock);
        const Outcome fast = run(ftdi.programmer, ftdi.target, *usb.cable->Chip());

        PortOpener opener;
        sim::Simulator simulator(opener);
        Programmer programmer(time.clock);
        RecordingTarget target;
        programmer.SetPortOpener(opener);
        ASSERT_TRUE(programmer.Initialize(&target, {std::string("sim:") + c.device, 888, "/nonexistent/ispconfig.ini"}));
        target.Clear();
        const Outcome slow = run(programmer, target, *simulator.CableOf(programmer.Line().Io())->Chip());

        EXPECT_FALSE(fast.ok);
        EXPECT_FALSE(slow.ok);
        EXPECT_EQ(fast.lastStep, slow.lastStep);
        EXPECT_EQ(fast.failedAt, slow.failedAt);
        if (c.wornEepromByte >= 0) {
            EXPECT_EQ(fast.failedAt, c.wornEepromByte);
        }
        // The FTDI bench's trace starts with its port note; the rest is the job's.
        std::vector<std::string> fastJob(fast.trace.begin() + 1, fast.trace.end());
        EXPECT_EQ(fastJob, slow.trace);
    }
}

TEST_F(FtdiCableTest, TheClockNeverRunsFasterThanTheChipCanFollow) {
    fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, "ATmega8");
    FtdiBench bench(time.clock);
    const auto device = MakeRecord("ATmega8", 4, 64, 0, "1E,93,07");
    // States per second at the baud rate set: libftdi's rate times its bit-bang factor.
    const auto stateUs = [&usb] { return 1e6 / (usb.baud * 64.0); };
    for (std::int32_t delay : {0, 1, 20, 100}) {
        SCOPED_TRACE(delay);
        bench.programmer.Configure({delay, true, true});
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        // SCK high and low are each one state: two clock periods of a 1 MHz part at
        // the least, the line delay when that is longer.
        EXPECT_GE(stateUs(), std::max(2, delay));
        EXPECT_LT(stateUs(), std::max(2, delay) * 1.1 + 0.1);
    }
}

// Opening the adapter must not reset the target: RST starts where the target's own
// pull resistor holds it, high for an AVR and low for an AT89S part.
TEST_F(FtdiCableTest, OpeningLeavesTheTargetRunning) {
    struct Case {
        const char* device;
        bool rstHigh;
    };
    for (const Case& c : {Case{"ATmega8", true}, Case{"AT89S52", false}}) {
        SCOPED_TRACE(c.device);
        fake_ftdi::Clear();
        fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, c.device);
        FtdiBench bench(time.clock);
        const std::uint8_t rst = static_cast<std::uint8_t>(1u << CableConfig{}.ftdi.rst);
        EXPECT_NE(usb.direction & rst, 0);
        EXPECT_EQ((usb.outputs & rst) != 0, c.rstHigh);
    }
}

// A cable with a latch and an output buffer: the buffer is shut from the moment the
// adapter opens, so the target's lines are not driven before the first job.
TEST_F(FtdiCableTest, OpeningShutsTheBufferAndOpensTheLatch) {
    for (const int disable : {1, 0}) {
        SCOPED_TRACE(disable);
        fake_ftdi::Clear();
        CableConfig cable;
        cable.ftdi.le = 5;
        cable.ftdi.oe = 6;
        cable.leEnable = 1 - disable;
        cable.oeDisable = disable;
        fake_ftdi::Device& usb = fake_ftdi::Plug(cable, "ATmega8");
        std::string error;
        std::unique_ptr<PortIo> port = OpenFtdiCable("", cable, error);
        ASSERT_NE(port, nullptr) << error;
        EXPECT_EQ((usb.outputs >> 6) & 1, disable);
        EXPECT_EQ((usb.outputs >> 5) & 1, 1 - disable);
    }
}

TEST_F(FtdiCableTest, OpeningSaysWhyItFailed) {
    struct Case {
        const char* name;
        const char* device;
        bool plug;
        bool permissionDenied;
        bool claimed;
        const char* says;
    };
    const Case cases[] = {
        {"nothing on USB", "", false, false, false, "no FT232R, FT2232 or FT232H on USB"},
        {"no such VID:PID", "0403:6010", true, false, false, "no such device on USB"},
        {"no such serial", "0403:6001:NOPE", true, false, false, "no such device on USB"},
        {"no udev rule", "", true, true, false, "permission denied"},
        {"another program has it", "0403:6001", true, false, true, "in use by another program"},
        {"not a VID:PID", "6001", true, false, false, "use ftdi:, ftdi:VID:PID"},
        {"VID not hexadecimal", "04g3:6001", true, false, false, "use ftdi:, ftdi:VID:PID"},
        {"empty serial", "0403:6001:", true, false, false, "use ftdi:, ftdi:VID:PID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plug) {
            fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, "none");
            usb.permissionDenied = c.permissionDenied;
            usb.claimed = c.claimed;
        }
        std::string error;
        EXPECT_EQ(OpenFtdiCable(c.device, CableConfig{}, error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        fake_ftdi::Clear();
    }
}

TEST_F(FtdiCableTest, RefusesAMapThePortCannotCarry) {
    fake_ftdi::Plug(CableConfig{}, "none");
    CableConfig beyond;
    beyond.ftdi.oe = 8;
    CableConfig shared;
    shared.ftdi.miso = shared.ftdi.sck;
    std::string error;
    EXPECT_EQ(OpenFtdiCable("", beyond, error), nullptr);
    EXPECT_NE(error.find("OE on bit 8"), std::string::npos) << error;
    EXPECT_EQ(OpenFtdiCable("", shared, error), nullptr);
    EXPECT_NE(error.find("SCK and MISO both on bit 0"), std::string::npos) << error;
}

TEST_F(FtdiCableTest, OpensTheDeviceNamedBySerialAmongSeveral) {
    fake_ftdi::Device& first = fake_ftdi::Plug(CableConfig{}, "none");
    fake_ftdi::Device& second = fake_ftdi::Plug(CableConfig{}, "ATmega8");
    second.serial = "FT9ZQ1B2";
    std::string error;
    auto io = OpenFtdiCable("0403:6001:FT9ZQ1B2", CableConfig{}, error);
    ASSERT_NE(io, nullptr) << error;
    EXPECT_FALSE(first.open);
    EXPECT_TRUE(second.open);
    EXPECT_EQ(second.mode, 0x04);  // synchronous bit-bang
    // MOSI, SCK and RST are outputs; MISO is read.
    EXPECT_EQ(second.direction, 0x01 | 0x04 | 0x10);
    io.reset();
    EXPECT_FALSE(second.open);
}

// An adapter pulled out in the middle of a job: whatever stage it hits, the job
// fails and says the port failed, never "OK".
TEST_F(FtdiCableTest, AnAdapterPulledOutFailsTheJob) {
    for (long writes : {0L, 5L, 60L, 200L}) {
        SCOPED_TRACE(writes);
        fake_ftdi::Clear();
        fake_ftdi::Device& usb = fake_ftdi::Plug(CableConfig{}, "ATmega8");
        FtdiBench bench(time.clock);
        const auto device = MakeRecord("ATmega8", 4, 1024, 0, "1E,93,07");
        std::fill_n(bench.flash.begin(), 1024, 0x3C);
        usb.unplugAfterWrites = writes;
        EXPECT_FALSE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok);
        EXPECT_EQ(bench.result.fault, JobFault::PortFailed)
            << ::testing::PrintToString(bench.target.Trace());
        EXPECT_NE(bench.target.LogText().find("下载线访问失败("), std::string::npos) << bench.target.LogText();
    }
}

TEST_F(FtdiCableTest, ListsTheSupportedChipsPresent) {
    fake_ftdi::Device& r = fake_ftdi::Plug(CableConfig{}, "none");
    fake_ftdi::Device& h = fake_ftdi::Plug(CableConfig{}, "none");
    h.productId = 0x6014;
    h.serial = "FTH1";
    h.description = "Single RS232-HS";
    fake_ftdi::Device& locked = fake_ftdi::Plug(CableConfig{}, "none");
    locked.productId = 0x6010;
    locked.permissionDenied = true;
    fake_ftdi::Device& other = fake_ftdi::Plug(CableConfig{}, "none");
    other.productId = 0x6015;  // an FT-X part: no synchronous bit-bang mode
    (void)r;
    (void)other;

    std::string error;
    const std::vector<FtdiDevice> devices = ListFtdiDevices(error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].device, "ftdi:0403:6001:A5XK3RJT");
    EXPECT_EQ(devices[0].chip, "FT232R");
    EXPECT_EQ(devices[0].description, "FT232R USB UART");
    EXPECT_EQ(devices[1].device, "ftdi:0403:6010");
    EXPECT_EQ(devices[1].chip, "FT2232");
    EXPECT_FALSE(devices[1].accessible);
    EXPECT_EQ(devices[2].device, "ftdi:0403:6014:FTH1");
    EXPECT_TRUE(devices[2].accessible);
    EXPECT_EQ(devices[2].serial, "FTH1");
}

}  // namespace
}  // namespace pravix::test
