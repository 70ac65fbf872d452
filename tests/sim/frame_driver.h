#pragma once

// Drives a simulated cable the way a programmer would, but from first principles:
// it writes the port registers itself and clocks bytes out in mode 0, so the chip
// models are tested against their instruction tables and nothing else.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "port/cable_config.h"
#include "sim/sim_cable.h"
#include "sim/sim_chip.h"
#include "sim/sim_port_io.h"

namespace pravix::sim::testing {

class FrameDriver {
public:
    // The chip keeps its time on the test's `clock`.
    FrameDriver(std::string_view device, VirtualClock& clock, const CableConfig& wiring = CableConfig{})
        : wiring_(wiring) {
        auto chip = device == "none" ? nullptr : MakeChip(device, clock);
        chip_ = chip.get();
        auto cable = std::make_unique<SimCable>(wiring, std::move(chip));
        cable_ = cable.get();
        port_ = std::make_unique<SimPortIo>(std::move(cable));
        // Frame tests step the clock themselves, to the microsecond.
        port_->SetAccessTime(0);
    }

    SimPortIo& Port() { return *port_; }
    SimCable& Cable() { return *cable_; }
    SimChip& Chip() { return *chip_; }

    void SetPin(int pin, bool high) {
        if (pin >= 2 && pin <= 9) {
            const std::uint8_t mask = static_cast<std::uint8_t>(1u << (pin - 2));
            data_ = high ? (data_ | mask) : (data_ & ~mask);
            port_->Write(PortRegister::Data, data_);
            return;
        }
        std::uint8_t mask = 0;
        bool inverted = true;
        switch (pin) {
            case 1: mask = 0x01; break;
            case 14: mask = 0x02; break;
            case 16: mask = 0x04; inverted = false; break;
            case 17: mask = 0x08; break;
            default: return;
        }
        const bool bit = high != inverted;
        control_ = bit ? (control_ | mask) : (control_ & ~mask);
        port_->Write(PortRegister::Control, control_);
    }

    bool ReadPin(int pin) {
        std::uint8_t status = 0;
        port_->Read(PortRegister::Status, status);
        return PinHigh(InputsFromStatus(status), pin);
    }

    // OE and LE at their enable levels: the cable passes the lines.
    void OpenCable() {
        SetPin(wiring_.oe, wiring_.oeEnable != 0);
        SetPin(wiring_.le, wiring_.leEnable != 0);
    }
    void SetReset(bool high) { SetPin(wiring_.rst, high); }
    // Reset asserted at the chip's active level: active high for 8051 parts.
    void Reset(bool asserted) {
        const bool activeHigh = !chip_->ResetInactiveLevel();
        SetReset(asserted == activeHigh);
    }

    // Clocks the bytes out, MSB first, sampling MISO after each rising edge.
    std::vector<std::uint8_t> Transfer(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> answer;
        for (std::uint8_t out : bytes) {
            std::uint8_t in = 0;
            SetPin(wiring_.sck, false);
            for (int bit = 7; bit >= 0; --bit) {
                SetPin(wiring_.mosi, ((out >> bit) & 1) != 0);
                SetPin(wiring_.sck, true);
                if (ReadPin(wiring_.miso)) in = static_cast<std::uint8_t>(in | (1u << bit));
                SetPin(wiring_.sck, false);
            }
            answer.push_back(in);
        }
        return answer;
    }
    // The answer in the frame's last byte.
    std::uint8_t Frame(std::initializer_list<std::uint8_t> bytes) { return Transfer(bytes).back(); }

    // Cable open, reset asserted, SCK low, programming enabled.
    void Enter() {
        OpenCable();
        SetPin(wiring_.sck, false);
        Reset(false);
        Reset(true);
        if (chip_->Spec().kind == ChipKind::Mcu51 || chip_->Spec().kind == ChipKind::AvrByte ||
            chip_->Spec().kind == ChipKind::AvrPage) {
            Transfer({0xAC, 0x53, 0x00, 0x00});
        } else {
            Transfer({0xAC, 0x53, 0x00});
        }
    }

    static PinLevels InputsFromStatus(std::uint8_t status) {
        PinLevels levels = 0;
        if (status & 0x40) levels |= PinBit(10);
        if (!(status & 0x80)) levels |= PinBit(11);
        if (status & 0x20) levels |= PinBit(12);
        if (status & 0x10) levels |= PinBit(13);
        if (status & 0x08) levels |= PinBit(15);
        return levels;
    }

private:
    CableConfig wiring_;
    std::unique_ptr<SimPortIo> port_;
    SimCable* cable_ = nullptr;
    SimChip* chip_ = nullptr;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
};

// A test's virtual time, for the FrameDriver and anything else the test builds.
class VirtualTime {
public:
    VirtualClock& Clock() { return clock_; }
    void Advance(std::int64_t us) { clock_.Advance(us); }

private:
    VirtualClock clock_;
};

}  // namespace pravix::sim::testing
