#include "port/spi/spidev_programmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "algorithms/avr_algorithms.h"
#include "engine/programmer.h"
#include "fake_spidev.h"
#include "port/port_opener.h"
#include "port/serial_line.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fakes/programmer_round_trip.h"
#include "tests/support/golden.h"
#include "tests/support/message_recorder.h"

namespace pravix::test {
namespace {

class SpidevTest : public ::testing::Test {
protected:
    void TearDown() override { fake_gpiod::ResetChips(); }
    VirtualTime time;
};

// A programmer that opens "spi:/dev/spidev0.0" as the programs do, on the default
// cable file: RST on GPIO25 of /dev/gpiochip0.
struct SpiBench : JobData {
    SpiBench(fake_spidev::Bench& spi, VirtualClock& clock, std::int32_t lineDelayUs = 2) : programmer(clock) {
        RegisterSpidevProgrammer(opener, spi);
        programmer.SetPortOpener(opener);
        programmer.UseMessageSink(messages);
        opened = programmer.Initialize(&target, {"spi:/dev/spidev0.0", 888, "/nonexistent/ispconfig.ini"});
        programmer.Configure({lineDelayUs, true, true});
    }
    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }

    PortOpener opener;
    testing::MessageRecorder messages;
    Programmer programmer;
    RecordingTarget target;
    bool opened = false;
    JobResult result;
};


// Every frame goes through SPI messages, RST through the GPIO line, and the chip
// ends up holding what was written; messages fit the driver's buffer, whatever its
// size.
TEST_F(SpidevTest, ProgramsVerifiesAndReadsBackAWholeChip) {
    for (const std::size_t buffer : {kSpidevMessageBytes, std::size_t{160}}) {
        for (const RoundTripChip& c : kRoundTripChips) {
            SCOPED_TRACE(std::string(c.device) + ", buffer " + std::to_string(buffer));
            fake_spidev::Bench spi(c.device, time.clock);
            spi.Spi().bufferBytes = buffer;
            SpiBench bench(spi, time.clock);
            ASSERT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
            EXPECT_EQ(bench.programmer.Line().OpenedKind(), PortKind::Spi);
            ExpectWholeChipRoundTrip(bench, c, spi.Chip());
            // Mode 0, and queued frames batched into messages the driver takes.
            EXPECT_EQ(spi.Spi().mode, SPI_MODE_0);
            EXPECT_GT(spi.Spi().longestMessage, std::size_t{4});
            EXPECT_LE(spi.Spi().longestMessage, buffer);
        }
    }
}

// The speed setting is the SPI clock: the default two-microsecond delay is a quarter
// of a factory-fresh AVR's 1 MHz, the fastest setting the fastest any of these
// parts takes, never the controller's own fastest.
TEST_F(SpidevTest, ClocksTheBusAtTheRateTheSpeedSettingStandsFor) {
    struct SpeedCase {
        std::int32_t delayUs;
        std::uint32_t hz;
    };
    for (const SpeedCase& c : {SpeedCase{2, 250000}, SpeedCase{1, 500000}, SpeedCase{0, kSpidevFastestHz},
                               SpeedCase{50, 10000}}) {
        SCOPED_TRACE(c.delayUs);
        fake_spidev::Bench spi("ATmega8", time.clock);
        SpiBench bench(spi, time.clock, c.delayUs);
        ASSERT_TRUE(bench.opened);
        ASSERT_TRUE(bench.Run(JOB_READ_FLASH, *MakeRecord("ATmega8", 4, 256, 0, "1E,93,07")).ok);
        EXPECT_EQ(spi.Spi().maxSpeedHz, c.hz);
        ASSERT_FALSE(spi.Spi().messageSpeeds.empty());
        EXPECT_TRUE(std::all_of(spi.Spi().messageSpeeds.begin(), spi.Spi().messageSpeeds.end(),
                                [&](std::uint32_t hz) { return hz == c.hz; }));
    }
}

// A port that cannot be had says why and what to do; nothing is half open.
TEST_F(SpidevTest, SaysWhyTheDeviceCannotBeOpened) {
    struct OpenCase {
        const char* name;
        int openErrno;
        bool unplugged;
        const char* gpioChip;
        const char* says;
    };
    const OpenCase cases[] = {
        {"no such device", 0, true, "/dev/gpiochip0", "no such SPI device"},
        {"no permission", EACCES, false, "/dev/gpiochip0", "no permission to open it"},
        {"no GPIO chip for RST", 0, false, "/dev/gpiochip7", "RST on /dev/gpiochip0"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake_gpiod::ResetChips();
        fake_spidev::Bench spi("ATmega8", time.clock, "/dev/spidev0.0", c.gpioChip);
        spi.Spi().openErrno = c.openErrno;
        if (c.unplugged) spi.Unplug();
        SpiBench bench(spi, time.clock);
        EXPECT_FALSE(bench.opened);
        EXPECT_NE(bench.programmer.Line().OpenError().find(c.says), std::string::npos)
            << bench.programmer.Line().OpenError();
        EXPECT_FALSE(spi.Spi().open);
        EXPECT_FALSE(bench.Run(JOB_READ_FLASH, *MakeRecord("ATmega8", 4, 256, 0, "1E,93,07")).ok);
    }
}

// A controller that goes away in the middle of a job fails it, wherever that is.
TEST_F(SpidevTest, ADeviceGoneMidJobFailsTheJob) {
    const auto device = MakeRecord("ATmega8", 4, 2048, 0, "1E,93,07");
    for (const long from : {4L, 8L, 30L}) {
        SCOPED_TRACE(from);
        fake_gpiod::ResetChips();
        fake_spidev::Bench spi("ATmega8", time.clock);
        SpiBench bench(spi, time.clock);
        ASSERT_TRUE(bench.opened);
        std::fill_n(bench.flash.begin(), 2048, 0x3C);
        spi.Spi().goneFromCall = from;
        EXPECT_FALSE(bench.Run(kWriteReadVerify, *device).ok);
        EXPECT_EQ(bench.result.fault, JobFault::PortFailed) << ::testing::PrintToString(bench.target.Trace());
    }
}

// The bytes on the bus for a signature read and a page write, held to tests/golden:
// the frames as the AVR algorithms send them, one message per queue.
TEST_F(SpidevTest, SignatureReadAndPageWriteTranscripts) {
    fake_spidev::Bench spi("ATmega8", time.clock);
    PortOpener opener;
    RegisterSpidevProgrammer(opener, spi);
    std::string error;
    OpenedPort port = opener.Open("spi:/dev/spidev0.0", PortOpenRequest{}, error);
    ASSERT_TRUE(port.io) << error;
    SerialLine line(time.clock);
    line.AttachIo(std::move(port.io));
    line.delayUs = 2;
    AvrPage32Algorithm algorithm;
    algorithm.Attach(&line);
    spi.Spi().recording = true;

    algorithm.EnterProgramming();
    std::uint8_t signature[3] = {};
    algorithm.ReadSignature(signature);
    algorithm.LeaveProgramming();
    ExpectGolden("spidev_signature_read.trace", spi.Spi().transcript);
    EXPECT_EQ(std::vector<std::uint8_t>(signature, signature + 3), (std::vector<std::uint8_t>{0x1E, 0x93, 0x07}));

    spi.Spi().transcript.clear();
    algorithm.EnterProgramming();
    ASSERT_TRUE(algorithm.EraseChip());
    std::vector<std::uint8_t> page(static_cast<std::size_t>(algorithm.flashStep));
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    spi.Spi().transcript.clear();
    EXPECT_TRUE(algorithm.WriteFlashByte(page.data(), 0));
    algorithm.LeaveProgramming();
    ExpectGolden("spidev_page_write.trace", spi.Spi().transcript);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), spi.Chip().Flash().begin()));
}

}  // namespace
}  // namespace pravix::test
