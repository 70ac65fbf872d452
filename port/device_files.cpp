#include "port/device_files.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pravix {

namespace {

// The N of `prefix`N, or -1 for any other name.
int DeviceNumber(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return -1;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty()) return -1;
    int number = -1;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (fault != std::errc{} || end != digits.data() + digits.size()) return -1;
    return number;
}

}  // namespace

std::vector<std::string> ListNumberedDevices(const std::string& deviceDir, std::string_view prefix) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    std::filesystem::directory_iterator entry(deviceDir, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const int number = DeviceNumber(entry->path().filename().string(), prefix);
        if (number >= 0) found.emplace_back(number, entry->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

}  // namespace pravix
