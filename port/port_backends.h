#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "port/port_io.h"

namespace pravix {

// ppdev on `device` (/dev/parportN): opens, claims, and releases on destruction.
// nullptr with `error` saying what went wrong (permission, missing device, busy).
std::unique_ptr<PortIo> OpenPpdevPort(const std::string& device, std::string& error);

// Direct I/O at `base` (ioperm, then inb/outb). Needs CAP_SYS_RAWIO.
std::unique_ptr<PortIo> OpenDirectPort(std::uint16_t base, std::string& error);

}  // namespace pravix
