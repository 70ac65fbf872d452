#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "port/cable_config.h"
#include "port/port_io.h"

namespace pravix {

class PortOpener;

// The bytes a spidev message carries at most by default: the driver's buffer, 4096
// bytes unless its bufsiz parameter was changed.
inline constexpr std::size_t kSpidevMessageBytes = 4096;

// The kernel calls a spidev device takes, so that a test can stand a fake device
// behind them; the programs use the kernel's own (KernelSpidev).
class SpidevCalls {
public:
    virtual ~SpidevCalls() = default;
    // open(2) for reading and writing: the descriptor, or -1 with errno set.
    virtual int Open(const std::string& path) = 0;
    // ioctl(2): -1 with errno set on failure.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void Close(int fd) = 0;
    // The longest message the driver takes: its buffer, the spidev module's bufsiz
    // parameter (kSpidevMessageBytes where the system does not say).
    virtual std::size_t MessageBytes() { return kSpidevMessageBytes; }
};
SpidevCalls& KernelSpidev();

// What the fastest speed setting asks of the controller: a quarter of the 8 MHz these
// parts' internal oscillators top out at, the most their serial programming interface
// takes on that clock. A controller could go far beyond it, to no chip's use.
inline constexpr std::uint32_t kSpidevFastestHz = 2000000;

// Makes "spi:/dev/spidevB.C" open the kernel SPI controller as a programmer, with
// RST on the GPIO line of the cable file's [spi] section.
void RegisterSpidevProgrammer(PortOpener& opener, SpidevCalls& calls = KernelSpidev());

// A kernel SPI controller as a programmer (PortIo::Commands): each frame, or a whole
// queue of them, is one full-duplex SPI message in mode 0; RST is a GPIO line,
// requested when the port opens and held until it is closed, so either reset level
// can be held and any frame length sent. nullptr with `error` saying what failed and
// what to do about it.
std::unique_ptr<PortIo> OpenSpidevProgrammer(std::string_view devicePath, const CableConfig& cable,
                                             SpidevCalls& calls, std::string& error);

}  // namespace pravix
