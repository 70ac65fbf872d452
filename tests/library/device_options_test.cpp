#include "library/device_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pravix {
namespace {

TEST(DeviceOptions, SplitAtCommasIntoEntriesWithTheirMarksTakenOut) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<DeviceOption> entries;
    };
    const Case cases[] = {
        {"marks and a line break after a comma", "A=1,B=0,\r\nC", {{"A", true}, {"B", false}, {"C", false}}},
        {"a single checked entry", "X=1", {{"X", true}}},
        {"empty text gives one empty entry", "", {{"", false}}},
        {"a trailing comma gives an empty last entry", "A,", {{"A", false}, {"", false}}},
        {"two entries and a trailing comma", "A,B,", {{"A", false}, {"B", false}, {"", false}}},
        {"a line break before a comma stays", "A\r\n,B", {{"A\r\n", false}, {"B", false}}},
        {"a line break inside an entry stays", "A\r\nB,C", {{"A\r\nB", false}, {"C", false}}},
        {"a lone line feed or carriage return after a comma", "A,\nB,\rC", {{"A", false}, {"B", false}, {"C", false}}},
        {"a line feed then a carriage return keeps the second", "A,\n\rB", {{"A", false}, {"\rB", false}}},
        {"only the first mark counts and only it goes", "A=1=0,B=0=1", {{"A=0", true}, {"B=0", true}}},
        {"only the first of two =1 goes", "P=1=1", {{"P=1", true}}},
        {"=1 wins over an earlier =0", "Q=0=1", {{"Q=0", true}}},
        {"GBK text around the marks", "\xB1\xA3\xC3\xDC=1,\xBF\xB4", {{"\xB1\xA3\xC3\xDC", true}, {"\xBF\xB4", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitDeviceOptions(c.options), c.entries);
    }
}

TEST(DeviceOptions, MaskHasOneBitPerCheckedEntryUpToThe32nd) {
    EXPECT_EQ(OptionsMask(SplitDeviceOptions("A=1,B=0,\r\nC")), 1u);
    std::string options;
    for (int i = 0; i < 34; ++i) options += (i == 0 || i >= 32) ? "E=1," : "E,";
    options.pop_back();
    EXPECT_EQ(SplitDeviceOptions(options).size(), 34u);
    EXPECT_EQ(OptionsMask(SplitDeviceOptions(options)), 1u);
}

}  // namespace
}  // namespace pravix
