#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pravix {

// The settings values that a family programs as they are asked for. A value outside
// them is either cut (bits with no entry in the options list) or silently not taken by
// the chip, so a caller refuses it instead of reporting a write that did not happen.
struct SettingsValues {
    // Bits that stand for an entry of the device's options list.
    std::uint32_t mask = 0;
    // When not empty, the only values the family takes (modes that build on each
    // other, in this order); otherwise any value within mask.
    std::vector<std::uint32_t> modes;

    bool Accepts(std::uint32_t value) const;
};

SettingsValues SettingsValuesOf(std::uint32_t familyId, std::size_t optionCount);

}  // namespace pravix
