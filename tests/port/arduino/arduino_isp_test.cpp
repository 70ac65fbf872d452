#include "port/arduino/arduino_isp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "algorithms/avr_algorithms.h"
#include "tests/fakes/arduino_isp_model.h"
#include "engine/programmer.h"
#include "port/port_opener.h"
#include "port/serial_line.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fakes/programmer_round_trip.h"
#include "tests/support/golden.h"
#include "tests/support/message_recorder.h"

namespace pravix::test {
namespace {

// A programmer that opens "arduino:" on the model's pseudo-terminal, as the programs
// open the board's serial port.
struct ArduinoBench : JobData {
    explicit ArduinoBench(std::string_view chip, fake_arduino::Faults faults = {}, std::string suffix = "")
        : model(chip, time.clock, 19200, std::move(faults)), clock(time.clock, model), programmer(clock) {
        RegisterArduinoIsp(opener);
        programmer.SetPortOpener(opener);
        programmer.UseMessageSink(messages);
        opened = programmer.Initialize(&target, {"arduino:" + model.SlavePath() + suffix, 888,
                                                 "/nonexistent/ispconfig.ini"});
        programmer.Configure({2, true, true});
    }
    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }

    VirtualTime time;
    fake_arduino::Model model;
    fake_arduino::ModelClock clock;
    PortOpener opener;
    testing::MessageRecorder messages;
    Programmer programmer;
    RecordingTarget target;
    bool opened = false;
    JobResult result;
};


// Pages go as the sketch's page writes, reads as its paged reads, the rest as
// universal commands; the chip holds what was written, and reads back so.
TEST(ArduinoIsp, ProgramsVerifiesAndReadsBackAChip) {
    for (const RoundTripChip& c : kRoundTripChips) {
        SCOPED_TRACE(c.device);
        ArduinoBench bench(c.device);
        ASSERT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
        EXPECT_EQ(bench.programmer.Line().OpenedKind(), PortKind::Arduino);
        ExpectWholeChipRoundTrip(bench, c, bench.model.Chip());
    }
}

// The EEPROM goes in the sketch's EEPROM page writes, each within what its serial
// buffer takes.
TEST(ArduinoIsp, WritesTheEepromInBlocks) {
    ExpectEepromWrittenInBlocks([](const char* chip, const DeviceRecord& device,
                                   const std::vector<std::uint8_t>& image, std::int32_t worn) {
        ArduinoBench bench(chip);
        EXPECT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
        const EepromWriteOutcome outcome =
            RunEepromWrite(bench, bench.model.Chip(), device, image, worn, [&] { return bench.model.commands; });
        EXPECT_EQ(bench.model.lostWrites, 0);
        return outcome;
    });
}

// An EEPROM block the sketch refuses is a write that did not take, failing at the
// first byte the chip does not hold, not a port that failed.
TEST(ArduinoIsp, AnEepromBlockTheSketchRefusesFailsAtItsFirstByte) {
    ArduinoBench bench("ATmega8", {.refuseEeprom = true});
    ASSERT_TRUE(bench.opened);
    std::fill_n(bench.eeprom.begin(), 64, 0xFF);
    std::fill_n(bench.eeprom.begin() + 5, 20, 0x42);
    EXPECT_FALSE(bench.Run(JOB_WRITE_EEPROM, *MakeRecord("ATmega8", 4, 8192, 64, "1E,93,07")).ok);
    const StageResult* stage = bench.result.Stage(JOB_WRITE_EEPROM);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->address, 5);
    EXPECT_NE(bench.result.fault, JobFault::PortFailed);
    EXPECT_EQ(bench.model.Chip().Eeprom()[5], 0xFF);
}

// Past 128 KiB the sketch's 16-bit word addresses need the chip's extended
// address, which the family sets with a universal command before its pages and
// block reads cross into the next 128 KiB.
TEST(ArduinoIsp, WritesAndReadsAcrossTheWordAddressBoundary) {
    ArduinoBench bench("ATmega2560");
    ASSERT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
    const std::int32_t bytes = 0x20010;
    for (std::int32_t a = 0x1FFF0; a < bytes; ++a) bench.flash[a] = static_cast<std::uint8_t>(a * 3 + 1);
    const auto device = MakeRecord("ATmega2560", 9, 262144, 4096, "1E,98,01");
    ASSERT_TRUE(bench.Run(kWriteReadVerify, *device).ok) << bench.target.LogText().substr(0, 2000);
    const auto& flash = bench.model.Chip().Flash();
    EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + bytes, flash.begin()));
    EXPECT_EQ(flash[0x20000 + 0x10], 0xFF);
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + bytes, bench.result.flashRead.begin()));
}

