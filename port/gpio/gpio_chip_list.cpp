#include "port/gpio/gpio_chip_list.h"

#include <gpiod.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "port/gpio/gpio_chip_lines.h"

namespace pravix {

namespace {

constexpr std::string_view kChipPrefix = "gpiochip";

// The N of "gpiochipN", or -1 for any other name.
int ChipNumber(std::string_view name) {
    if (name.substr(0, kChipPrefix.size()) != kChipPrefix) return -1;
    const std::string_view digits = name.substr(kChipPrefix.size());
    int number = -1;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (fault != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return -1;
    return number;
}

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
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    std::filesystem::directory_iterator entry(deviceDir, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const int number = ChipNumber(entry->path().filename().string());
        if (number >= 0) found.emplace_back(number, entry->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<GpioChipInfo> chips;
    for (const auto& [number, path] : found) chips.push_back(Describe(path));
    return chips;
}

}  // namespace pravix
