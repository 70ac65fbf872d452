#include "port/serial_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "test_support.h"

namespace pravix {
namespace {

using testing::AttachRecorder;
constexpr auto kData = PortRegister::Data;
constexpr auto kStatus = PortRegister::Status;
constexpr auto kControl = PortRegister::Control;

// With the default cable: MOSI is pin 2 (data 0x01), SCK pin 5 (data 0x08),
// MISO pin 15 (status 0x08), RST pin 16 (control 0x04).
constexpr std::uint8_t kMosiBit = 0x01;
constexpr std::uint8_t kSckBit = 0x08;
constexpr std::uint8_t kMisoHigh = 0x08;

struct Bench {
    Bench() : line(clock), io(AttachRecorder(line)) {}
    VirtualClock clock;
    SerialLine line;
    RecordingPortIo& io;
};

// The MOSI level the chip sees at each rising edge of SCK.
std::vector<int> MosiAtRisingEdges(const RecordingPortIo& io) {
    std::vector<int> levels;
    bool sck = false;
    for (std::uint8_t data : io.Writes(kData)) {
        const bool sckNow = (data & kSckBit) != 0;
        if (sckNow && !sck) levels.push_back((data & kMosiBit) != 0 ? 1 : 0);
        sck = sckNow;
    }
    return levels;
}

std::vector<std::uint8_t> MisoBits(std::uint8_t byte) {
    std::vector<std::uint8_t> reads;
    for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) reads.push_back(byte & mask ? kMisoHigh : 0);
    return reads;
}

TEST(SerialLine, SendsTheMostSignificantBitFirstBeforeEachRisingEdge) {
    Bench bench;
    bench.line.cmdOut[0] = 0xAC;
    bench.line.TransferBytes(1);
    EXPECT_EQ(MosiAtRisingEdges(bench.io), (std::vector<int>{1, 0, 1, 0, 1, 1, 0, 0}));
}

TEST(SerialLine, ClockIdlesLowAndEachBitIsFourPinOperations) {
    Bench bench;
    bench.line.cmdOut[0] = 0x80;
    bench.line.TransferBytes(1);
    const std::vector<std::uint8_t> data = bench.io.Writes(kData);
    ASSERT_EQ(data.size(), 1u + 3u * 8u);
    EXPECT_EQ(data.front() & kSckBit, 0);  // leading clock low
    EXPECT_EQ(data.back() & kSckBit, 0);   // and low again at the end
    EXPECT_EQ(bench.io.ReadCount(kStatus), 8u);
    EXPECT_EQ(bench.io.Accesses().size(), 33u);
}

TEST(SerialLine, TheAnswerToAFrameLandsInCmdInAtItsPosition) {
    Bench bench;
    std::vector<std::uint8_t> reads;
    for (std::uint8_t byte : {0x00, 0x00, 0x53, 0x00}) {
        const std::vector<std::uint8_t> bits = MisoBits(byte);
        reads.insert(reads.end(), bits.begin(), bits.end());
    }
    bench.io.ScriptReads(kStatus, reads);
    const std::uint8_t frame[] = {0x30, 0x00, 0x01, 0x00};
    std::copy(std::begin(frame), std::end(frame), bench.line.cmdOut);
    bench.line.TransferBytes(4);
    EXPECT_EQ(bench.line.cmdIn[2], 0x53);
    EXPECT_EQ(bench.line.command[12], 0x53);
    EXPECT_EQ(bench.line.command[13], 0x00);
    EXPECT_TRUE(std::equal(std::begin(frame), std::end(frame), bench.line.cmdOut));
}

TEST(SerialLine, AConstantMisoGivesAllZeroOrAllOneBytes) {
    for (std::uint8_t status : {std::uint8_t{0x00}, std::uint8_t{0xF7}, kMisoHigh, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(status));
        Bench bench;
        bench.io.SetReadValue(kStatus, status);
        bench.line.cmdIn[0] = 0x5A;
        bench.line.cmdIn[1] = 0xA5;
        bench.line.TransferBytes(2);
        const std::uint8_t expected = (status & kMisoHigh) != 0 ? 0xFF : 0x00;
        EXPECT_EQ(bench.line.cmdIn[0], expected);
        EXPECT_EQ(bench.line.cmdIn[1], expected);
        EXPECT_EQ(bench.line.cmdIn[2], 0x00);  // beyond the frame: untouched
    }
}

TEST(SerialLine, AnEmptyOrNegativeFrameTouchesNoPin) {
    Bench bench;
    bench.line.TransferBytes(0);
    bench.line.TransferBytes(-3);
    EXPECT_TRUE(bench.io.Accesses().empty());
}

TEST(SerialLine, AtDelayZeroNoTimingCallIsMadeAndMisoIsReadOnce) {
    Bench bench;
    bench.line.delayUs = 0;
    bench.io.ScriptReads(kStatus, {0x00, kMisoHigh});
    EXPECT_EQ(bench.line.GetMISO(), 0);
    EXPECT_EQ(bench.io.ReadCount(kStatus), 1u);
    bench.line.TransferBytes(4);
    bench.line.SetRST(1);
    EXPECT_EQ(bench.clock.WaitCalls(), 0);
    EXPECT_EQ(bench.clock.NowMicroseconds(), 0);
}

// Three waits a bit (MOSI, SCK high, SCK low); SCK is set low once before the first
// byte after the port is attached, as its level is unknown until then.
TEST(SerialLine, WithADelayABitTakesThreeWaits) {
    Bench bench;
    bench.line.delayUs = 7;
    bench.io.SetReadValue(kStatus, kMisoHigh);
    bench.line.TransferBytes(2);
    EXPECT_EQ(bench.clock.WaitCalls(), 1 + 2 * 24);
    EXPECT_EQ(bench.clock.NowMicroseconds(), (1 + 2 * 24) * 7);
}

// A byte starts with SCK low: the write that makes it so is left out only while the
// line's own last pin write is known to have left it there.
TEST(SerialLine, AByteSetsTheClockLowFirstWhenItsLevelIsNotKnown) {
    const std::uint8_t sck = static_cast<std::uint8_t>(1U << (CableConfig{}.sck - 2));
    const struct {
        const char* between;
        void (*touch)(SerialLine&);
        std::size_t writes;
    } cases[] = {
        {"nothing: the last bit left SCK low", [](SerialLine&) {}, 8 * 3},
        {"the data register written whole with SCK high", [](SerialLine& line) { line.WriteData(0xFF); }, 1 + 8 * 3},
        {"SCK set high by a pin write", [](SerialLine& line) { line.SetSCK(1); }, 1 + 8 * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        Bench bench;
        bench.line.TransferBytes(1);
        c.touch(bench.line);
        bench.io.Clear();
        bench.line.cmdOut[0] = 0x80;
        bench.line.TransferBytes(1);
        EXPECT_EQ(bench.io.Writes(kData).size(), c.writes);
        EXPECT_EQ(bench.io.Writes(kData).at(0) & sck, 0);
    }
}

TEST(SerialLine, ResetHasNoWait) {
    Bench bench;
    bench.line.delayUs = 50;
    bench.line.SetRST(1);
    bench.line.SetRST(0);
    EXPECT_EQ(bench.io.Writes(kControl), (std::vector<std::uint8_t>{0x04, 0x00}));
    EXPECT_EQ(bench.clock.WaitCalls(), 0);
}

TEST(SerialLine, MisoCountsOnlyAfterHoldingItsLevel) {
    struct Case {
        const char* name;
        int delay;
        std::vector<std::uint8_t> reads;  // then high for ever
        int level;
        std::size_t readings;
    };
    const std::vector<Case> cases = {
        {"stable high", 3, {}, 1, 4},
        {"low first, then high", 10, {0x00}, 1, 12},
        {"a glitch restarts the count", 3, {0x00, 0x00, kMisoHigh, 0x00, 0x00, 0x00, 0x00}, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.line.delayUs = c.delay;
        bench.io.SetReadValue(kStatus, kMisoHigh);
        bench.io.ScriptReads(kStatus, c.reads);
        EXPECT_EQ(bench.line.GetMISO() != 0, c.level != 0);
        EXPECT_EQ(bench.io.ReadCount(kStatus), c.readings);
        EXPECT_EQ(bench.line.MisoUnsettledCount(), 0);
    }
}

// A MISO line that flips at every reading: a floating input next to SCK.
class FlickeringPortIo final : public PortIo {
public:
    bool Write(PortRegister, std::uint8_t) override { return true; }
    bool Read(PortRegister, std::uint8_t& value) override {
        ++reads;
        value = (reads % 2 == 0) ? kMisoHigh : 0x00;
        return true;
    }
    std::int64_t reads = 0;
};

TEST(SerialLine, MisoOnALineThatNeverSettlesGivesUpAfterABoundedNumberOfReadings) {
    VirtualClock clock;
    SerialLine line(clock);
    auto io = std::make_unique<FlickeringPortIo>();
    FlickeringPortIo& flicker = *io;
    line.AttachIo(std::move(io));
    line.delayUs = 4;
    line.GetMISO();
    const std::int64_t bound = 4 * SerialLine::kMisoReadingsPerDelayStep;
    EXPECT_GE(flicker.reads, bound);
    EXPECT_LE(flicker.reads, bound + 1);
    EXPECT_EQ(line.MisoUnsettledCount(), 1);
}

TEST(SerialLine, UnassignedLinesDoNothingAndReadZero) {
    Bench bench;
    bench.line.cable.mosi = 0;
    bench.line.cable.sck = 0;
    bench.line.cable.miso = 0;
    bench.line.cable.rst = 0;
    bench.line.cmdIn[0] = 0xFF;
    bench.line.TransferBytes(1);
    bench.line.SetRST(1);
    EXPECT_TRUE(bench.io.Accesses().empty());
    EXPECT_EQ(bench.line.cmdIn[0], 0x00);
}

// A cable with a batch path, as the FTDI adapter has: it keeps the level each
// transfer left SCK at, and answers every bit with MISO high.
class BatchingLines final : public PortIo, public LineIo {
public:
    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    LineIo* Lines() override { return this; }
    bool SetLine(CableLine, bool) override { return true; }
    bool ReadMiso(bool& high) override {
        high = true;
        return true;
    }
    std::size_t BatchSteps() const override { return 256; }
    bool Transfer(std::span<const LineStep> steps, std::chrono::microseconds,
                  std::span<std::uint8_t> miso) override {
        ++transfers;
        for (const LineStep& step : steps) {
            sckHigh = step.sck;
            if (step.atLeast.count() != 0) idles.push_back({step.atLeast, step.sck});
        }
        std::fill(miso.begin(), miso.end(), std::uint8_t{1});
        return true;
    }

    int transfers = 0;
    bool sckHigh = false;
    struct Idle {
        std::chrono::microseconds atLeast;
        bool sckHigh;
    };
    std::vector<Idle> idles;
};

// Mode 0 idles the clock low between transfers, as the parallel port leaves it: the
// AVR parts see a reset into programming mode only with SCK low.
TEST(SerialLine, ABatchedTransferLeavesTheClockLow) {
    struct Case {
        const char* name;
        void (*send)(SerialLine&);
    };
    const Case cases[] = {
        {"one frame", [](SerialLine& line) { line.TransferBytes(4); }},
        {"queued frames",
         [](SerialLine& line) {
             for (int i = 0; i < 3; ++i) line.QueueFrame(4);
             std::uint8_t answers[3] = {};
             line.RunQueuedFrames(answers);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SerialLine line(clock);
        auto owned = std::make_unique<BatchingLines>();
        BatchingLines& lines = *owned;
        line.AttachIo(std::move(owned));
        c.send(line);
        EXPECT_EQ(lines.transfers, 1);
        EXPECT_FALSE(lines.sckHigh);
    }
}

// A cable driven line by line at a library call per access, as GPIO is: it counts
// its calls and answers every bit with MISO high.
class CountingLines final : public PortIo, public LineIo {
public:
    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    LineIo* Lines() override { return this; }
    bool SetLine(CableLine line, bool) override {
        ++(line == CableLine::Sck ? sckCalls : otherCalls);
        return true;
    }
    bool SetMosiAndSck(bool mosi, bool sck) override {
        ++pairCalls;
        mosiLevels.push_back(mosi);
        EXPECT_FALSE(sck) << "MOSI changes only with SCK low";
        return true;
    }
    bool ReadMiso(bool& high) override {
        ++misoReads;
        high = true;
        return true;
    }
    int sckCalls = 0, otherCalls = 0, pairCalls = 0, misoReads = 0;
    std::vector<bool> mosiLevels;
};

// Two calls a bit, MOSI together with the falling clock; a frame whose answer alone
// is wanted reads MISO only for its last byte, and a full transfer for every bit.
TEST(SerialLine, OnLinesABitIsTwoCallsAndOnlyTheAnswerIsRead) {
    struct Case {
        const char* name;
        void (SerialLine::*transfer)(int);
        int misoReads;
        std::uint8_t firstByteIn;
    };
    const Case cases[] = {
        // The bytes before the answer are not read, and must not keep what was there.
        {"frame", &SerialLine::TransferFrame, 8, 0xFF},
        {"all bytes", &SerialLine::TransferBytes, 32, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SerialLine line(clock);
        auto owned = std::make_unique<CountingLines>();
        CountingLines& lines = *owned;
        line.AttachIo(std::move(owned));
        const std::uint8_t frame[4] = {0xAC, 0x53, 0x00, 0x00};
        std::copy(std::begin(frame), std::end(frame), line.cmdOut);
        std::fill_n(line.cmdIn, 4, 0x5A);
        (line.*c.transfer)(4);
        EXPECT_EQ(lines.pairCalls, 32);
        EXPECT_EQ(lines.sckCalls, 33) << "SCK high per bit, and low at the end";
        EXPECT_EQ(lines.otherCalls, 0);
        EXPECT_EQ(lines.misoReads, c.misoReads);
        EXPECT_EQ(line.cmdIn[3], 0xFF);
        EXPECT_EQ(line.cmdIn[0], c.firstByteIn);
        const std::vector<bool> ac = {true, false, true, false, true, true, false, false};
        EXPECT_EQ(std::vector<bool>(lines.mosiLevels.begin(), lines.mosiLevels.begin() + 8), ac);
    }
}

// A wait between queued frames: inside the transfer, with the clock low, where the
// line batches; waited at once on a register port, where each frame goes at once.
TEST(SerialLine, AQueuedWaitIdlesInsideTheTransferOrIsWaitedAtOnce) {
    VirtualClock clock;
    SerialLine batched(clock);
    auto owned = std::make_unique<BatchingLines>();
    BatchingLines& lines = *owned;
    batched.AttachIo(std::move(owned));
    batched.QueueFrame(4);
    batched.QueueIdle(4500);
    batched.QueueFrame(4);
    std::uint8_t answers[2] = {};
    batched.RunQueuedFrames(answers);
    EXPECT_EQ(lines.transfers, 1);
    ASSERT_EQ(lines.idles.size(), 1u);
    EXPECT_EQ(lines.idles[0].atLeast.count(), 4500);
    EXPECT_FALSE(lines.idles[0].sckHigh);
    EXPECT_EQ(clock.NowMicroseconds(), 0);

    Bench bench;
    bench.line.QueueFrame(4);
    const std::size_t afterFrame = bench.io.Accesses().size();
    bench.line.QueueIdle(4500);
    EXPECT_EQ(bench.clock.NowMicroseconds(), 4500);
    EXPECT_EQ(bench.io.Accesses().size(), afterFrame);
    bench.clock.SetHighResolution(false);
    bench.line.QueueIdle(1500);
    EXPECT_EQ(bench.clock.NowMicroseconds(), 4500 + 2000);
}

TEST(SerialLine, WaitsGoThroughItsClock) {
    Bench bench;
    EXPECT_TRUE(bench.line.WaitMicroseconds(120));
    bench.line.SleepMilliseconds(3);
    EXPECT_EQ(bench.clock.NowMicroseconds(), 3120);
    bench.clock.SetHighResolution(false);
    EXPECT_FALSE(bench.line.WaitMicroseconds(5));
}

}  // namespace
}  // namespace pravix
