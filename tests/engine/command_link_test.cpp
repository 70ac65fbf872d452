#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/programmer.h"
#include "port/command_link.h"
#include "port/port_io.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fakes/chip_wire.h"

namespace pravix::test {
namespace {

// A programmer that takes frames, in front of the simulated chip: it holds RST at the
// levels it is built for, and offers the AVR block operations when asked to, doing
// on its side what a programmer's firmware does (the page loaded, committed and
// waited out; a block read as read frames).
class FrameProgrammer final : public PortIo, public CommandLink {
public:
    struct Options {
        bool holdsHigh = true;
        bool blocks = false;
        std::size_t transferBytes = 64;
    };
    FrameProgrammer(std::string_view device, Options options, VirtualClock& clock)
        : wire_(device, clock), options_(options), clock_(clock) {}

    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    CommandLink* Commands() override { return this; }

    bool HoldsReset(bool activeHigh) const override { return !activeHigh || options_.holdsHigh; }
    bool SetReset(bool high) override {
        if (!RoundTrip()) return false;
        wire_.SetReset(high);
        return true;
    }
    bool Transfer(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        longestTransfer = std::max(longestTransfer, out.size());
        ++transfers;
        if (!RoundTrip()) return false;
        wire_.Bytes(out, in);
        return true;
    }
    std::size_t TransferBytes() const override { return options_.transferBytes; }
    bool SetClockHz(std::uint32_t hz) override {
        clocksAsked.push_back(hz);
        return RoundTrip();
    }
    bool OffersBlocks() const override { return options_.blocks; }
    bool ReadBlock(BlockMemory memory, std::int32_t address, std::span<std::uint8_t> out) override {
        if (!RoundTrip()) return false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::int32_t a = address + static_cast<std::int32_t>(i);
            if (memory == BlockMemory::Flash) {
                const std::int32_t word = a / 2;
                out[i] = wire_.Frame((a & 1) != 0 ? 0x28 : 0x20, static_cast<std::uint8_t>(word >> 8),
                                     static_cast<std::uint8_t>(word), 0x00);
            } else {
                out[i] = wire_.Frame(0xA0, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a), 0x00);
            }
        }
        return true;
    }
    bool WritePage(std::int32_t address, std::span<const std::uint8_t> page) override {
        ++pagesWritten;
        if (!RoundTrip()) return false;
        // The firmware answers, but the page did not take.
        if (address == refusedPage_) return false;
        for (std::size_t i = 0; i < page.size(); ++i) {
            const auto word = static_cast<std::uint8_t>(i / 2);
            wire_.Frame((i & 1) != 0 ? 0x48 : 0x40, 0x00, word, page[i]);
        }
        const std::int32_t word = address / 2;
        wire_.Frame(0x4C, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word), 0x00);
        clock_.Advance(kPageWriteUs);
        return true;
    }

    sim::SimChip& Chip() { return wire_.Chip(); }
    // Every round trip from the given one on (counting from 0) fails: unplugged.
    void RefuseFrom(long trip) { refuseFrom_ = trip; }
    // The page at `address` is refused every time; every round trip still goes through.
    void RefusePage(std::int32_t address) { refusedPage_ = address; }

    long roundTrips = 0;
    long pagesWritten = 0;
    long transfers = 0;
    std::size_t longestTransfer = 0;
    std::vector<std::uint32_t> clocksAsked;

private:
    static constexpr std::int64_t kPageWriteUs = 4500;
    bool RoundTrip() {
        const bool plugged = refuseFrom_ < 0 || roundTrips < refuseFrom_;
        ++roundTrips;
        return plugged;
    }

    ChipWire wire_;
    Options options_;
    VirtualClock& clock_;
    long refuseFrom_ = -1;
    std::int32_t refusedPage_ = -1;
};

struct LinkBench : JobData {
    LinkBench(std::string_view device, FrameProgrammer::Options options, std::int32_t lineDelayUs = 2) {
        auto owned = std::make_unique<FrameProgrammer>(device, options, time.clock);
        link = owned.get();
        programmer.Line().AttachIo(std::move(owned));
        programmer.SetNotificationTarget(&target);
        programmer.Configure({lineDelayUs, true, true});
    }
    const JobResult& Run(std::uint32_t bits, const DeviceRecord& device) {
        result = RunToEnd(programmer, For(bits, device));
        return result;
    }

