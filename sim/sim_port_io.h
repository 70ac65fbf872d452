#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "port/port_io.h"

namespace pravix::sim {

// Pin levels as a bit set: bit n stands for DB-25 pin n, set = electrically high.
using PinLevels = std::uint32_t;

constexpr PinLevels PinBit(int pin) {
    return (pin >= 1 && pin <= 25) ? (PinLevels{1} << pin) : PinLevels{0};
}
constexpr bool PinHigh(PinLevels levels, int pin) { return (levels & PinBit(pin)) != 0; }

// The status pins, which only something outside the port can drive.
constexpr PinLevels kInputPins = PinBit(10) | PinBit(11) | PinBit(12) | PinBit(13) | PinBit(15);

// Whatever is plugged into the simulated connector: a cable with a chip, a loopback
// plug. It sees the levels the port drives and answers with levels on the input pins.
class PortHardware {
public:
    virtual ~PortHardware() = default;
    // The port now drives `outputs` on pins 1 to 9, 14, 16 and 17.
    virtual void OutputsChanged(PinLevels outputs) = 0;
    // Levels on the input pins. An input that nothing drives floats high, as it does
    // on a real port, so a set bit is also the answer for "not connected".
    virtual PinLevels Inputs() = 0;
};

// A parallel port held in memory. The data and control registers keep what was
// written, the status register asks the attached hardware, and the port's own
// inversions (pins 1, 14, 17 on control, 11 on status) sit between registers and
// pins exactly as on a PC port, so ParallelPort cannot tell it from the real one.
//
// Time. A register access on a real port takes about a microsecond (an ISA-speed bus
// cycle, or a ppdev ioctl), so a programmer that polls a busy chip without waiting
// still sees time pass. Every access charges the access time (default 1 us) to the
// clock the port is given (Clock::Elapse), which moves a virtual clock and leaves
// the real one, where real time passes by itself.
class SimPortIo final : public PortIo {
public:
    static constexpr std::int32_t kDefaultAccessNs = 1000;

    // `clock` nullptr: accesses take no time.
    explicit SimPortIo(std::unique_ptr<PortHardware> hardware = nullptr, Clock* clock = nullptr);
    ~SimPortIo() override;

    bool Write(PortRegister reg, std::uint8_t value) override;
    bool Read(PortRegister reg, std::uint8_t& value) override;

    PortHardware* Hardware() const { return hardware_.get(); }
    PinLevels OutputPins() const { return outputs_; }
    std::uint8_t DataRegister() const { return data_; }
    std::uint8_t ControlRegister() const { return control_; }
    std::int64_t Accesses() const { return accesses_; }
    // Virtual time charged per register access, in nanoseconds; 0 = none.
    void SetAccessTime(std::int32_t ns) { accessNs_ = ns > 0 ? ns : 0; }
    // Called once when the port is destroyed, so that whoever recorded it can forget it.
    void SetClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }

private:
    void Drive();
    void Charge() {
        ++accesses_;
        if (clock_ == nullptr || accessNs_ == 0) return;
        pendingNs_ += accessNs_;
        if (pendingNs_ >= 1000) {
            clock_->Elapse(pendingNs_ / 1000);
            pendingNs_ %= 1000;
        }
    }

    std::unique_ptr<PortHardware> hardware_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    PinLevels outputs_ = 0;
    std::int64_t accesses_ = 0;
    Clock* clock_;
    std::function<void()> closed_;
    std::int32_t accessNs_ = kDefaultAccessNs;
    std::int64_t pendingNs_ = 0;
};

// The levels a port with the given registers drives on its output pins.
PinLevels OutputLevels(std::uint8_t data, std::uint8_t control);
// The status byte that the given levels on the input pins read as.
std::uint8_t StatusByte(PinLevels inputs);

// A test plug that wires one output pin to one input pin; other inputs float high.
class LoopbackHardware final : public PortHardware {
public:
    LoopbackHardware(int outputPin, int inputPin) : from_(outputPin), to_(inputPin) {}
    void OutputsChanged(PinLevels outputs) override { outputs_ = outputs; }
    PinLevels Inputs() override {
        return PinHigh(outputs_, from_) ? kInputPins : (kInputPins & ~PinBit(to_));
    }

private:
    int from_;
    int to_;
    PinLevels outputs_ = 0;
};

}  // namespace pravix::sim
