// Keeping the EEPROM bytes that a file leaves undefined.
#include "cli/eeprom_merge.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/programmer.h"

namespace pravix::cli {
namespace {

TEST(EepromMerge, SplitsTheJobAroundAReadOfTheEepromBeforeItsWrite) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        std::uint32_t first;
        std::uint32_t second;
    };
    const Case cases[] = {
        {"write and verify", 0x1C0, 0x080, 0x1C0},
        {"write without verify", 0x040, 0x080, 0x040},
        {"verify alone compares with the first read", 0x180, 0x080, 0x100},
        {"detect, chip erase and Flash before the read", 0x1DF, 0x09F, 0x1C0},
        {"EEPROM erase before the read", 0x060, 0x0A0, 0x040},
        {"settings stages after the EEPROM", 0x7C1, 0x081, 0x7C0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitJob split = SplitAroundEepromRead(c.bits);
        EXPECT_EQ(split.first, c.first);
        EXPECT_EQ(split.second, c.second);
    }
}

TEST(EepromMerge, UndefinedBytesTakeTheChipsValue) {
    // A HEX file with a hole at 1 and 2, and nothing past 4.
    DefinedBytes defined(kImageSize, false);
    for (const std::size_t a : {0u, 3u, 4u}) defined[a] = true;
    std::vector<std::uint8_t> image{0x10, 0xFF, 0xFF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<std::uint8_t> chip{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

    EXPECT_EQ(CountDefined(defined, image.size()), 3u);
    EXPECT_EQ(CountDefined(defined, 4), 2u);
    MergeUndefined(image, chip, defined);

    // A defined 0xFF is written as 0xFF, not kept.
    EXPECT_EQ(image, (std::vector<std::uint8_t>{0x10, 0xA1, 0xA2, 0x13, 0xFF, 0xA5, 0xA6, 0xA7}));
}

}  // namespace
}  // namespace pravix::cli