    VirtualTime time;
    Programmer programmer{time.clock};
    RecordingTarget target;
    FrameProgrammer* link = nullptr;
    JobResult result;
};

constexpr std::uint32_t kWriteReadVerify = JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;

struct LinkCase {
    const char* name;
    const char* device;
    std::uint32_t fid;
    std::int32_t flashBytes;
    const char* signature;
    bool blocks;
};

constexpr LinkCase kLinkCases[] = {
    {"ATmega8, frames only", "ATmega8", 4, 1024, "1E,93,07", false},
    {"ATmega8, block operations", "ATmega8", 4, 1024, "1E,93,07", true},
    {"ATmega328P, frames only", "ATmega328P", 5, 2048, "1E,95,0F", false},
    {"ATmega328P, block operations", "ATmega328P", 5, 2048, "1E,95,0F", true},
    {"AT89S52, frames only", "AT89S52", 0, 512, "1E,52,06", false},
};

// The whole job goes through the programmer: reset, the frames, and where it has
// them, its own page writes and block reads, which then carry every byte.
TEST(CommandLink, ProgramsReadsAndVerifiesAChipThroughTheProgrammer) {
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        LinkBench bench(c.device, {true, c.blocks});
        const auto device = MakeRecord(c.device, c.fid, c.flashBytes, 0, c.signature);
        for (int a = 0; a < c.flashBytes; ++a) bench.flash[a] = static_cast<std::uint8_t>(a * 7 + 3);

        EXPECT_TRUE(bench.Run(kWriteReadVerify, *device).ok) << ::testing::PrintToString(bench.target.Trace());
        EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + c.flashBytes,
                               bench.link->Chip().Flash().begin()));
        EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + c.flashBytes,
                               bench.result.flashRead.begin()));
        if (c.blocks) {
            EXPECT_GT(bench.link->pagesWritten, 0);
        }
        // Queued frames go in transfers the programmer can carry.
        EXPECT_LE(bench.link->longestTransfer, std::size_t{64});
    }
}

TEST(CommandLink, ABlockReadCostsARoundTripPerBlockNotPerByte) {
    LinkBench frames("ATmega8", {true, false});
    LinkBench blocks("ATmega8", {true, true});
    const auto device = MakeRecord("ATmega8", 4, 8192, 0, "1E,93,07");
    ASSERT_TRUE(frames.Run(JOB_READ_FLASH, *device).ok);
    ASSERT_TRUE(blocks.Run(JOB_READ_FLASH, *device).ok);
    EXPECT_LT(blocks.link->roundTrips, 100);
    // Frames batched to the programmer's transfer length: sixteen frames a trip.
    EXPECT_LT(frames.link->roundTrips, 8192 / 8);
}

// A programmer that holds RST low only leaves an 8051 part running its program:
// the job is refused before anything reaches the chip, and says why.
TEST(CommandLink, RefusesAFamilyWhoseResetLevelTheProgrammerCannotHold) {
    LinkBench bench("AT89S52", {false, true});
    const auto device = MakeRecord("AT89S52", 0, 512, 0, "1E,52,06");
    std::fill_n(bench.flash.begin(), 512, 0x12);
    EXPECT_FALSE(bench.Run(kWriteReadVerify, *device).ok);
    EXPECT_EQ(bench.result.fault, JobFault::Refused);
    EXPECT_EQ(bench.link->transfers, 0);
    EXPECT_EQ(bench.link->pagesWritten, 0);
    const std::string log = bench.target.LogText();
    EXPECT_NE(log.find("RST"), std::string::npos) << log;
    EXPECT_NE(log.find("8051"), std::string::npos) << log;
    EXPECT_EQ(bench.link->Chip().Flash()[0], 0xFF);
}

// Detection by signature on such a programmer tries only the kind it can reset.
TEST(CommandLink, DetectionSkipsTheProbesTheProgrammerCannotMake) {
    LinkBench bench("AT89S52", {false, true});
    const auto start = MakeRecord("ATmega8", 4, 1024, 0, "1E,93,07");
    EXPECT_FALSE(bench.Run(JOB_DETECT, *start).ok);
    EXPECT_EQ(bench.link->Chip().Flash()[0], 0xFF);
    EXPECT_EQ(bench.target.LogText().find("8051"), std::string::npos) << bench.target.LogText();
}

