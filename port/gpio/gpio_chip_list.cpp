#include "port/gpio/gpio_chip_list.h"

#include <gpiod.h>

#include <cerrno>

#include "port/device_files.h"
#include "port/gpio/gpio_chip_lines.h"

namespace pravix {

namespace {

GpioChipInfo Describe(const std::string& path) {
    GpioChipInfo info;
    info.path = path;
    gpiod_chip* chip = gpiod_chip_open(path.c_str());
    if (chip == nullptr) {
        info.problem = DescribeGpioError(ChipOpenError(path, errno));
        return info;
    }
    const char* label = gpiod_chip_label(chip);
    if (label != nullptr) info.label = label;
    info.lineCount = static_cast<int>(gpiod_chip_num_lines(chip));
    gpiod_chip_close(chip);
    return info;
}

}  // namespace

std::vector<GpioChipInfo> ListGpioChips(const std::string& deviceDir) {
    std::vector<GpioChipInfo> chips;
    for (const std::string& path : ListNumberedDevices(deviceDir, "gpiochip")) {
        chips.push_back(Describe(path));
    }
    return chips;
}

}  // namespace pravix
