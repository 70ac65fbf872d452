// The rules that the window and the command line share: the splitting of a device's
// options list and the steps of the automatic sequence.
#include <gtest/gtest.h>

#include "library/device_options.h"
#include "settings/auto_sequence.h"

namespace pravix {
namespace {

TEST(DeviceOptionsTest, SplitsAtCommasAndTakesOutTheMarks) {
    struct Case {
        const char* options;
        std::vector<DeviceOption> entries;
    };
    const Case cases[] = {
        {"A=1,B=0,\r\nC", {{"A", true}, {"B", false}, {"C", false}}},
        {"X=1", {{"X", true}}},
        {"", {{"", false}}},
        {"A,", {{"A", false}, {"", false}}},
        // A line break anywhere but right after a comma stays in the entry.
        {"A\r\n,B", {{"A\r\n", false}, {"B", false}}},
        {"A,\nB,\rC", {{"A", false}, {"B", false}, {"C", false}}},
        // Only the first mark counts and only it is removed.
        {"A=1=0,B=0=1", {{"A=0", true}, {"B=0", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(SplitDeviceOptions(c.options), c.entries);
    }
}

TEST(DeviceOptionsTest, MaskHasOneBitPerCheckedEntryUpToThe32nd) {
    EXPECT_EQ(OptionsMask(SplitDeviceOptions("A=1,B=0,\r\nC")), 1u);
    std::string options;
    for (int i = 0; i < 34; ++i) options += (i == 0 || i >= 32) ? "E=1," : "E,";
    options.pop_back();
    EXPECT_EQ(SplitDeviceOptions(options).size(), 34u);
    EXPECT_EQ(OptionsMask(SplitDeviceOptions(options)), 1u);
}

TEST(AutoSequenceTest, StepsFollowTheSettingsAndTheDevicesMemories) {
    struct Case {
        const char* name;
        void (*change)(Settings&);
        std::int32_t flash;
        std::int32_t eeprom;
        std::uint32_t bits;
        bool loadFlash;
        bool loadEeprom;
        bool writeSettings;
    };
    const Case cases[] = {
        {"defaults, both memories", [](Settings&) {}, 8192, 512, 0x1FF, true, true, false},
        {"no EEPROM", [](Settings&) {}, 8192, 0, 0x01F, true, false, false},
        {"write op", [](Settings& s) { s.writeOp = 1; }, 8192, 0, 0x21F, true, false, true},
        {"no reload", [](Settings& s) { s.openFlash = 0; s.openEeprom = 0; }, 4096, 256, 0x1FF, false, false, false},
        {"flags written by hand as 7", [](Settings& s) { s.checkFlash = 7; s.eraseEeprom = 0; }, 4096, 256, 0x1DF, true,
         true, false},
        {"every step off",
         [](Settings& s) {
             s.detect = s.eraseFlash = s.writeFlash = s.checkFlash = 0;
             s.eraseEeprom = s.writeEeprom = s.checkEeprom = 0;
         },
         8192, 512, 0x000, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        c.change(settings);
        const AutoSequencePlan plan = PlanAutoSequence(settings, c.flash, c.eeprom);
        EXPECT_EQ(plan.jobBits, c.bits);
        EXPECT_EQ(plan.loadFlash, c.loadFlash);
        EXPECT_EQ(plan.loadEeprom, c.loadEeprom);
        EXPECT_EQ(plan.writeSettings, c.writeSettings);
    }
}

}  // namespace
}  // namespace pravix
