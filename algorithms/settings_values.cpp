#include "algorithms/settings_values.h"

#include <algorithm>

namespace pravix {

namespace {

// The 4-byte 8051 parts activate their lock modes one after the other: LB2 needs LB1
// and LB3 needs both, and a mode asked for out of order leaves the chip unprotected.
constexpr std::uint32_t kFamilyWithOrderedLockModes = 0;
constexpr std::uint32_t kOrderedLockModes[] = {0x0, 0x1, 0x3, 0x7};

}  // namespace

bool SettingsValues::Accepts(std::uint32_t value) const {
    if ((value & ~mask) != 0) return false;
    return modes.empty() || std::find(modes.begin(), modes.end(), value) != modes.end();
}

SettingsValues SettingsValuesOf(std::uint32_t familyId, std::size_t optionCount) {
    SettingsValues values;
    values.mask = optionCount >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << optionCount) - 1;
    if (familyId == kFamilyWithOrderedLockModes) {
        for (std::uint32_t mode : kOrderedLockModes) {
            if ((mode & ~values.mask) == 0) values.modes.push_back(mode);
        }
    }
    return values;
}

}  // namespace pravix
