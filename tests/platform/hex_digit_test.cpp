#include <gtest/gtest.h>

#include "platform/hex_digit.h"

namespace pravix {
namespace {

TEST(HexDigitValue, ReadsBothLetterCasesAndRefusesTheNeighbours) {
    struct Case {
        char c;
        int value;
    };
    // The characters right beside each digit range catch an off-by-one at its ends.
    constexpr Case kCases[] = {
        {'0', 0},   {'9', 9},   {'A', 10},  {'F', 15},  {'a', 10},  {'f', 15},  {'7', 7},
        {'/', -1},  {':', -1},  {'@', -1},  {'G', -1},  {'`', -1},  {'g', -1},  {' ', -1},
        {'x', -1},  {'\0', -1}, {'\xB0', -1}, {'\xC1', -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(HexDigitValue(c.c), c.value);
    }
}

}  // namespace
}  // namespace pravix
