/*
 * Checks the simulated 8051-family chips against their serial instruction sets, which come in two
 * shapes: four-byte frames on the AT89S51 and AT89S52, three-byte frames on the AT89S53 and
 * AT89S8252. Each test drives a FrameDriver bench on the fixture's clock and advances that clock
 * past a write or erase before it looks at the result. A read sent too early returns the polling
 * value, the written byte with its top bit inverted. The tests also cover how cells change, what
 * the lock bits block, and page mode.
 */
#include <gtest/gtest.h>

#include "tests/sim/frame_driver.h"

namespace pravix::sim {
namespace {

using testing::FrameDriver;
using testing::VirtualTime;

class Mcu51ChipTest : public ::testing::Test {
protected:
    // Shared by the test and its benches: a chip becomes ready only when the test advances this
    // clock.
    VirtualTime time_;
};

TEST_F(Mcu51ChipTest, At89s5xAnswersItsInstructionTable) {
    struct Case { const char* device; std::uint8_t id; };
    for (const Case& c : {Case{"AT89S51", 0x51}, Case{"AT89S52", 0x52}}) {
        SCOPED_TRACE(c.device);
        FrameDriver bench(c.device, time_.Clock());
        bench.OpenCable();
        bench.Reset(true);
        // Before Programming Enable the chip ignores everything else.
        EXPECT_EQ(bench.Frame({0x28, 0x00, 0x00, 0x00}), 0xFF);
        // 0x69 in the fourth byte is these parts' acknowledgement of the enable, where an AVR
        // echoes 0x53 in the third.
        EXPECT_EQ(bench.Frame({0xAC, 0x53, 0x00, 0x00}), 0x69);
        EXPECT_EQ(bench.Frame({0x28, 0x00, 0x00, 0x00}), 0x1E);
        EXPECT_EQ(bench.Frame({0x28, 0x01, 0x00, 0x00}), c.id);
        EXPECT_EQ(bench.Frame({0x28, 0x02, 0x00, 0x00}), 0x06);
        EXPECT_EQ(bench.Frame({0x20, 0x00, 0x10, 0x00}), 0xFF);
        // The mask 0x1C keeps bits 2 to 4, where LB1, LB2 and LB3 are reported. Here a programmed
        // lock bit reads 1, so a fresh chip gives 0.
        EXPECT_EQ(bench.Frame({0x24, 0x00, 0x00, 0x00}) & 0x1C, 0x00);
    }
}

TEST_F(Mcu51ChipTest, IgnoresWritesUntilProgrammingIsEnabled) {
    FrameDriver bench("AT89S52", time_.Clock());
    bench.OpenCable();
    bench.Reset(true);
    bench.Transfer({0x40, 0x01, 0x23, 0x00});
    EXPECT_EQ(bench.Chip().Flash()[0x123], 0xFF);
    // Leaving reset ends programming mode too.
    bench.Enter();
    // Enter has just enabled programming. One release of reset cancels that, and asserting it
    // again is not enough without a new enable frame.
    bench.Reset(false);
    bench.Reset(true);
    bench.Transfer({0x40, 0x01, 0x23, 0x00});
    EXPECT_EQ(bench.Chip().Flash()[0x123], 0xFF);
}

TEST_F(Mcu51ChipTest, ByteWriteIsBusyForTheWriteCycleAndPollsWithTheInvertedMsb) {
    FrameDriver bench("AT89S52", time_.Clock());
    bench.Enter();
    // Address 0x1FFE, close to the top of the 8 KB flash, so all the address bits in the first
    // byte are in use.
    bench.Transfer({0x40, 0x1F, 0xFE, 0x35});
    EXPECT_TRUE(bench.Chip().Busy());
    // 0x35 ^ 0x80 = 0xB5: the top bit stays inverted until the cycle ends.
    EXPECT_EQ(bench.Frame({0x20, 0x1F, 0xFE, 0x00}), 0xB5);
    // A second write before the cycle ends is lost.
    bench.Transfer({0x40, 0x00, 0x00, 0x12});
    // Only the lost write counts; the polling read before it does not.
    EXPECT_EQ(bench.Chip().CommandsWhileBusy(), 1);
    time_.Advance(bench.Chip().Spec().flashWriteUs);
    EXPECT_FALSE(bench.Chip().Busy());
    EXPECT_EQ(bench.Frame({0x20, 0x1F, 0xFE, 0x00}), 0x35);
    EXPECT_EQ(bench.Frame({0x20, 0x00, 0x00, 0x00}), 0xFF);
    // The high address byte's unused bits are don't-cares.
    EXPECT_EQ(bench.Frame({0x20, 0xFF, 0xFE, 0x00}), 0x35);
}

TEST_F(Mcu51ChipTest, FlashCellsOnlyClearUntilAChipErase) {
    FrameDriver bench("AT89S52", time_.Clock());
    bench.Enter();
    bench.Transfer({0x40, 0x00, 0x10, 0x0F});
    time_.Advance(1000);
    bench.Transfer({0x40, 0x00, 0x10, 0xF0});
    time_.Advance(1000);
    // With no erase between the writes, the cell holds 0x0F & 0xF0 = 0x00.
    EXPECT_EQ(bench.Frame({0x20, 0x00, 0x10, 0x00}), 0x00);
    bench.Transfer({0xAC, 0x80, 0x00, 0x00});
    EXPECT_TRUE(bench.Chip().Busy());
    // One microsecond before the end the chip must still be busy, which fixes the erase time
    // exactly.
    time_.Advance(bench.Chip().Spec().eraseUs - 1);
    EXPECT_TRUE(bench.Chip().Busy());
    time_.Advance(1);
    EXPECT_EQ(bench.Frame({0x20, 0x00, 0x10, 0x00}), 0xFF);
}

// Locks are added one at a time to show what each step takes away: first programming, then reading
// the code. Unlike on the AVR parts, the signature stays readable throughout.
TEST_F(Mcu51ChipTest, LockBitsBlockProgrammingThenVerifyAndFallWithTheErase) {
    FrameDriver bench("AT89S52", time_.Clock());
    bench.Enter();
    bench.Transfer({0x40, 0x00, 0x00, 0x5A});
    time_.Advance(1000);
    bench.Transfer({0xAC, 0xE1, 0x00, 0x00});  // mode 2: LB1
    time_.Advance(1000);
    EXPECT_EQ(bench.Frame({0x24, 0x00, 0x00, 0x00}) & 0x1C, 0x04);
    // Data 0x00 would clear the whole cell, so an 0xFF afterwards proves that the write was
    // refused.
    bench.Transfer({0x40, 0x00, 0x01, 0x00});
    time_.Advance(1000);
    EXPECT_EQ(bench.Chip().Flash()[1], 0xFF) << "LB1 disables further programming";
    EXPECT_EQ(bench.Frame({0x20, 0x00, 0x00, 0x00}), 0x5A) << "LB1 alone still verifies";
    bench.Transfer({0xAC, 0xE2, 0x00, 0x00});  // mode 3: LB2
    time_.Advance(1000);
    bench.Transfer({0xAC, 0xE3, 0x00, 0x00});  // mode 4: LB3
    time_.Advance(1000);
    // All three lock bits are set: 0x04 | 0x08 | 0x10 = 0x1C.
    EXPECT_EQ(bench.Frame({0x24, 0x00, 0x00, 0x00}) & 0x1C, 0x1C);
    EXPECT_EQ(bench.Frame({0x20, 0x00, 0x00, 0x00}), kLockedReadValue);
    EXPECT_EQ(bench.Frame({0x28, 0x00, 0x00, 0x00}), 0x1E) << "the signature stays readable";
    bench.Transfer({0xAC, 0x80, 0x00, 0x00});
    time_.Advance(bench.Chip().Spec().eraseUs);
    EXPECT_EQ(bench.Frame({0x24, 0x00, 0x00, 0x00}) & 0x1C, 0x00);
}

TEST_F(Mcu51ChipTest, At89s53CarriesA13InBitTwoOfTheFirstByte) {
    FrameDriver bench("AT89S53", time_.Clock());
    bench.Enter();
    ASSERT_TRUE(bench.Chip().ProgrammingEnabled());
    // The address in hex with the first byte it produces. For 0x2ABC the high part is 0x2A:
    // A12..A8 = 01010 gives 0x50 and A13 = 1 adds 0x04, so 0x54.
    struct Case { int address; std::uint8_t first; };
    // First byte: A12..A8 in bits 7..3, A13 in bit 2, then the code (10 write, 01 read).
    const Case cases[] = {{0x0000, 0x00}, {0x0123, 0x08}, {0x1FFF, 0xF8}, {0x2ABC, 0x54}};
    std::uint8_t value = 0x11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        bench.Transfer({static_cast<std::uint8_t>(c.first | 0x02), static_cast<std::uint8_t>(c.address & 0xFF), value});
        EXPECT_EQ(bench.Frame({static_cast<std::uint8_t>(c.first | 0x01), static_cast<std::uint8_t>(c.address & 0xFF), 0x00}),
                  value ^ 0x80)
            << "data polling";
        time_.Advance(bench.Chip().Spec().flashWriteUs);
        EXPECT_EQ(bench.Chip().Flash()[static_cast<std::size_t>(c.address)], value);
        EXPECT_EQ(bench.Frame({static_cast<std::uint8_t>(c.first | 0x01), static_cast<std::uint8_t>(c.address & 0xFF), 0x00}), value);
        // Each address gets its own value, 0x11, 0x33, 0x55 and 0x77, so two addresses folding
        // onto one cell would be noticed.
        value = static_cast<std::uint8_t>(value + 0x22);
    }
}

TEST_F(Mcu51ChipTest, ThreeBytePartsEraseEachLocationBeforeTheyWriteIt) {
    FrameDriver bench("AT89S8252", time_.Clock());
    bench.Enter();
    bench.Transfer({0x0A, 0x34, 0x0F});  // code 0x134
    time_.Advance(bench.Chip().Spec().flashWriteUs);
    bench.Transfer({0x0A, 0x34, 0xF0});
    time_.Advance(bench.Chip().Spec().flashWriteUs);
    // The plain 0xF0 shows that the location was erased first. On the AT89S52 the same two writes
    // leave 0x00.
    EXPECT_EQ(bench.Frame({0x09, 0x34, 0x00}), 0xF0);
}

TEST_F(Mcu51ChipTest, At89s8252DataEepromAndChipErase) {
    FrameDriver bench("AT89S8252", time_.Clock());
    bench.Enter();
    // The low three bits, 110, select a data write, and the three above them carry A10..A8 = 7.
    // With 0xFF as the low byte that makes 0x7FF.
    bench.Transfer({0x3E, 0xFF, 0x42});  // data 0x7FF
    EXPECT_TRUE(bench.Chip().Busy());
    // Data memory polls like code memory: 0x42 ^ 0x80 = 0xC2.
    EXPECT_EQ(bench.Frame({0x3D, 0xFF, 0x00}), 0xC2);
    time_.Advance(bench.Chip().Spec().eepromWriteUs);
    EXPECT_EQ(bench.Frame({0x3D, 0xFF, 0x00}), 0x42);
    EXPECT_EQ(bench.Chip().Eeprom()[0x7FF], 0x42);
    // 0xF2 is 11110 010 in binary: the upper five bits give 0x1E as the high address and 010
    // selects a code write.
    bench.Transfer({0xF2, 0x00, 0x99});  // code 0x1E00
    time_.Advance(bench.Chip().Spec().flashWriteUs);
    EXPECT_EQ(bench.Chip().Flash()[0x1E00], 0x99);
    // One erase clears both memories, so a byte in each is checked afterwards.
    bench.Transfer({0xAC, 0x04, 0x00});
    time_.Advance(bench.Chip().Spec().eraseUs);
    EXPECT_EQ(bench.Chip().Flash()[0x1E00], 0xFF);
    EXPECT_EQ(bench.Chip().Eeprom()[0x7FF], 0xFF);
}

TEST_F(Mcu51ChipTest, ThreeBytePartsLockBitsProgramWithZeros) {
    FrameDriver bench("AT89S8252", time_.Clock());
    bench.Enter();
    bench.Transfer({0x02, 0x00, 0x77});
    time_.Advance(10'000);
    bench.Transfer({0xAC, 0x7F, 0x00});  // LB1 (bit 7) = 0
    time_.Advance(10'000);
    // LB1 arrives in bit 7 of the frame but is kept in bit 0 of LockBits, and 0 means programmed.
    // Only LB1 set therefore reads 0x06.
    EXPECT_EQ(bench.Chip().LockBits() & 0x07, 0x06);
    bench.Transfer({0x02, 0x00, 0x11});
    time_.Advance(10'000);
    EXPECT_EQ(bench.Chip().Flash()[0], 0x77) << "LB1 disables further programming";
    EXPECT_EQ(bench.Frame({0x01, 0x00, 0x00}), 0x77);
    // 0x17 has bits 7, 6 and 5 at 0, one for each lock bit.
    bench.Transfer({0xAC, 0x17, 0x00});  // all three
    time_.Advance(10'000);
    EXPECT_EQ(bench.Chip().LockBits() & 0x07, 0x00);
    EXPECT_EQ(bench.Frame({0x01, 0x00, 0x00}), kLockedReadValue);
}

}  // namespace
}  // namespace pravix::sim

namespace pravix::sim {
namespace {

TEST_F(Mcu51ChipTest, At89s52PageModeStreamsAWholePageAfterTheHighAddress) {
    FrameDriver bench("AT89S52", time_.Clock());
    bench.Enter();
    // Write page 0x12: instruction, high address, then 256 data bytes.
    std::vector<std::uint8_t> page(256);
    // XOR with a constant gives 256 different bytes, so a page that is shifted or rotated cannot
    // compare equal.
    for (int i = 0; i < 256; ++i) page[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i ^ 0x5A);
    // Instruction and data go out in separate Transfer calls. That works because reset stays
    // asserted and the chip keeps its place in the instruction between calls.
    bench.Transfer({0x50, 0x12});
    for (std::uint8_t b : page) bench.Transfer({b});
    EXPECT_TRUE(bench.Chip().Busy());
    time_.Advance(bench.Chip().Spec().flashWriteUs);
    // Page 0x12 starts at flash address 0x12 * 256 = 0x1200.
    EXPECT_TRUE(std::equal(page.begin(), page.end(), bench.Chip().Flash().begin() + 0x1200));
    // After the page the chip decodes 4-byte instructions again.
    EXPECT_EQ(bench.Frame({0x20, 0x12, 0x07, 0x00}), 0x07 ^ 0x5A);
    // Page read shifts the page out from byte 0.
    bench.Transfer({0x30, 0x12});
    std::vector<std::uint8_t> read;
    // The chip needs clocks to shift a byte out. The zeros are only filler, and each one-byte
    // frame returns one byte of the page.
    for (int i = 0; i < 256; ++i) read.push_back(bench.Frame({0x00}));
    EXPECT_EQ(read, page);
    // A correct signature byte shows that the chip left page mode after exactly 256 bytes; one
    // byte off would misalign this frame.
    EXPECT_EQ(bench.Frame({0x28, 0x02, 0x00, 0x00}), 0x06);
}

}  // namespace
}  // namespace pravix::sim
