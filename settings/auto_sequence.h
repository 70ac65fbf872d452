#pragma once

#include <cstdint>

#include "settings/settings_file.h"

namespace pravix {

// What one automatic programming cycle does, as the "PROG" settings and the selected
// device's memories decide it. Every front end runs the cycle from this, so the
// window, the hotkey and the command line program a chip alike.
struct AutoSequencePlan {
    // The job's operations; 0 when every step is switched off (such a job still runs
    // and ends as a failure).
    std::uint32_t jobBits = 0;
    // Reload the current image file of that memory before the job; when the load
    // fails (no file, unreadable, bad Intel HEX) the cycle starts no job.
    bool loadFlash = false;
    bool loadEeprom = false;
    // The job writes the device settings: its settings value is the settings panel's
    // marks, which the front end supplies.
    bool writeSettings = false;
};

// A memory whose size is 0 is left out with all its steps, its file too.
AutoSequencePlan PlanAutoSequence(const Settings& settings, std::int32_t flashSize,
                                  std::int32_t eepromSize);

}  // namespace pravix
