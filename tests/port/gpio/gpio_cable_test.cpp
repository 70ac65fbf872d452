#include "port/gpio/gpio_cable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "engine/programmer.h"
#include "fake_gpiod.h"
#include "library/device_library.h"
#include "port/port_opener.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/message_recorder.h"

namespace pravix::test {
namespace {

constexpr const char* kChip = "/dev/gpiochip0";

// The engine opening "gpio:/dev/gpiochip0" through a program's opener, with the
// default cable file; the fake libgpiod under the backend drives the simulated chip.
struct GpioBench : JobData {
    explicit GpioBench(std::string_view device, const std::function<void(fake_gpiod::FakeChip&)>& arrange = {})
        : header(kChip, device, time.clock), chip(&header.Chip()) {
        if (arrange) arrange(*chip);
        RegisterGpioCable(opener);
        programmer.SetPortOpener(opener);
        programmer.UseMessageSink(messages);
        programmer.Configure({2, true, true});
        opened = programmer.Initialize(&target, {std::string("gpio:") + kChip, 0x378, "/nonexistent/ispconfig.ini"});
    }
    ~GpioBench() {
        programmer.Line().AttachIo(nullptr);
        fake_gpiod::ResetChips();
    }

    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }

    JobResult result;
    VirtualTime time;
    testing::MessageRecorder messages;
    fake_gpiod::SimHeader header;
    fake_gpiod::FakeChip* chip;
    PortOpener opener;
    Programmer programmer{time.clock};
    RecordingTarget target;
    bool opened = false;
};

struct RoundTrip {
    const char* device;
    std::uint32_t fid;
    const char* signature;
    int runLevel;  // RST where the chip runs
};

constexpr RoundTrip kRoundTrips[] = {
    {"ATmega8", 4, "1E,93,07", 1},
    {"AT89S52", 0, "1E,52,06", 0},
};

// Detect, erase, write, verify and read back, every bit through gpiod_line_set_value
// and gpiod_line_get_value, with MISO coming from the simulated chip.
TEST(GpioCable, ProgramsAndReadsBackAChip) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.device);
        GpioBench bench(c.device);
        ASSERT_TRUE(bench.opened) << bench.programmer.Line().OpenError();
        EXPECT_EQ(bench.programmer.Line().OpenedKind(), PortKind::Gpio);
        EXPECT_EQ(bench.programmer.Line().OpenedDevice(), "gpio:/dev/gpiochip0");
        EXPECT_EQ(bench.chip->levels[25], c.runLevel) << "RST starts where the target runs";

        DeviceLibrary library;
        library.Add(MakeRecord(c.device, c.fid, 512, 0, c.signature));
        bench.programmer.SetLibrary(&library);
        const DeviceRecord* device = library.GetAt(0);
        for (int a = 0; a < 512; ++a) bench.flash[a] = static_cast<std::uint8_t>(a * 5 + 1);
        EXPECT_TRUE(bench.Run(JOB_DETECT | JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok)
            << bench.target.LogText();
        EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + 512,
                               bench.header.Cable().Chip()->Flash().begin()));
        std::fill_n(bench.result.flashRead.begin(), 512, 0x00);
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + 512,
                               bench.result.flashRead.begin()));

        // Four lines, plus RST's one look as an input before it is driven.
        EXPECT_EQ(bench.chip->requests, 5) << "the lines are requested once, not per job";
        EXPECT_EQ(bench.chip->consumers.at(10), "pravix");
        EXPECT_EQ(bench.chip->levels[25], c.runLevel) << "every job ends with the chip running";
        EXPECT_EQ(bench.chip->levels[11], 0);
        EXPECT_EQ(bench.chip->levels[10], 0);
        bench.programmer.Line().AttachIo(nullptr);
        EXPECT_TRUE(bench.chip->consumers.empty()) << "closing the port gives the lines back";
        EXPECT_EQ(bench.chip->levels[25], c.runLevel);
        EXPECT_TRUE(bench.messages.messages.empty());
    }
}

struct OpenFailure {
    const char* name;
    std::function<void(fake_gpiod::FakeChip&)> arrange;
    const char* reason;
};

// What the user sees when the port cannot be had: the message box names the chip and
// says what to do.
TEST(GpioCable, APortThatCannotBeOpenedSaysWhyWithTheChipsName) {
    const OpenFailure failures[] = {
        {"no such chip", [](fake_gpiod::FakeChip& chip) { chip.openErrno = ENOENT; }, "no such GPIO chip"},
        {"no access", [](fake_gpiod::FakeChip& chip) { chip.openErrno = EACCES; },
         "permission denied (add your user to group gpio"},
        {"MOSI held by the SPI driver", [](fake_gpiod::FakeChip& chip) { chip.heldElsewhere[10] = "spi0.0"; },
         "line 10 (MOSI) is in use by \"spi0.0\""},
    };
    for (const OpenFailure& f : failures) {
        SCOPED_TRACE(f.name);
        GpioBench bench("ATmega8", f.arrange);
        EXPECT_FALSE(bench.opened);
        const std::string expected = std::string("gpio:/dev/gpiochip0: ") + f.reason;
        EXPECT_EQ(bench.programmer.Line().OpenError().substr(0, expected.size()), expected)
            << bench.programmer.Line().OpenError();
        ASSERT_EQ(bench.messages.messages.size(), 1u);
        EXPECT_NE(bench.messages.messages[0].find(expected), std::string::npos);
    }
}

// An adapter pulled out in the middle of a job: wherever the chip first refuses, the
// job fails as a port failure; it never ends "OK".
TEST(GpioCable, AChipThatGoesAwayFailsTheJob) {
    for (std::int64_t after : {0, 50, 3000}) {
        SCOPED_TRACE(after);
        GpioBench bench("ATmega8");
        ASSERT_TRUE(bench.opened);
        const auto device = MakeRecord("ATmega8", 4, 256, 0, "1E,93,07");
        for (int a = 0; a < 256; ++a) bench.flash[a] = static_cast<std::uint8_t>(a);
        bench.chip->goneAfterValueCalls = after;
        EXPECT_FALSE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, *device).ok);
        EXPECT_EQ(bench.result.fault, JobFault::PortFailed);
        // The log names the cable, not a parallel port.
        EXPECT_NE(bench.target.LogText().find("下载线访问失败("), std::string::npos) << bench.target.LogText();
    }
}

}  // namespace
}  // namespace pravix::test
