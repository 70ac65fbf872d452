#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "port/port_io.h"

namespace pravix {

// ppdev on `device` (/dev/parportN): opens, claims, and releases on destruction.
// nullptr with `error` saying what went wrong (permission, missing device, busy).
std::unique_ptr<PortIo> OpenPpdevPort(const std::string& device, std::string& error);

// Direct I/O at `base` (ioperm, then inb/outb). Needs CAP_SYS_RAWIO.
std::unique_ptr<PortIo> OpenDirectPort(std::uint16_t base, std::string& error);

// The simulated cable and chip live outside the core; the programs that link them
// register this factory at start-up so that "sim:NAME" works. The factory fills
// `error` when it has no such device. Returns the factory it replaces (an empty one
// unregisters).
using SimulatedPortFactory =
    std::function<std::unique_ptr<PortIo>(std::string_view deviceName, std::string& error)>;
SimulatedPortFactory RegisterSimulatedPortFactory(SimulatedPortFactory factory);
std::unique_ptr<PortIo> OpenSimulatedPort(std::string_view deviceName, std::string& error);

}  // namespace pravix