TEST(CommandLink, AnUnpluggedProgrammerFailsTheJobWhereverItGoes) {
    const auto device = MakeRecord("ATmega8", 4, 1024, 0, "1E,93,07");
    for (const bool blocks : {false, true}) {
        LinkBench whole("ATmega8", {true, blocks});
        std::fill_n(whole.flash.begin(), 1024, 0x5A);
        ASSERT_TRUE(whole.Run(kWriteReadVerify, *device).ok);
        const long trips = whole.link->roundTrips;
        // At once, while entering programming mode, amid the writes, amid the reads.
        for (const long from : {0L, 3L, trips / 3, 2 * trips / 3}) {
            SCOPED_TRACE(testing::Message() << (blocks ? "blocks" : "frames") << ", gone from trip " << from);
            LinkBench bench("ATmega8", {true, blocks});
            std::fill_n(bench.flash.begin(), 1024, 0x5A);
            bench.link->RefuseFrom(from);
            EXPECT_FALSE(bench.Run(kWriteReadVerify, *device).ok);
            EXPECT_EQ(bench.result.fault, JobFault::PortFailed) << ::testing::PrintToString(bench.target.Trace());
        }
    }
}

// A page the programmer refuses is a write that did not take, not a port that refused
// accesses: the Flash write fails at the page's first address, after re-entering
// programming mode to try it again, as a write step on a bit-banged cable does.
TEST(CommandLink, APageTheProgrammerRefusesFailsTheWriteAtItsAddress) {
    LinkBench bench("ATmega8", {true, true});
    const auto device = MakeRecord("ATmega8", 4, 1024, 0, "1E,93,07");
    std::fill_n(bench.flash.begin(), 1024, 0x5A);
    bench.link->RefusePage(0x40);  // the second page
    EXPECT_FALSE(bench.Run(kWriteReadVerify, *device).ok);
    EXPECT_EQ(bench.result.fault, JobFault::None);
    EXPECT_EQ(bench.result.refusedAccesses, 0u);
    const StageResult* write = bench.result.Stage(JOB_WRITE_FLASH);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->end, StageEnd::Failed);
    EXPECT_EQ(write->address, 0x40);
    EXPECT_EQ(bench.result.Stage(JOB_READ_FLASH), nullptr);
    const std::string log = bench.target.LogText();
    EXPECT_TRUE(log.ends_with("写FLASH ROM(1024字节)...出错\r\n")) << log;
    EXPECT_EQ(bench.target.WithCode(NOTE_FLASH_WRITE_ERROR).size(), 1u);
    EXPECT_GT(bench.link->pagesWritten, 2) << "tried again";
    EXPECT_EQ(bench.link->Chip().Flash()[0x3F], 0x5A);
    EXPECT_EQ(bench.link->Chip().Flash()[0x40], 0xFF);
}

// The line delay is the programmer's clock: a bit takes the two states of a
// bit-banged cable, and the fastest setting asks for the programmer's fastest.
TEST(CommandLink, AsksForTheClockTheLineDelayStandsFor) {
    struct ClockCase {
        std::int32_t delayUs;
        std::uint32_t hz;
    };
    for (const ClockCase& c : {ClockCase{0, 0}, ClockCase{1, 500000}, ClockCase{2, 250000}, ClockCase{100, 5000}}) {
        SCOPED_TRACE(c.delayUs);
        LinkBench bench("ATmega8", {true, false}, c.delayUs);
        const auto device = MakeRecord("ATmega8", 4, 64, 0, "1E,93,07");
        ASSERT_TRUE(bench.Run(JOB_READ_FLASH, *device).ok);
        ASSERT_FALSE(bench.link->clocksAsked.empty());
        EXPECT_EQ(bench.link->clocksAsked.front(), c.hz);
        // Asked once, not once per frame.
        EXPECT_EQ(bench.link->clocksAsked.size(), 1u);
    }
}

}  // namespace
}  // namespace pravix::test
