#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pravix {

// One entry of a device's settings list: its text (GBK bytes, as the library holds
// it) and whether the library marks it as set by default.
struct OptionEntry {
    std::string text;
    bool checked = false;

    bool operator==(const OptionEntry&) const = default;
};

// Splits a device's options text into its entries. An entry ends at each ','; a line
// break written right after a comma only starts the next line of the file. "=1" in an
// entry marks it checked and "=0" unchecked; the marker itself is not shown.
// Byte-wise on GBK text is safe: no byte of a two-byte GBK character is below 0x40,
// and ',', '=', '0', '1', CR and LF all are.
std::vector<OptionEntry> SplitOptions(std::string_view options);

}  // namespace pravix
