#include "port/usbasp/usbasp_programmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "algorithms/avr_algorithms.h"
#include "engine/programmer.h"
#include "port/port_opener.h"
#include "port/serial_line.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fakes/fake_usbasp.h"
#include "tests/fakes/programmer_round_trip.h"
#include "tests/support/golden.h"
#include "tests/support/message_recorder.h"

namespace pravix::test {
namespace {

// A programmer that opens `port` ("usbasp" unless named) with the bus as the test
// left it.
struct UsbaspBench : JobData {
    explicit UsbaspBench(std::string port = "usbasp") : programmer(time.clock) {
        fake_usbasp::Reset();
        RegisterUsbasp(opener);
        programmer.SetPortOpener(opener);
        programmer.UseMessageSink(messages);
        port_ = std::move(port);
    }
    void Open() {
        opened = programmer.Initialize(&target, {port_, 888, "/nonexistent/ispconfig.ini"});
        programmer.Configure({2, true, true});
    }
    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }
    std::string OpenError() { return programmer.Line().OpenError(); }

    VirtualTime time;
    PortOpener opener;
    testing::MessageRecorder messages;
    Programmer programmer;
    RecordingTarget target;
    bool opened = false;
    JobResult result;
    std::string port_;
};

// Both firmware kinds program, verify and read back the parts people program most,
// through block reads and page writes; nothing is left open after.
TEST(Usbasp, ProgramsVerifiesAndReadsBackAChip) {
    for (const bool sckOption : {true, false}) {
        for (const RoundTripChip& c : kRoundTripChips) {
            if (c.eepromSize == 0) continue;  // the 8051 part: see RefusesAFamilyHeldInResetHigh
            SCOPED_TRACE(std::string(c.device) + (sckOption ? ", SCK option" : ", jumper firmware"));
            {
                UsbaspBench bench;
                fake_usbasp::Device& device = fake_usbasp::Plug(c.device, bench.time.clock, {.sckOption = sckOption});
                device.keepRequests = true;
                bench.Open();
                ASSERT_TRUE(bench.opened) << bench.OpenError();
                EXPECT_EQ(bench.programmer.Line().OpenedKind(), PortKind::Usbasp);
                ExpectWholeChipRoundTrip(bench, c, device.wire->Chip());
                const auto used = [&](std::uint8_t request) {
                    return std::any_of(device.requests.begin(), device.requests.end(),
                                       [&](const fake_usbasp::Request& r) { return r.request == request; });
                };
                EXPECT_TRUE(used(4) && used(6) && used(7)) << "blocks were not used";
            }
            EXPECT_EQ(fake_usbasp::OpenHandles(), 0);
            EXPECT_EQ(fake_usbasp::OpenContexts(), 0);
        }
    }
}

// The EEPROM goes in the firmware's write-EEPROM requests.
TEST(Usbasp, WritesTheEepromInBlocks) {
    ExpectEepromWrittenInBlocks([](const char* chip, const DeviceRecord& device,
                                   const std::vector<std::uint8_t>& image, std::int32_t worn) {
        UsbaspBench bench;
        fake_usbasp::Device& usb = fake_usbasp::Plug(chip, bench.time.clock);
        usb.keepRequests = true;
        bench.Open();
        EXPECT_TRUE(bench.opened) << bench.OpenError();
        const EepromWriteOutcome outcome =
            RunEepromWrite(bench, usb.wire->Chip(), device, image, worn, [&] { return usb.requestCount; });
        EXPECT_TRUE(std::any_of(usb.requests.begin(), usb.requests.end(),
                                [](const fake_usbasp::Request& r) { return r.request == 8; }));
        return outcome;
    });
}

// Firmware that ignores the SCK option runs at its jumper's rate: the log says so
// once while the USBasp is open, when a slower clock than that was asked for.
TEST(Usbasp, SaysOnceWhenTheJumperSetsTheClock) {
    struct Case {
        const char* name;
        bool sckOption;
        std::int32_t delayUs;
        bool told;
    };
    const Case cases[] = {
        {"jumper firmware, 250 kHz asked", false, 2, true},
        {"jumper firmware, fastest asked", false, 0, false},
        {"firmware with the SCK option", true, 2, false},
    };
    const std::string notice = LogTextIn(Language::Chinese, LogText::ClockSetByJumper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsbaspBench bench;
        fake_usbasp::Plug("ATmega8", bench.time.clock, {.sckOption = c.sckOption});
        bench.Open();
        ASSERT_TRUE(bench.opened);
        bench.programmer.Configure({c.delayUs, true, true});
        const auto device = MakeRecord("ATmega8", 4, 256, 0, "1E,93,07");
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        EXPECT_EQ(bench.result.warnings.size(), c.told ? 1u : 0u);
        EXPECT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        EXPECT_TRUE(bench.result.warnings.empty());
        const std::string log = bench.target.LogText();
        std::size_t times = 0;
        for (std::size_t at = log.find(notice); at != std::string::npos; at = log.find(notice, at + 1)) ++times;
        EXPECT_EQ(times, c.told ? 1u : 0u);
    }
}

// Each way of not reaching a USBasp says what to do, and the job after it is never OK.
TEST(Usbasp, SaysWhyNoUsbaspOpens) {
    struct OpenCase {
        const char* name;
        bool plug;
        fake_usbasp::Device device;
        const char* port;
        const char* says;
    };
    const OpenCase cases[] = {
        {"nothing plugged in", false, {}, "usbasp", "no USBasp on USB (is it plugged in?)"},
        {"no permission", true, {.permissionDenied = true}, "usbasp", "install the udev rule 60-pravix-usbasp.rules"},
        {"another device on the shared IDs", true, {.vendor = "obdev.at", .product = "HIDKeys"}, "usbasp",
         "names itself \"obdev.at\" \"HIDKeys\", not a USBasp"},
        {"another bus and device", true, {}, "usbasp:3:9", "no USBasp at usbasp:3:9"},
        {"a bad port text", true, {}, "usbasp:3", "expected usbasp or usbasp:BUS:DEVICE"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        UsbaspBench bench(c.port);
        if (c.plug) {
            fake_usbasp::Device settings;
            settings.vendor = c.device.vendor;
            settings.product = c.device.product;
            settings.permissionDenied = c.device.permissionDenied;
            fake_usbasp::Plug("ATmega8", bench.time.clock, std::move(settings));
        }
        bench.Open();
        EXPECT_FALSE(bench.opened);
        EXPECT_NE(bench.OpenError().find(c.says), std::string::npos) << bench.OpenError();
        EXPECT_FALSE(bench.Run(JOB_READ_FLASH, *MakeRecord("ATmega8", 4, 256, 0, "1E,93,07")).ok);
        EXPECT_EQ(fake_usbasp::OpenHandles(), 0);
    }
}

// "usbasp:BUS:DEVICE" picks one of two USBasps, which have no serial numbers.
TEST(Usbasp, OpensTheOneNamedByBusAndDevice) {
    UsbaspBench bench("usbasp:2:7");
    fake_usbasp::Plug("ATmega328P", bench.time.clock, {.bus = 1, .address = 5});
    fake_usbasp::Device& named = fake_usbasp::Plug("ATmega8", bench.time.clock, {.bus = 2, .address = 7});
    bench.Open();
    ASSERT_TRUE(bench.opened) << bench.OpenError();
    std::fill_n(bench.flash.begin(), 128, 0x42);
    EXPECT_TRUE(bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH, *MakeRecord("ATmega8", 4, 128, 0, "1E,93,07")).ok);
    EXPECT_EQ(named.wire->Chip().Flash()[100], 0x42);
}

// A USBasp pulled out in the middle of a job fails it, wherever that happens.
TEST(Usbasp, AnUnpluggedUsbaspFailsTheJob) {
    for (const long after : {3L, 12L, 40L}) {
        SCOPED_TRACE(after);
        UsbaspBench bench;
        fake_usbasp::Device& device = fake_usbasp::Plug("ATmega8", bench.time.clock);
        bench.Open();
        ASSERT_TRUE(bench.opened);
        device.unplugAfterRequests = after;
        std::fill_n(bench.flash.begin(), 2048, 0x3C);
        EXPECT_FALSE(bench.Run(kWriteReadVerify, *MakeRecord("ATmega8", 4, 2048, 0, "1E,93,07")).ok);
        EXPECT_EQ(bench.result.fault, JobFault::PortFailed);
    }
}

// The firmware holds RST low: an 8051 part, held in reset with RST high, is refused
// before anything reaches the chip.
TEST(Usbasp, RefusesAFamilyHeldInResetHigh) {
    UsbaspBench bench;
    fake_usbasp::Device& device = fake_usbasp::Plug("AT89S52", bench.time.clock);
    device.keepRequests = true;
    bench.Open();
    ASSERT_TRUE(bench.opened);
    EXPECT_FALSE(bench.Run(JOB_READ_FLASH, *MakeRecord("AT89S52", 0, 256, 0, "1E,52,06")).ok);
    EXPECT_EQ(bench.result.fault, JobFault::Refused);
    EXPECT_TRUE(std::none_of(device.requests.begin(), device.requests.end(),
                             [](const fake_usbasp::Request& r) { return r.request == 3 || r.request == 4; }));
}

std::string Transcript(const std::vector<fake_usbasp::Request>& requests) {
    std::string text;
    for (const fake_usbasp::Request& r : requests) {
        char head[64];
        std::snprintf(head, sizeof head, "%s %02X value=%04X index=%04X", (r.type & 0x80) ? "<" : ">", r.request,
                      r.value, r.index);
        text += head;
        for (const std::uint8_t b : r.data) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            text += hex;
        }
        text += '\n';
    }
    return text;
}

// The vendor requests of a signature read and a page write, held to tests/golden.
TEST(Usbasp, SignatureReadAndPageWriteTranscripts) {
    fake_usbasp::Reset();
    VirtualClock clock;
    fake_usbasp::Device& device = fake_usbasp::Plug("ATmega8", clock);
    std::string error;
    std::unique_ptr<PortIo> io = OpenUsbasp("", error);
    ASSERT_TRUE(io) << error;
    SerialLine line(clock);
    line.AttachIo(std::move(io));
    ExpectSignatureReadAndPageWriteTranscripts(
        line, "usbasp", [&] { return Transcript(device.requests); },
        [&] {
            device.keepRequests = true;
            device.requests.clear();
        },
        device.wire->Chip());
    line.AttachIo(nullptr);
    fake_usbasp::Reset();
}

}  // namespace
}  // namespace pravix::test
