#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "port/port_io.h"
#include "port/serial_line.h"

namespace pravix::test {

// What a device algorithm did, as a person reads a protocol analyser: the pin levels
// it set outside frames ("RST 1", "MOSI 0", "SCK 1"), each whole frame it clocked
// ("AC 53 00 00") and each wait and sleep ("wait 2300", "sleep 10").
using Trace = std::vector<std::string>;

// The answer a chip gives during the last byte of a frame, from the bytes before it.
using Responder = std::function<std::uint8_t(const std::vector<std::uint8_t>& head)>;

// A port that decodes the SPI frames from the data-register writes of the default
// cable (MOSI pin 2, SCK pin 5, RST pin 16, MISO pin 15). A bit is a rising SCK edge
// followed by a MISO reading; pin changes that belong to a bit are not listed.
class SpiDecoderIo final : public PortIo {
public:
    SpiDecoderIo(Trace& trace, int frameLength) : trace_(trace), frameLength_(frameLength) {}

    bool Write(PortRegister reg, std::uint8_t value) override;
    bool Read(PortRegister reg, std::uint8_t& value) override;

    void SetResponder(Responder responder) { responder_ = std::move(responder); }
    // Called by the trace's other writers before they add an entry, and before the
    // trace is read: pin changes still pending are real, not part of a bit.
    void Flush();

private:
    void PinChange(const char* line, int level);
    void ConfirmBit();

    Trace& trace_;
    int frameLength_;
    Responder responder_;
    int mosi_ = 0;
    int sck_ = 0;
    int rst_ = 0;
    bool risePending_ = false;
    bool skipNextFall_ = false;
    int mosiAtRise_ = 0;
    int misoLevel_ = 0;
    int bitCount_ = 0;
    std::uint8_t shift_ = 0;
    std::uint8_t answer_ = 0;
    std::vector<std::uint8_t> frame_;
    std::vector<std::string> pending_;
};

// Virtual time that lists every programming wait and sleep in the trace. Waits of the
// line delay itself are bit timing, not programming waits, and are left out.
class TraceClock final : public Clock {
public:
    TraceClock(Trace& trace, SpiDecoderIo& io) : trace_(trace), io_(io) {}

    std::int64_t NowMicroseconds() const override { return now_; }
    bool WaitMicroseconds(std::uint32_t us) override;
    void SleepMilliseconds(std::uint32_t ms) override;

    void SetHighResolution(bool available) { highResolution_ = available; }
    void SetLineDelay(std::uint32_t us) { lineDelayUs_ = us; }

private:
    Trace& trace_;
    SpiDecoderIo& io_;
    std::int64_t now_ = 0;
    bool highResolution_ = true;
    std::uint32_t lineDelayUs_ = 0;
};

// A serial line on the decoding port and the tracing clock.
class TracedLine {
public:
    explicit TracedLine(int frameLength);

    // The entries since the last Take, pending pin changes included.
    Trace Take();
    void Answer(Responder responder) { io_->SetResponder(std::move(responder)); }
    void SetLineDelay(std::int32_t us);

    TraceClock* clock() { return clock_.get(); }

private:
    Trace trace_;
    std::unique_ptr<SpiDecoderIo> unattachedIo_;  // until the line takes it
    SpiDecoderIo* io_;
    std::unique_ptr<TraceClock> clock_;

public:
    // Declared after the clock it waits on.
    SerialLine line;
};

}  // namespace pravix::test
