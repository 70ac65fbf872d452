#pragma once

#include <string>
#include <vector>

namespace pravix {

// A GPIO chip found in /dev, as a list of ports shows it.
struct GpioChipInfo {
    std::string path;   // "/dev/gpiochip0"
    std::string label;  // the driver's name for it ("pinctrl-bcm2711"); "" when unknown
    int lineCount = 0;  // 0 when the chip could not be opened
    // Why the chip could not be opened (DescribeGpioError's text), "" when it could:
    // a chip the user may not open is still listed, with the way to get access.
    std::string problem;
};

// The gpiochipN devices in `deviceDir`, in the order of their numbers.
std::vector<GpioChipInfo> ListGpioChips(const std::string& deviceDir = "/dev");

}  // namespace pravix
