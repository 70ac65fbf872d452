// The steps of the automatic sequence, which the window and the command line share.
#include <gtest/gtest.h>

#include "settings/auto_sequence.h"

namespace pravix {
namespace {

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
