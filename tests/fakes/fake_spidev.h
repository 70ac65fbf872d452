#pragma once

// A stand-in for the kernel's spidev devices, behind the SpidevCalls the SPI
// programmer is handed: each device clocks its messages into a simulated chip on
// the controller's wires, and the chip's reset hangs on a line of a fake GPIO chip.

#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fake_gpiod.h"
#include "platform/clock.h"
#include "port/spi/spidev_programmer.h"
#include "tests/fakes/chip_wire.h"

namespace pravix::fake_spidev {

struct Device {
    // open(2) fails with this errno (0 = it opens).
    int openErrno = 0;
    // Every ioctl from this one on (counting from 0) fails with ENODEV: the
    // controller's driver was unbound, or the board lost power. Negative = never.
    long goneFromCall = -1;
    // Virtual time one message's ioctl costs besides its bits.
    std::int64_t messageUs = 20;
    // The driver's buffer (its bufsiz parameter): a longer message is refused.
    std::size_t bufferBytes = kSpidevMessageBytes;

    // What the code under test did.
    std::uint8_t mode = 0xFF;
    std::uint8_t bitsPerWord = 0;
    std::uint32_t maxSpeedHz = 0;
    std::vector<std::uint32_t> messageSpeeds;
    std::size_t longestMessage = 0;
    long calls = 0;
    long messages = 0;
    bool open = false;
    // When `recording`: each message as "> out bytes" and "< in bytes".
    bool recording = false;
    std::string transcript;
};

// The chip `device` on the SPI wires, its RST on `rstLine` of a fake GPIO chip at
// `gpioChip`; the fake spidev device `path` clocks into it.
class Bench final : public SpidevCalls, private fake_gpiod::LineHardware {
public:
    Bench(std::string_view chip, VirtualClock& clock, std::string path = "/dev/spidev0.0",
          std::string gpioChip = "/dev/gpiochip0", int rstLine = 25)
        : wire_(chip, clock), clock_(clock), path_(std::move(path)), rstLine_(rstLine) {
        fake_gpiod::FakeChip& gpio = fake_gpiod::AddChip(gpioChip);
        gpio.hardware = this;
        gpio.clock = &clock;
    }

    Device& Spi() { return device_; }
    test::ChipWire& Wire() { return wire_; }
    sim::SimChip& Chip() { return wire_.Chip(); }
    // Takes the device away: open finds nothing.
    void Unplug() { present_ = false; }

    int Open(const std::string& path) override {
        if (path != path_ || !present_) {
            errno = ENOENT;
            return -1;
        }
        if (device_.openErrno != 0) {
            errno = device_.openErrno;
            return -1;
        }
        device_.open = true;
        return kFd;
    }

    int Ioctl(int fd, unsigned long request, void* arg) override {
        if (fd != kFd || !device_.open) {
            errno = EBADF;
            return -1;
        }
        if (device_.goneFromCall >= 0 && device_.calls >= device_.goneFromCall) {
            ++device_.calls;
            errno = ENODEV;
            return -1;
        }
        ++device_.calls;
        if (request == SPI_IOC_WR_MODE) {
            device_.mode = *static_cast<std::uint8_t*>(arg);
        } else if (request == SPI_IOC_WR_BITS_PER_WORD) {
            device_.bitsPerWord = *static_cast<std::uint8_t*>(arg);
        } else if (request == SPI_IOC_WR_LSB_FIRST) {
            if (*static_cast<std::uint8_t*>(arg) != 0) return Refuse(EINVAL);
        } else if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
            device_.maxSpeedHz = *static_cast<std::uint32_t*>(arg);
        } else if (request == SPI_IOC_MESSAGE(1)) {
            return Message(*static_cast<spi_ioc_transfer*>(arg));
        } else {
            return Refuse(ENOTTY);
        }
        return 0;
    }

    void Close(int fd) override {
        if (fd == kFd) device_.open = false;
    }
    std::size_t MessageBytes() override { return device_.bufferBytes; }

private:
    static constexpr int kFd = 42;

    static int Refuse(int errorNumber) {
        errno = errorNumber;
        return -1;
    }

    int Message(const spi_ioc_transfer& t) {
        // The driver refuses a message longer than its buffer.
        if (t.len > device_.bufferBytes) return Refuse(EMSGSIZE);
        // Any other mode would clock the chip on the wrong edges.
        if (device_.mode != SPI_MODE_0 || device_.bitsPerWord != 8) return Refuse(EINVAL);
        ++device_.messages;
        device_.longestMessage = std::max<std::size_t>(device_.longestMessage, t.len);
        const std::uint32_t hz = t.speed_hz != 0 ? t.speed_hz : device_.maxSpeedHz;
        device_.messageSpeeds.push_back(hz);
        wire_.SetBitTime(std::chrono::nanoseconds(hz == 0 ? 0 : 1000000000LL / hz));
        const auto* out = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(t.tx_buf));
        auto* in = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(t.rx_buf));
        wire_.Bytes(std::span(out, t.len), std::span(in, t.len));
        clock_.Advance(device_.messageUs);
        if (device_.recording) {
            device_.transcript += Hex('>', std::span(out, t.len));
            device_.transcript += Hex('<', std::span(in, t.len));
        }
        return static_cast<int>(t.len);
    }

    static std::string Hex(char direction, std::span<const std::uint8_t> bytes) {
        std::string line(1, direction);
        char text[4];
        for (const std::uint8_t b : bytes) {
            std::snprintf(text, sizeof text, " %02X", b);
            line += text;
        }
        return line + "\n";
    }

    void OutputChanged(int offset, int level) override {
        if (offset != rstLine_) return;
        wire_.SetReset(level != 0);
        if (device_.recording) device_.transcript += level != 0 ? "RST 1\n" : "RST 0\n";
    }
    // The target's own pull resistor holds RST where it runs its program.
    int InputLevel(int offset) override { return offset == rstLine_ && Chip().ResetInactiveLevel() ? 1 : 0; }

    test::ChipWire wire_;
    VirtualClock& clock_;
    std::string path_;
    int rstLine_;
    bool present_ = true;
    Device device_;
};

}  // namespace pravix::fake_spidev
