#include "cli/eeprom_merge.h"

#include <algorithm>

#include "engine/job.h"

namespace pravix::cli {

namespace {

constexpr std::uint32_t kAfterEepromRead =
    JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM | JOB_WRITE_SETTINGS | JOB_READ_SETTINGS;

}  // namespace

SplitJob SplitAroundEepromRead(std::uint32_t jobBits) {
    SplitJob split;
    split.first = (jobBits & ~kAfterEepromRead) | JOB_READ_EEPROM;
    split.second = jobBits & kAfterEepromRead;
    // Without a write, the first part's read already is the chip's memory.
    if ((jobBits & JOB_WRITE_EEPROM) == 0) split.second &= ~JOB_READ_EEPROM;
    return split;
}

std::size_t CountDefined(const DefinedBytes& defined, std::size_t size) {
    const auto end = defined.begin() + static_cast<std::ptrdiff_t>(std::min(size, defined.size()));
    return static_cast<std::size_t>(std::count(defined.begin(), end, true));
}

void MergeUndefined(std::span<std::uint8_t> image, std::span<const std::uint8_t> chip, const DefinedBytes& defined) {
    const std::size_t size = std::min(image.size(), chip.size());
    for (std::size_t a = 0; a < size; ++a) {
        if (a >= defined.size() || !defined[a]) image[a] = chip[a];
    }
}

}  // namespace pravix::cli
