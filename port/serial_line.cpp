#include "port/serial_line.h"

namespace pravix {

SerialLine::SerialLine() : clock_(&DefaultClock()) {}

void SerialLine::LoadCable(const std::string& path) {
    cable = ReadCableConfig(path);
    EnableLatches();
}

void SerialLine::EnableLatches() {
    SetPin(cable.le, cable.leEnable);
    SetPin(cable.le2, cable.leEnable);
}

PortOpenRequest SerialLine::OpenRequest(std::uint16_t base) const {
    PortOpenRequest request = ParallelPort::OpenRequest(base);
    request.cable = &cable;
    request.clock = clock_;
    return request;
}

void SerialLine::SetMOSI(int level) {
    SetPin(cable.mosi, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetSCK(int level) {
    SetPin(cable.sck, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetRST(int level) { SetPin(cable.rst, level); }

int SerialLine::GetMISO() {
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    int reference = GetPin(cable.miso);
    if (delay <= 0) return reference;
    // A level counts once it has read the same `delay` times in a row. A line that
    // never stops changing (a floating MISO picking up SCK) would keep us reading for
    // ever, so after a bounded number of readings the last reference is taken.
    const std::int64_t limit = static_cast<std::int64_t>(delay) * kMisoReadingsPerDelayStep;
    std::int64_t readings = 1;
    std::int32_t same = 0;
    while (same < delay) {
        const int value = GetPin(cable.miso);
        ++readings;
        if (value != reference) {
            reference = GetPin(cable.miso);
            ++readings;
            same = 0;
        }
        ++same;
        if (readings >= limit) {
            ++misoUnsettled_;
            break;
        }
    }
    return reference;
}

void SerialLine::TransferBytes(int n) {
    if (n > kCommandBytes) n = kCommandBytes;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t out = cmdOut[i];
        std::uint8_t in = cmdIn[i];
        SetSCK(0);
        for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) {
            // Mode 0: the chip takes MOSI on the rising edge and changes MISO on the
            // falling one, so MOSI is set while SCK is low and MISO read while high.
            SetMOSI(out & mask);
            SetSCK(1);
            in = GetMISO() != 0 ? static_cast<std::uint8_t>(in | mask)
                                : static_cast<std::uint8_t>(in & ~mask);
            SetSCK(0);
        }
        cmdIn[i] = in;
    }
}

bool SerialLine::WaitMicroseconds(std::int32_t us) {
    // A negative count is a huge unsigned one, as the counter arithmetic has it.
    return clock_->WaitMicroseconds(static_cast<std::uint32_t>(us));
}

void SerialLine::SleepMilliseconds(std::int32_t ms) {
    if (ms > 0) clock_->SleepMilliseconds(static_cast<std::uint32_t>(ms));
}

}  // namespace pravix