// A port that gives no programmer says so at once, and the job after it is never OK.
TEST(ArduinoIsp, SaysWhenNoProgrammerAnswers) {
    struct OpenCase {
        const char* name;
        fake_arduino::Faults faults;
        std::string suffix;
        const char* says;
    };
    const OpenCase cases[] = {
        {"silent board", {.silent = true}, "", "no programmer answers on /dev/pts/"},
        {"another sketch's sign-on", {.signOn = "Bootlo!"}, "", "not as the ArduinoISP programmer sketch"},
        {"wrong speed text", {}, ":12345", "expected arduino:/dev/ttyACM0"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArduinoBench bench("ATmega8", c.faults, c.suffix);
        EXPECT_FALSE(bench.opened);
        EXPECT_NE(bench.programmer.Line().OpenError().find(c.says), std::string::npos)
            << bench.programmer.Line().OpenError();
        EXPECT_FALSE(bench.Run(JOB_READ_FLASH, *MakeRecord("ATmega8", 4, 256, 0, "1E,93,07")).ok);
    }
}

// A board slow out of its reset is caught by the sync retries.
TEST(ArduinoIsp, WaitsForABoardSlowOutOfReset) {
    ArduinoBench bench("ATmega8", {.bootMs = 3500});
    ASSERT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
    EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *MakeRecord("ATmega8", 4, 256, 0, "1E,93,07")).ok);
}

// Bytes lost on the way, or a board gone in the middle of a job: the job fails.
TEST(ArduinoIsp, ALostByteOrAVanishedBoardFailsTheJob) {
    struct MidJobCase {
        const char* name;
        int dropEvery;
        long goneAfter;
    };
    for (const MidJobCase& c : {MidJobCase{"every 500th byte lost", 500, -1}, MidJobCase{"gone after 40", 0, 40},
                                MidJobCase{"gone after 12", 0, 12}}) {
        SCOPED_TRACE(c.name);
        ArduinoBench bench("ATmega8");
        ASSERT_TRUE(bench.opened);
        bench.model.Fault().dropEvery = c.dropEvery;
        bench.model.Fault().goneAfterCommands = bench.model.commands + c.goneAfter;
        if (c.goneAfter < 0) bench.model.Fault().goneAfterCommands = -1;
        std::fill_n(bench.flash.begin(), 2048, 0x3C);
        EXPECT_FALSE(bench.Run(kWriteReadVerify, *MakeRecord("ATmega8", 4, 2048, 0, "1E,93,07")).ok);
        EXPECT_EQ(bench.result.fault, JobFault::PortFailed);
    }
}

// An 8051 part without a signature takes frames of three bytes, which the sketch
// cannot send: refused before anything reaches the chip.
TEST(ArduinoIsp, RefusesAFamilyWithShortFrames) {
    ArduinoBench bench("AT89S53");
    ASSERT_TRUE(bench.opened);
    const long before = bench.model.commands;
    EXPECT_FALSE(bench.Run(JOB_READ_FLASH, *MakeRecord("AT89S53", 1, 256, 0, "")).ok);
    EXPECT_EQ(bench.result.fault, JobFault::Refused);
    EXPECT_NE(bench.target.LogText().find("3"), std::string::npos);
    EXPECT_LE(bench.model.commands - before, 1);
}

// The protocol's bytes for a signature read and a page write, held to tests/golden.
TEST(ArduinoIsp, SignatureReadAndPageWriteTranscripts) {
    VirtualClock time;
    fake_arduino::Model model("ATmega8", time);
    fake_arduino::ModelClock clock(time, model);
    std::string error;
    std::unique_ptr<PortIo> io = OpenArduinoIsp(model.SlavePath(), clock, error);
    ASSERT_TRUE(io) << error;
    SerialLine line(clock);
    line.AttachIo(std::move(io));
    ExpectSignatureReadAndPageWriteTranscripts(
        line, "arduino_isp", [&] { return model.transcript; },
        [&] {
            model.recording = true;
            model.transcript.clear();
        },
        model.Chip());
}

}  // namespace
}  // namespace pravix::test
