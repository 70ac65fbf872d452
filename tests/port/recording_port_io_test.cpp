#include "port/recording_port_io.h"

#include <gtest/gtest.h>

#include "port/parallel_port.h"
#include "test_support.h"

namespace pravix {
namespace {

constexpr auto kData = PortRegister::Data;
constexpr auto kStatus = PortRegister::Status;

TEST(RecordingPortIo, AnswersReadsFromItsScriptThenFromTheFixedValue) {
    RecordingPortIo io;
    io.ScriptReads(kStatus, {0x11, 0x22});
    io.SetReadValue(kStatus, 0x80);
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    io.Read(kStatus, a);
    io.Read(kStatus, b);
    io.Read(kStatus, c);
    io.Read(kData, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0x11, 0x22, 0x80, 0xFF}));
}

TEST(RecordingPortIo, WrappedAroundAnotherPortPassesAccessesOnWithTheirTime) {
    VirtualClock clock;
    auto inner = std::make_unique<RecordingPortIo>();
    RecordingPortIo& chip = *inner;
    chip.SetReadValue(kStatus, 0x08);
    RecordingPortIo trace(std::move(inner), &clock);
    trace.Write(kData, 0x01);
    clock.Advance(25);
    std::uint8_t status = 0;
    trace.Read(kStatus, status);
    EXPECT_EQ(status, 0x08);
    EXPECT_EQ(chip.Writes(kData), std::vector<std::uint8_t>{0x01});
    EXPECT_EQ(trace.Trace(), "0 W data 01\n25 R status 08\n");
}

// The engine is the one reader of the count; this stands in for it.
class CountingPort : public ParallelPort {
public:
    using ParallelPort::FailedAccesses;
};

TEST(RecordingPortIo, AFailingPortLeavesTheReadValueAloneAndThePortCountsTheFailures) {
    CountingPort port;
    RecordingPortIo& io = testing::AttachRecorder(port);
    io.SetReadValue(kStatus, 0x00);
    io.SetFailing(true);
    EXPECT_EQ(port.ReadStatus(), 0xFF);
    port.SetPinHigh(2);
    EXPECT_EQ(port.FailedAccesses(), 2u);
    EXPECT_EQ(io.Trace(), "R status 00\nW data 01\n");
}

}  // namespace
}  // namespace pravix
