#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "images/intel_hex.h"

namespace pravix::cli {

// An EEPROM holds data the firmware keeps for itself (calibration, serial numbers,
// settings), so a file that leaves bytes undefined must not turn them into 0xFF. The
// job is run in two parts: the first does everything the engine orders before the
// EEPROM write (detection, erase, the Flash) and then reads the EEPROM, so the read
// shows what the chip holds when the write begins; the second writes, reads and
// verifies the merged image and does the settings stages.
struct SplitJob {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};
SplitJob SplitAroundEepromRead(std::uint32_t jobBits);

// The number of the first `size` addresses that `defined` marks.
std::size_t CountDefined(const DefinedBytes& defined, std::size_t size);

// Every byte of `image` that `defined` does not mark takes the chip's byte from
// `chip`; `image` and `chip` cover the device's memory.
void MergeUndefined(std::span<std::uint8_t> image, std::span<const std::uint8_t> chip, const DefinedBytes& defined);

}  // namespace pravix::cli
