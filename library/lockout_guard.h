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

// The device a settings value is meant for: its name, library family and settings
// list (bit i = entry i, set = programmed).
struct GuardedDevice {
    std::string_view name;
    std::uint32_t fid;
    const std::vector<DeviceOption>& options;
};

// The dangerous changes of writing `wanted` over `current`. `current` is what the
// chip holds; without it (the family cannot read its settings, or nothing was read)
// every dangerous state of `wanted` counts as a change. Option names are matched
// without regard to case.
std::vector<LockoutDanger> FindLockoutDangers(const GuardedDevice& device, std::optional<std::uint32_t> current,
                                              std::uint32_t wanted);

// The settings bits behind the dangers that could lock the chip out (warnings left
// out): an option a danger names, or each bit of the clock source it names as a whole
// ("CKSEL3..0=0000"). A write that sets them is read back in the session that wrote
// it, before the reset that could take the chip away (JobRequest::lockoutBits).
std::uint32_t LockoutBits(const std::vector<DeviceOption>& options, const std::vector<LockoutDanger>& dangers);

// Why changing bit `bit` alone from `current` is dangerous; empty when it is not.
std::string_view LockoutReasonOfBit(const GuardedDevice& device, std::uint32_t current, int bit);

// False when `value`, read from the chip, cannot have come from a chip answering on
// the serial link: its SPIEN reads unprogrammed (a floating MISO reads all ones, as
// from a chip that its settings have locked out).
bool ReadFromAnsweringChip(const GuardedDevice& device, std::uint32_t value);

// Whether the family's algorithm reads the settings back (family 0 and the AVR page families).
bool FamilyReadsSettings(std::uint32_t fid);

}  // namespace pravix
