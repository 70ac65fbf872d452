#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/device_options.h"

namespace pravix {

// One change of a settings write after which this programmer may never reach the
// chip again (or, for lock bits that cannot be read back, cannot tell why it fails).
struct LockoutDanger {
    std::string option;              // as the library names it, or "CKSEL3..0=0000"
    std::string_view reason;         // for the command line
    std::string_view reasonChinese;  // for the desktop programs (UTF-8)
    // Lock bits of a family that cannot read them back: the chip stays reachable (a
    // chip erase clears them), so a warning is enough.
    bool warnOnly = false;

    bool operator==(const LockoutDanger&) const = default;
};

// The dangerous changes of writing `wanted` over `current` to the device named
// `deviceName` whose settings list is `options` (bit i = entry i, set = programmed).
// `current` is what the chip holds; without it (the family cannot read its settings,
// or nothing was read) every dangerous state of `wanted` counts as a change.
// Option names are matched without regard to case.
std::vector<LockoutDanger> FindLockoutDangers(std::string_view deviceName, const std::vector<DeviceOption>& options,
                                              std::optional<std::uint32_t> current, std::uint32_t wanted);

// Why changing bit `bit` alone from `current` is dangerous; empty when it is not.
std::string_view LockoutReasonOfBit(std::string_view deviceName, const std::vector<DeviceOption>& options,
                                    std::uint32_t current, int bit);

// Whether the family's algorithm reads the settings back (families 0, 4 and 5).
bool FamilyReadsSettings(std::uint32_t fid);

}  // namespace pravix
