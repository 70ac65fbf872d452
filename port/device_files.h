#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pravix {

// The device files `prefix`N in `deviceDir` ("/dev/parport0", "/dev/gpiochip2"...),
// in the order of their numbers, so that parport10 comes after parport9.
std::vector<std::string> ListNumberedDevices(const std::string& deviceDir, std::string_view prefix);

// The ppdev parallel ports present.
inline std::vector<std::string> ListParallelPorts(const std::string& deviceDir = "/dev") {
    return ListNumberedDevices(deviceDir, "parport");
}

}  // namespace pravix
