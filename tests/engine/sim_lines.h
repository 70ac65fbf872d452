#pragma once

// A cable on lines instead of port registers, for the serial line's line paths: the
// simulated cable and chip behind a LineIo, each line on the pin the default
// parallel cable gives it, so the cable's latch and buffer gate the chip exactly as
// they do on the parallel port.

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "port/line_io.h"
#include "port/port_io.h"
#include "sim/sim_cable.h"
#include "sim/sim_chip.h"

namespace pravix::test {

class SimLines final : public PortIo, public LineIo {
public:
    // `batchSteps` 0: no batch path, the serial line goes line by line.
    // A batch takes its states' hold times on `clock`, as a real one takes them.
    SimLines(std::string_view device, std::size_t batchSteps, VirtualClock& clock)
        : cable_(CableConfig{}, sim::MakeChip(device, clock)), batchSteps_(batchSteps), clock_(clock) {}

    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    LineIo* Lines() override { return this; }

    bool SetLine(CableLine line, bool high) override {
        ++lineCalls;
        if (Refuse()) return false;
        const int pin = PinOf(line);
        levels_ = high ? (levels_ | sim::PinBit(pin)) : (levels_ & ~sim::PinBit(pin));
        cable_.OutputsChanged(levels_);
        return true;
    }

    bool ReadMiso(bool& high) override {
        ++lineCalls;
        if (Refuse()) return false;
        high = sim::PinHigh(cable_.Inputs(), cable_.Wiring().miso);
        return true;
    }

    std::size_t BatchSteps() const override { return batchSteps_; }

    bool Transfer(std::span<const LineStep> steps, std::chrono::microseconds hold,
                  std::span<std::uint8_t> miso) override {
        ++transfers;
        lastHold = hold;
        if (Refuse()) return false;
        clock_.Advance(static_cast<std::int64_t>(steps.size()) * hold.count());
        std::size_t sampled = 0;
        const CableConfig& wiring = cable_.Wiring();
        for (const LineStep& step : steps) {
            levels_ = step.mosi ? (levels_ | sim::PinBit(wiring.mosi)) : (levels_ & ~sim::PinBit(wiring.mosi));
            levels_ = step.sck ? (levels_ | sim::PinBit(wiring.sck)) : (levels_ & ~sim::PinBit(wiring.sck));
            cable_.OutputsChanged(levels_);
            if (step.sampleMiso) miso[sampled++] = sim::PinHigh(cable_.Inputs(), wiring.miso) ? 1 : 0;
        }
        return true;
    }

    sim::SimChip& Chip() { return *cable_.Chip(); }
    // Every call from the given one on (counting from 0) is refused: the cable is gone.
    void RefuseFrom(long call) { refuseFrom_ = call; }

    long lineCalls = 0;
    long transfers = 0;
    std::chrono::microseconds lastHold{-1};

private:
    int PinOf(CableLine line) const {
        const CableConfig& w = cable_.Wiring();
        const int pins[] = {w.mosi, w.sck, w.rst, w.le, w.le2, w.oe, w.oe2, w.r1, w.r2};
        return pins[static_cast<int>(line)];
    }
    bool Refuse() { return refuseFrom_ >= 0 && calls_++ >= refuseFrom_; }

    sim::SimCable cable_;
    std::size_t batchSteps_;
    VirtualClock& clock_;
    sim::PinLevels levels_ = 0;
    long refuseFrom_ = -1;
    long calls_ = 0;
};

}  // namespace pravix::test
