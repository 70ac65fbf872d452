#include "port/serial_line.h"

#include <algorithm>

#include "port/command_link.h"

namespace pravix {

SerialLine::SerialLine(Clock& clock) : clock_(clock) {}

void SerialLine::EnableLatches() {
    SetCableLine(CableLine::Le, cable.leEnable);
    SetCableLine(CableLine::Le2, cable.leEnable);
}

PortOpenRequest SerialLine::OpenRequest(std::uint16_t base) const {
    PortOpenRequest request = ParallelPort::OpenRequest(base);
    request.cable = &cable;
    request.clock = &clock_;
    return request;
}

void SerialLine::SetCableLine(CableLine line, int level) {
    if (CommandLink* link = Commands()) {
        // The programmer clocks MOSI and SCK itself and has no latches or buffers to
        // enable: reset is the one line it takes from us.
        if (line == CableLine::Rst && !link->SetReset(level != 0)) CountRefusedAccess();
        return;
    }
    LineIo* lines = Lines();
    if (lines == nullptr) {
        SetPin(PinOf(cable, line), level);
        return;
    }
    if (!lines->SetLine(line, level != 0)) CountRefusedAccess();
}

void SerialLine::SetMOSI(int level) {
    if (Commands() != nullptr) return;
    SetCableLine(CableLine::Mosi, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetSCK(int level) {
    if (Commands() != nullptr) return;
    SetCableLine(CableLine::Sck, level);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (delay != 0) WaitMicroseconds(delay);
}

void SerialLine::SetRST(int level) { SetCableLine(CableLine::Rst, level); }

int SerialLine::ReadMisoLevel(LineIo* lines) {
    if (lines == nullptr) return GetPin(cable.miso);
    // What a refused read gives: a line nobody drives floats high.
    bool high = true;
    if (!lines->ReadMiso(high)) CountRefusedAccess();
    return high ? 1 : 0;
}

int SerialLine::GetMISO() {
    // A programmer reads MISO only inside its frames; outside them the line is
    // nobody's, and reads as one that floats high.
    if (Commands() != nullptr) return 1;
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
    if (CommandLink* link = Commands()) {
        SendToLink(*link, std::span(cmdOut, static_cast<std::size_t>(n)), std::span(cmdIn, static_cast<std::size_t>(n)));
        return;
    }
    LineIo* lines = Lines();
    if (lines != nullptr && lines->BatchSteps() != 0) {
        TransferBatched(*lines, std::span(cmdOut, static_cast<std::size_t>(n)),
                        std::span(cmdIn, static_cast<std::size_t>(n)));
        return;
    }
    if (lines != nullptr) {
        TransferOnLines(*lines, n, 0);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint8_t out = cmdOut[i];
        std::uint8_t in = cmdIn[i];
        // Each bit ends with SCK low; writing it low again before the next byte would
        // be one more port access per byte for nothing. A port just set, or another
        // write to the register since, may have left it otherwise.
        if (OutputLevel(cable.sck) != 0) SetSCK(0);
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

void SerialLine::TransferFrame(int n) {
    if (n > kCommandBytes) n = kCommandBytes;
    if (n <= 0) return;
    LineIo* lines = Lines();
    if (lines != nullptr && lines->BatchSteps() == 0) {
        TransferOnLines(*lines, n, n - 1);
        return;
    }
    TransferBytes(n);
}

void SerialLine::TransferOnLines(LineIo& lines, int n, int firstRead) {
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    const auto hold = [this, delay] {
        if (delay != 0) WaitMicroseconds(delay);
    };
    for (int i = 0; i < n; ++i) {
        const std::uint8_t out = cmdOut[i];
        // A byte whose answer is not read reads as a line nobody drives, never as what an
        // earlier frame left: no caller may take another frame's answer for this one's.
        std::uint8_t in = i < firstRead ? 0xFF : cmdIn[i];
        for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) {
            // MOSI changes with the falling edge: the chip took the previous bit on
            // the rising edge and held it through the high state, its hold time.
            if (!lines.SetMosiAndSck((out & mask) != 0, false)) CountRefusedAccess();
            hold();
            if (!lines.SetLine(CableLine::Sck, true)) CountRefusedAccess();
            hold();
            if (i < firstRead) continue;
            in = GetMISO() != 0 ? static_cast<std::uint8_t>(in | mask) : static_cast<std::uint8_t>(in & ~mask);
        }
        cmdIn[i] = in;
    }
    // The clock idles low between frames, as on the parallel port.
    if (!lines.SetLine(CableLine::Sck, false)) CountRefusedAccess();
    hold();
}

void SerialLine::TransferBatched(LineIo& lines, std::span<const std::uint8_t> out,
                                 std::span<std::uint8_t> in) {
    steps_.clear();
    AppendBits(out);
    RunSteps(lines, in);
}

void SerialLine::AppendBits(std::span<const std::uint8_t> out) {
    // MOSI changes together with the falling edge: the chip took the previous bit on
    // the rising edge and holds it for the whole high state, which is its hold time.
    // MISO is read at the end of the high state, after the chip has had all of it to
    // drive the bit it shifted out on the last falling edge.
    for (const std::uint8_t byte : out) {
        for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1) {
            const bool bit = (byte & mask) != 0;
            steps_.push_back({bit, false, false});
            steps_.push_back({bit, true, true});
        }
    }
}

void SerialLine::AppendIdle(std::int32_t us) {
    const bool mosi = steps_.empty() ? false : steps_.back().mosi;
    steps_.push_back({mosi, false, false, std::chrono::microseconds(us)});
}

void SerialLine::RunSteps(LineIo& lines, std::span<std::uint8_t> in) {
    if (steps_.empty()) return;
    // The clock idles low between transfers, as on the parallel port.
    steps_.push_back({steps_.back().mosi, false, false});
    sampled_.assign(in.size() * 8, 1);
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    const std::chrono::microseconds hold(delay > 0 ? delay : 0);
    if (!lines.Transfer(steps_, hold, sampled_)) {
        CountRefusedAccess();
        // A refused transfer reads as a line nobody drives: high.
        sampled_.assign(sampled_.size(), 1);
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            byte = static_cast<std::uint8_t>((byte << 1) | (sampled_[i * 8 + bit] & 1));
        }
        in[i] = byte;
    }
}

void SerialLine::SendToLink(CommandLink& link, std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
    const std::int32_t delay = delayUs.load(std::memory_order_relaxed);
    if (&link != clockedLink_ || delay != clockedDelayUs_) {
        // Asked again only when the setting changes: on a USB programmer it is a
        // round trip of its own.
        if (!link.SetClockHz(SckHzForDelay(delay))) CountRefusedAccess();
        clockedLink_ = &link;
        clockedDelayUs_ = delay;
    }
    const std::size_t most = std::max<std::size_t>(link.TransferBytes(), 1);
    for (std::size_t at = 0; at < out.size(); at += most) {
        const std::size_t count = std::min(most, out.size() - at);
        if (!link.Transfer(out.subspan(at, count), in.subspan(at, count))) {
            CountRefusedAccess();
            // What a refused transfer reads: a line nobody drives floats high.
            std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(at), count, std::uint8_t{0xFF});
        }
    }
}

void SerialLine::RunQueuedOnLink(CommandLink& link) {
    // The programmer has no idle state inside a transfer: the frames before a wait go
    // as one transfer, the wait is waited here, and the frames after it follow.
    std::vector<std::uint8_t>& in = queuedBytesIn_;
    in.assign(queuedOut_.size(), 0);
    std::size_t runStart = 0;
    std::size_t next = 0;
    const auto flush = [&] {
        const std::size_t count = next - runStart;
        if (count != 0) {
            SendToLink(link, std::span(queuedOut_).subspan(runStart, count), std::span(in).subspan(runStart, count));
        }
        runStart = next;
    };
    for (const Queued& q : queued_) {
        if (q.length == 0) {
            flush();
            WaitIdle(q.idleUs);
            continue;
        }
        next += static_cast<std::size_t>(q.length);
    }
    flush();
    TakeQueuedAnswers();
}

void SerialLine::TakeQueuedAnswers() {
    const std::vector<std::uint8_t>& in = queuedBytesIn_;
    std::size_t end = 0;
    int last = 0;
    for (const Queued& q : queued_) {
        if (q.length == 0) continue;
        end += static_cast<std::size_t>(q.length);
        last = q.length;
        queuedIn_.push_back(in[end - 1]);
    }
    if (last != 0) std::copy(in.end() - last, in.end(), cmdIn);
}

void SerialLine::WaitIdle(std::int32_t us) {
    if (!WaitMicroseconds(us)) SleepMilliseconds((us + 999) / 1000);
}

int SerialLine::FramesPerTransfer() const {
    constexpr std::size_t kLongestFrameBytes = 4;
    if (const CommandLink* link = Commands()) {
        return std::max(1, static_cast<int>(link->TransferBytes() / kLongestFrameBytes));
    }
    // Two states per bit and one to leave the clock low.
    constexpr std::size_t kStatesPerFrame = kLongestFrameBytes * 16 + 1;
    LineIo* lines = Lines();
    if (lines == nullptr) return 1;
    const std::size_t frames = lines->BatchSteps() / kStatesPerFrame;
    return frames < 1 ? 1 : static_cast<int>(frames);
}

bool SerialLine::QueuesTransfers() const {
    if (Commands() != nullptr) return true;
    const LineIo* lines = Lines();
    return lines != nullptr && lines->BatchSteps() != 0;
}

void SerialLine::QueueFrame(int n) {
    if (n > kCommandBytes) n = kCommandBytes;
    if (n <= 0) return;
    if (!QueuesTransfers()) {
        TransferFrame(n);
        queuedIn_.push_back(cmdIn[n - 1]);
        return;
    }
    queuedOut_.insert(queuedOut_.end(), cmdOut, cmdOut + n);
    queued_.push_back({n, 0});
}

void SerialLine::QueueIdle(std::int32_t us) {
    if (us <= 0) return;
    if (!QueuesTransfers()) {
        WaitIdle(us);
        return;
    }
    queued_.push_back({0, us});
}

void SerialLine::RunQueuedFrames(std::span<std::uint8_t> answers) {
    LineIo* lines = Lines();
    CommandLink* link = Commands();
    if (!queued_.empty() && link != nullptr) {
        RunQueuedOnLink(*link);
    } else if (!queued_.empty() && lines != nullptr) {
        steps_.clear();
        std::size_t next = 0;
        for (const Queued& q : queued_) {
            if (q.length == 0) {
                AppendIdle(q.idleUs);
                continue;
            }
            AppendBits(std::span(queuedOut_).subspan(next, static_cast<std::size_t>(q.length)));
            next += static_cast<std::size_t>(q.length);
        }
        std::vector<std::uint8_t>& in = queuedBytesIn_;
        in.assign(queuedOut_.size(), 0);
        RunSteps(*lines, in);
        TakeQueuedAnswers();
    }
    std::copy_n(queuedIn_.begin(), std::min(queuedIn_.size(), answers.size()), answers.begin());
    queuedOut_.clear();
    queuedIn_.clear();
    queued_.clear();
}

bool SerialLine::HoldsReset(bool activeHigh) const {
    const CommandLink* link = Commands();
    return link == nullptr || link->HoldsReset(activeHigh);
}

bool SerialLine::TakesFrameBytes(int bytes) const {
    const CommandLink* link = Commands();
    return link == nullptr || link->TakesFrameBytes(bytes);
}

bool SerialLine::WaitMicroseconds(std::int32_t us) {
    // A negative count is a huge unsigned one, as the counter arithmetic has it.
    return clock_.WaitMicroseconds(static_cast<std::uint32_t>(us));
}

void SerialLine::SleepMilliseconds(std::int32_t ms) {
    if (ms > 0) clock_.SleepMilliseconds(static_cast<std::uint32_t>(ms));
}

}  // namespace pravix
