#pragma once

#include <string>
#include <vector>

#include "port/ftdi/ftdi_cable.h"
#include "port/gpio/gpio_chip_list.h"

namespace pravix::cli {

// The ports present, by kind, as --list-ports shows them.
struct PortInventory {
    std::vector<std::string> parallelPorts;
    std::vector<GpioChipInfo> gpioChips;
    std::vector<FtdiDevice> ftdiDevices;
    // Why USB could not be searched for them ("" when it could).
    std::string ftdiError;
};

PortInventory FindPorts(const std::string& deviceDir = "/dev");

// One line per port, each starting with what -P takes for it; a kind with nothing
// present says where it was looked for.
std::string PortListText(const PortInventory& ports);

}  // namespace pravix::cli
