#include "library/device_options.h"

namespace pravix {

namespace {

DeviceOption MakeOption(std::string text) {
    DeviceOption option;
    if (const std::size_t on = text.find("=1"); on != std::string::npos) {
        text.erase(on, 2);
        option.checked = true;
    } else if (const std::size_t off = text.find("=0"); off != std::string::npos) {
        text.erase(off, 2);
    }
    option.text = std::move(text);
    return option;
}

}  // namespace

std::vector<DeviceOption> SplitDeviceOptions(std::string_view options) {
    std::vector<DeviceOption> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = options.find(',', start);
        if (comma == std::string_view::npos) break;
        entries.push_back(MakeOption(std::string(options.substr(start, comma - start))));
        start = comma + 1;
        if (start < options.size() && options[start] == '\r') ++start;
        if (start < options.size() && options[start] == '\n') ++start;
    }
    entries.push_back(MakeOption(std::string(options.substr(start))));
    return entries;
}

std::uint32_t OptionsMask(const std::vector<DeviceOption>& options) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        if (options[i].checked) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

std::vector<int> DifferingSettingsBits(std::size_t entries, std::uint32_t written, std::uint32_t read) {
    std::vector<int> bits;
    for (std::size_t i = 0; i < entries && i < 32; ++i) {
        if (((written ^ read) >> i) & 1U) bits.push_back(static_cast<int>(i));
    }
    return bits;
}

}  // namespace pravix
