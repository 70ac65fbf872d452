#include <gtest/gtest.h>

#include "sim/sim_cable.h"
#include "sim/sim_port_io.h"
#include "tests/sim/frame_driver.h"

namespace pravix::sim {
namespace {

using testing::FrameDriver;
using testing::VirtualTime;

TEST(SimPortIo, InvertsTheSamePinsAsAPcPort) {
    // Control 0x00: pins 1, 14 and 17 are inverted, so they are high; 16 is low.
    EXPECT_EQ(OutputLevels(0x00, 0x00), PinBit(1) | PinBit(14) | PinBit(17));
    EXPECT_EQ(OutputLevels(0x00, 0x0F), PinBit(16));
    EXPECT_EQ(OutputLevels(0x81, 0x0B), PinBit(2) | PinBit(9));
    // Nothing attached: every input floats high, and Busy (pin 11) reads inverted.
    EXPECT_EQ(StatusByte(kInputPins), 0x7F);
    EXPECT_EQ(StatusByte(0), 0x87);
}

TEST(SimPortIo, KeepsOnlyTheControlPinsOfAWrite) {
    SimPortIo port;
    // A read-back control byte written again can carry 0x20, which would switch the
    // data pins to input on a real port.
    port.Write(PortRegister::Control, 0xE4);
    std::uint8_t control = 0;
    port.Read(PortRegister::Control, control);
    EXPECT_EQ(control, 0x04);
    port.Write(PortRegister::Data, 0xA5);
    std::uint8_t data = 0;
    port.Read(PortRegister::Data, data);
    EXPECT_EQ(data, 0xA5);
}

TEST(SimPortIo, LoopbackPlugCarriesAnOutputPinToAnInputPin) {
    struct Case { int out, in; std::uint8_t data, control, statusMask; bool expectSet; };
    const Case cases[] = {
        {2, 15, 0x01, 0x00, 0x08, true},   // data pin high -> Error high
        {2, 15, 0x00, 0x00, 0x08, false},
        {9, 11, 0x80, 0x00, 0x80, false},  // Busy high reads as a cleared bit
        {9, 11, 0x00, 0x00, 0x80, true},
        {1, 10, 0x00, 0x01, 0x40, false},  // control bit 0x01 set = pin 1 low
        {17, 13, 0x00, 0x00, 0x10, true},
        {16, 12, 0x00, 0x04, 0x20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pin " << c.out << " -> pin " << c.in);
        SimPortIo port(std::make_unique<LoopbackHardware>(c.out, c.in));
        port.Write(PortRegister::Data, c.data);
        port.Write(PortRegister::Control, c.control);
        std::uint8_t status = 0;
        port.Read(PortRegister::Status, status);
        EXPECT_EQ((status & c.statusMask) != 0, c.expectSet);
    }
}

class CableTest : public ::testing::Test {
protected:
    VirtualTime time_;
};

TEST_F(CableTest, ChipAnswersOnlyWhileOutputEnableIsAtItsEnableLevel) {
    FrameDriver bench("AT89S52", time_.Clock());
    // Default map: OE is pin 1, enabled low; the port starts with pin 1 high.
    bench.SetPin(17, true);
    bench.Reset(true);
    EXPECT_FALSE(bench.Chip().InReset()) << "RST must not pass a disabled buffer";
    EXPECT_EQ(bench.Frame({0xAC, 0x53, 0x00, 0x00}), 0xFF);
    EXPECT_FALSE(bench.Chip().ProgrammingEnabled());

    bench.OpenCable();
    EXPECT_TRUE(bench.Chip().InReset());
    EXPECT_EQ(bench.Frame({0xAC, 0x53, 0x00, 0x00}), 0x69);
    EXPECT_EQ(bench.Frame({0x28, 0x01, 0x00, 0x00}), 0x52);
}

TEST_F(CableTest, ChipKeepsItsLastLinesWhileTheBufferIsDisabled) {
    FrameDriver bench("ATmega8", time_.Clock());
    bench.Enter();
    ASSERT_TRUE(bench.Chip().ProgrammingEnabled());
    bench.SetPin(1, true);  // OE to its disable level
    // Releasing RST and toggling SCK behind a disabled buffer reaches nothing.
    bench.SetReset(true);
    bench.Transfer({0xAC, 0x80, 0x00, 0x00});
    EXPECT_TRUE(bench.Chip().ProgrammingEnabled());
    EXPECT_TRUE(bench.Chip().InReset());
    EXPECT_FALSE(bench.Chip().Busy()) << "the erase must not have reached the chip";
}

TEST_F(CableTest, LatchPassesLinesAtItsEnableLevelAndHoldsThemOtherwise) {
    FrameDriver bench("ATmega8", time_.Clock());
    bench.Enter();
    bench.SetPin(17, false);  // LE away from its enable level: the latch holds
    bench.SetReset(true);
    EXPECT_TRUE(bench.Chip().InReset());
    bench.SetPin(17, true);  // transparent again: the held RST change arrives
    EXPECT_FALSE(bench.Chip().InReset());
}

TEST_F(CableTest, FollowsTheWiringItIsGiven) {
    CableConfig wiring;
    wiring.oe = 14;
    wiring.oeEnable = 1;
    wiring.oeDisable = 0;
    wiring.mosi = 7;
    wiring.miso = 10;
    FrameDriver bench("AT89S52", time_.Clock(), wiring);
    bench.Enter();
    EXPECT_EQ(bench.Frame({0x28, 0x00, 0x00, 0x00}), 0x1E);
    bench.SetPin(14, false);
    bench.Reset(false);
    EXPECT_TRUE(bench.Chip().InReset());
}

TEST_F(CableTest, MisoFaultsStandForACableWithoutAChip) {
    struct Case { const char* name; MisoFault fault; std::uint8_t answer; };
    const Case cases[] = {
        {"nothing on the cable", MisoFault::None, 0xFF},
        {"MISO stuck low", MisoFault::StuckLow, 0x00},
        {"MISO stuck high", MisoFault::StuckHigh, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDriver bench("none", time_.Clock());
        bench.Cable().SetMisoFault(c.fault);
        bench.OpenCable();
        const auto answer = bench.Transfer({0xAC, 0x53, 0x00, 0x00});
        for (std::uint8_t byte : answer) EXPECT_EQ(byte, c.answer);
    }
}

TEST_F(CableTest, PulledCableReleasesTheChipAndFloatsMiso) {
    FrameDriver bench("ATmega8", time_.Clock());
    bench.Enter();
    ASSERT_EQ(bench.Frame({0x30, 0x00, 0x01, 0x00}), 0x93);
    bench.Cable().UnplugAfter(40);  // a few bits into the next frame
    const auto answer = bench.Transfer({0x30, 0x00, 0x02, 0x00});
    EXPECT_FALSE(bench.Cable().Plugged());
    EXPECT_EQ(answer.back(), 0xFF);
    EXPECT_FALSE(bench.Chip().InReset());
    EXPECT_FALSE(bench.Chip().ProgrammingEnabled());
}

}  // namespace
}  // namespace pravix::sim

namespace pravix::sim {
namespace {

TEST(SimPortIo, EachRegisterAccessTakesVirtualTimeLikeARealPort) {
    testing::VirtualTime time;
    SimPortIo port(nullptr, &time.Clock());
    for (int i = 0; i < 1000; ++i) port.Write(PortRegister::Data, static_cast<std::uint8_t>(i));
    std::uint8_t status = 0;
    port.Read(PortRegister::Status, status);
    EXPECT_EQ(time.Clock().NowMicroseconds(), 1001);
    EXPECT_EQ(time.Clock().WaitCalls(), 0) << "the port's time is no wait of the program";
    port.SetAccessTime(250);
    for (int i = 0; i < 8; ++i) port.Write(PortRegister::Data, 0);
    EXPECT_EQ(time.Clock().NowMicroseconds(), 1003);
}

}  // namespace
}  // namespace pravix::sim
