#include "port/serial_line.h"

namespace pravix {

SerialLine::SerialLine() : clock_(&DefaultClock()) {}

void SerialLine::LoadCable(const std::string& path) {
    cable = ReadCableConfig(path);
    EnableLatches();
}

void SerialLine::EnableLatches() {
    SetCableLine(CableLine::Le, cable.leEnable);
    SetCableLine(CableLine::Le2, cable.leEnable);
}

PortOpenRequest SerialLine::OpenRequest(std::uint16_t base) const {
    PortOpenRequest request = ParallelPort::OpenRequest(base);
    request.cable = &cable;
    request.clock = clock_;
    return request;
}

LineIo* SerialLine::Lines() const { return Io() != nullptr ? Io()->Lines() : nullptr; }

int SerialLine::PinOf(CableLine line) const {
    switch (line) {
        case CableLine::Mosi: return cable.mosi;
        case CableLine::Sck: return cable.sck;
        case CableLine::Rst: return cable.rst;
        case CableLine::Le: return cable.le;
        case CableLine::Le2: return cable.le2;
        case CableLine::Oe: return cable.oe;
        case CableLine::Oe2: return cable.oe2;
        case CableLine::R1: return cable.r1;
        case CableLine::R2: return cable.r2;
    }
    return 0;
}

void SerialLine::DriveLine(CableLine line, int level) {
    LineIo* lines = Lines();
    if (lines == nullptr) {
        SetPin(PinOf(line), level);
        return;
    }
    if (!lines->SetLine(line, level != 0)) CountRefusedAccess();
}

void SerialLine::SetCableLine(CableLine line, int level) { DriveLine(line, level); }

void SerialLine::SetMOSI(int level) {
    DriveLine(CableLine::Mosi, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetSCK(int level) {
    DriveLine(CableLine::Sck, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetRST(int level) { DriveLine(CableLine::Rst, level); }

int SerialLine::ReadMisoLevel(LineIo* lines) {
    if (lines == nullptr) return GetPin(cable.miso);
    // What a refused read gives: a line nobody drives floats high.
    bool high = true;
    if (!lines->ReadMiso(high)) CountRefusedAccess();
    return high ? 1 : 0;
}

int SerialLine::GetMISO() {
    LineIo* lines = Lines();
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    int reference = ReadMisoLevel(lines);
    if (delay <= 0) return reference;
    // A level counts once it has read the same `delay` times in a row. A line that
    // never stops changing (a floating MISO picking up SCK) would keep us reading for
    // ever, so after a bounded number of readings the last reference is taken.
    const std::int64_t limit = static_cast<std::int64_t>(delay) * kMisoReadingsPerDelayStep;
    std::int64_t readings = 1;
    std::int32_t same = 0;
    while (same < delay) {
        const int value = ReadMisoLevel(lines);
        ++readings;
        if (value != reference) {
            reference = ReadMisoLevel(lines);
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
    if (n <= 0) return;
    LineIo* lines = Lines();
    if (lines != nullptr && lines->BatchSteps() != 0) {
        TransferBatched(*lines, n);
        return;
    }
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

void SerialLine::TransferBatched(LineIo& lines, int n) {
    // MOSI changes together with the falling edge: the chip took the previous bit on
    // the rising edge and holds it for the whole high state, which is its hold time.
    // MISO is read at the end of the high state, after the chip has had all of it to
    // drive the bit it shifted out on the last falling edge.
    steps_.clear();
    for (int i = 0; i < n; ++i) {
        for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) {
            const bool bit = (cmdOut[i] & mask) != 0;
            steps_.push_back({bit, false, false});
            steps_.push_back({bit, true, true});
        }
    }
    // The clock idles low between frames, as on the parallel port.
    steps_.push_back({steps_.back().mosi, false, false});
    sampled_.assign(static_cast<std::size_t>(n) * 8, 1);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    const std::chrono::microseconds hold(delay > 0 ? delay : 0);
    if (!lines.Transfer(steps_, hold, sampled_)) {
        CountRefusedAccess();
        // A refused transfer reads as a line nobody drives: high.
        sampled_.assign(sampled_.size(), 1);
    }
    for (int i = 0; i < n; ++i) {
        std::uint8_t in = 0;
        for (int bit = 0; bit < 8; ++bit) {
            in = static_cast<std::uint8_t>((in << 1) | (sampled_[static_cast<std::size_t>(i * 8 + bit)] & 1));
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
