// The command line's progress line, as a person reads it on the terminal.
#include <gtest/gtest.h>

#include "cli/job_output.h"

namespace pravix::cli {
namespace {

TEST(ProgressLine, NamesTheSpeedSettingOnlyWhenASlowJobRunsLong) {
    struct Case {
        const char* name;
        ProgressFigures figures;
        const char* line;
    };
    const Case cases[] = {
        {"fast line", {"Reading Flash", 1024, 8192, 0.2, 0.5, 100},
         "Reading Flash  12%  1024/8192 bytes  5.0 KB/s  0:01 left"},
        {"slow line, job ends in time", {"Reading Flash", 4096, 8192, 4.0, 4.5, 0},
         "Reading Flash  50%  4096/8192 bytes  1.0 KB/s  0:04 left"},
        {"slow line, job will run long", {"Reading Flash", 1024, 8192, 10.0, 10.5, 0},
         "Reading Flash  12%  1024/8192 bytes  0.1 KB/s  1:10 left  (speed 0: -s 100 is fastest)"},
        {"slow line, job has run long", {"Writing Flash", 64, 64, 0.5, 12.0, 49},
         "Writing Flash 100%  64/64 bytes  0.1 KB/s  0:00 left  (speed 49: -s 100 is fastest)"},
        {"speed 50 is not slow", {"Reading Flash", 1024, 8192, 10.0, 10.5, 50},
         "Reading Flash  12%  1024/8192 bytes  0.1 KB/s  1:10 left"},
        {"nothing done yet", {"Reading EEPROM", 0, 512, 0.0, 0.0, 0},
         "Reading EEPROM   0%  0/512 bytes  0.0 KB/s  --:-- left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressLine(c.figures), c.line);
    }
}

}  // namespace
}  // namespace pravix::cli
