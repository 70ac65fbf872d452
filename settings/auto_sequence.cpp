#include "settings/auto_sequence.h"

#include "engine/job.h"

namespace pravix {

AutoSequencePlan PlanAutoSequence(const Settings& settings, std::int32_t flashSize,
                                  std::int32_t eepromSize) {
    AutoSequencePlan plan;
    if (settings.detect != 0) plan.jobBits |= JOB_DETECT;
    if (flashSize != 0) {
        plan.loadFlash = settings.openFlash != 0;
        if (settings.eraseFlash != 0) plan.jobBits |= JOB_ERASE_FLASH;
        if (settings.writeFlash != 0) plan.jobBits |= JOB_WRITE_FLASH;
        if (settings.checkFlash != 0) plan.jobBits |= JOB_READ_FLASH | JOB_VERIFY_FLASH;
    }
    if (eepromSize != 0) {
        plan.loadEeprom = settings.openEeprom != 0;
        if (settings.eraseEeprom != 0) plan.jobBits |= JOB_ERASE_EEPROM;
        if (settings.writeEeprom != 0) plan.jobBits |= JOB_WRITE_EEPROM;
        if (settings.checkEeprom != 0) plan.jobBits |= JOB_READ_EEPROM | JOB_VERIFY_EEPROM;
    }
    if (settings.writeOp != 0) {
        plan.writeSettings = true;
        plan.jobBits |= JOB_WRITE_SETTINGS;
    }
    return plan;
}

}  // namespace pravix
