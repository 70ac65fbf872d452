#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "port/cable_config.h"
#include "port/port_io.h"

namespace pravix {

// A cable on an FTDI chip's bit-bang port (FT232R, FT2232 channel A, FT232H) through
// libftdi, in synchronous bit-bang mode: every state written is answered by the pins
// as they stood, so a whole transfer is one write and one read of a buffer. The
// lines come from the cable file's [ftdi] section (CableConfig::ftdi).

class PortOpener;

// The prefix of the "device" setting for this cable. The text after "ftdi:" names
// the device: "" = the first FT232R, FT2232 or FT232H found; "VID:PID" or
// "VID:PID:SERIAL" (hexadecimal VID and PID) = that device.
inline constexpr const char* kFtdiPrefix = "ftdi";

// One FTDI chip on USB, for a list of ports to choose from.
struct FtdiDevice {
    std::string device;       // what to put in the "device" setting: "ftdi:0403:6001:A5XK3RJT"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string chip;         // "FT232R", "FT2232", "FT232H"
    std::string description;  // the product string the adapter reports ("" when unknown)
    std::string serial;       // "" when unknown
    // False when the device is there but this user may not open it (no udev rule); its
    // strings are then unknown and `device` names it by VID:PID only.
    bool accessible = true;
};

// The supported chips present on USB, in the order "ftdi:" would try them. Empty
// with `error` set when USB itself could not be searched; empty without error when
// there is simply none.
std::vector<FtdiDevice> ListFtdiDevices(std::string& error);

// Opens the device named by `device` (the text after "ftdi:") with the cable's [ftdi]
// map. nullptr with `error` saying what went wrong, in words a user can act on (no
// such device, no permission, held by another program, a map the port cannot carry).
// The PortIo refuses register accesses; its Lines() drives the cable.
std::unique_ptr<PortIo> OpenFtdiCable(std::string_view device, const CableConfig& cable,
                                      std::string& error);

// Makes "ftdi:..." open an FTDI cable, with the [ftdi] map of the cable the port is
// opened for.
void RegisterFtdiCable(PortOpener& opener);

}  // namespace pravix
