#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_io.h"

namespace pravix {

class PortOpener;

// Makes "usbasp" (the first USBasp found) and "usbasp:BUS:DEVICE" (one of several:
// the usual firmware has no serial number) open a USBasp through libusb.
void RegisterUsbasp(PortOpener& opener);

// A USBasp, spoken to in its vendor requests (PortIo::Commands): raw transmit for
// each frame, its Flash and EEPROM block reads and writes for the blocks.
// `where` is "" or "BUS:DEVICE". nullptr with `error` saying what failed and
// what to do about it (no device, no permission: the udev rule).
std::unique_ptr<PortIo> OpenUsbasp(std::string_view where, std::string& error);

struct UsbaspDevice {
    std::string device;  // "usbasp:BUS:DEVICE"
    // Why it cannot be opened ("" = it opened and named itself a USBasp).
    std::string problem;
};

// The USBasp devices on the bus, in libusb's order; `error` says why USB could not be
// searched. A device with the shared IDs that names itself otherwise is left out.
std::vector<UsbaspDevice> ListUsbaspDevices(std::string& error);

}  // namespace pravix
