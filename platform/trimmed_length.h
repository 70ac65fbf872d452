#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pravix {

// The bytes of `bytes` up to and including the last one that is not 0xFF. An erased
// tail is what a chip holds anyway, so it is neither written nor saved.
inline std::size_t TrimmedLength(std::span<const std::uint8_t> bytes) {
    const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0xFF; });
    return static_cast<std::size_t>(bytes.rend() - last);
}

}  // namespace pravix
