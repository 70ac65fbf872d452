#include "sim/sim_port_io.h"

namespace pravix::sim {

namespace {
// Only the four low control bits reach pins. The port masks the rest the way the
// kernel's ppdev does, so a stray direction bit (0x20) can never turn the data pins,
// MOSI among them, into inputs.
constexpr std::uint8_t kControlPinBits = 0x0F;
// Bits 0 to 2 of the status register are no pins; PC chipsets commonly read them high.
constexpr std::uint8_t kStatusUnusedBits = 0x07;
}  // namespace

PinLevels OutputLevels(std::uint8_t data, std::uint8_t control) {
    PinLevels levels = static_cast<PinLevels>(data) << 2;  // pins 2 to 9
    if ((control & 0x01) == 0) levels |= PinBit(1);
    if ((control & 0x02) == 0) levels |= PinBit(14);
    if ((control & 0x04) != 0) levels |= PinBit(16);
    if ((control & 0x08) == 0) levels |= PinBit(17);
    return levels;
}

std::uint8_t StatusByte(PinLevels inputs) {
    std::uint8_t status = kStatusUnusedBits;
    if (PinHigh(inputs, 10)) status |= 0x40;
    if (!PinHigh(inputs, 11)) status |= 0x80;
    if (PinHigh(inputs, 12)) status |= 0x20;
    if (PinHigh(inputs, 13)) status |= 0x10;
    if (PinHigh(inputs, 15)) status |= 0x08;
    return status;
}

SimPortIo::SimPortIo(std::unique_ptr<PortHardware> hardware, Clock* clock)
    : hardware_(std::move(hardware)), clock_(clock) {
    Drive();
}

SimPortIo::~SimPortIo() {
    if (closed_) closed_();
}

void SimPortIo::Drive() {
    const PinLevels levels = OutputLevels(data_, control_);
    outputs_ = levels;
    if (hardware_) hardware_->OutputsChanged(levels);
}

bool SimPortIo::Write(PortRegister reg, std::uint8_t value) {
    Charge();
    switch (reg) {
        case PortRegister::Data:
            data_ = value;
            break;
        case PortRegister::Control:
            control_ = value & kControlPinBits;
            break;
        case PortRegister::Status:
            return true;  // the status register is read-only on a PC port
    }
    Drive();
    return true;
}

bool SimPortIo::Read(PortRegister reg, std::uint8_t& value) {
    Charge();
    switch (reg) {
        case PortRegister::Data:
            value = data_;
            break;
        case PortRegister::Control:
            value = control_;
            break;
        case PortRegister::Status:
            value = StatusByte(hardware_ ? hardware_->Inputs() : kInputPins);
            break;
    }
    return true;
}

}  // namespace pravix::sim
