#pragma once

#include <cstdint>

#include "engine/job_request.h"

namespace pravix::bench {

// An image of `size` bytes none of which is the erased value, so that a write skips
// no page or byte a blank chip already holds.
inline Image Pattern(std::int32_t size) {
    Image image = BlankImage();
    for (std::int32_t i = 0; i < size; ++i) {
        const auto value = static_cast<std::uint8_t>(i * 7 + 1);
        image[static_cast<std::size_t>(i)] = value == 0xFF ? 0x5A : value;
    }
    return image;
}

}  // namespace pravix::bench
