#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pravix {

// One entry of a device's settings list: its text (GBK bytes, as the library holds
// it, with the "=1" or "=0" mark taken out) and whether the library marks it set.
struct DeviceOption {
    std::string text;
    bool checked = false;

    bool operator==(const DeviceOption&) const = default;
};

// Splits a device's options text into its entries, entry i standing for bit i of the
// settings value. An entry ends at each ','; a carriage return and then a line feed
// right after a comma are skipped (each on its own), since they only start the next
// line of the text; anywhere else they stay in the entry. The text after the last
// comma is the last entry, even when empty. The first "=1" in an entry marks it set,
// else the first "=0" marks it clear; the mark is removed from the text.
// Byte-wise on GBK text is safe: no byte of a two-byte GBK character is below 0x40,
// and ',', '=', '0', '1', CR and LF all are.
std::vector<DeviceOption> SplitDeviceOptions(std::string_view options);

// The settings value whose bit i is set when entry i is: the entries past the 32nd
// have no bit and change nothing.
std::uint32_t OptionsMask(const std::vector<DeviceOption>& options);

// The bits, lowest first, on which the settings read back from a chip differ from
// those written, over the first `entries` entries of its list: a chip may refuse a
// bit (some change only on a parallel programmer, a programmed lock bit clears only
// with an erase), and bits no entry names mean nothing.
std::vector<int> DifferingSettingsBits(std::size_t entries, std::uint32_t written, std::uint32_t read);

}  // namespace pravix
