#include "platform/clock.h"

#include <gtest/gtest.h>

namespace pravix {
namespace {

TEST(VirtualClock, WaitsAndSleepsAdvanceTimeAtOnce) {
    VirtualClock clock;
    EXPECT_TRUE(clock.WaitMicroseconds(25));
    clock.SleepMilliseconds(3);
    EXPECT_EQ(clock.NowMicroseconds(), 3025);
}

TEST(VirtualClock, WithoutHighResolutionAWaitReportsFalseAndTakesNoTime) {
    VirtualClock clock;
    clock.SetHighResolution(false);
    EXPECT_FALSE(clock.WaitMicroseconds(25));
    EXPECT_EQ(clock.NowMicroseconds(), 0);
}

}  // namespace
}  // namespace pravix
