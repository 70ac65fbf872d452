#include "spi_trace.h"

#include <cstdio>

namespace pravix::test {
namespace {

// The default cable on a standard port: data bits are not inverted, nor is control
// bit 2 (pin 16) or status bit 3 (pin 15).
constexpr std::uint8_t kMosiBit = 0x01;  // pin 2
constexpr std::uint8_t kSckBit = 0x08;   // pin 5
constexpr std::uint8_t kRstBit = 0x04;   // pin 16, control register
constexpr std::uint8_t kMisoBit = 0x08;  // pin 15, status register

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        if (!text.empty()) text += ' ';
        text += byte;
    }
    return text;
}

}  // namespace

bool SpiDecoderIo::Write(PortRegister reg, std::uint8_t value) {
    if (reg == PortRegister::Data) {
        const int mosi = (value & kMosiBit) ? 1 : 0;
        const int sck = (value & kSckBit) ? 1 : 0;
        if (mosi != mosi_) {
            mosi_ = mosi;
            PinChange("MOSI", mosi);
        }
        if (sck != sck_) {
            sck_ = sck;
            if (sck == 1) {
                risePending_ = true;
                mosiAtRise_ = mosi_;
                PinChange("SCK", 1);
            } else if (skipNextFall_) {
                skipNextFall_ = false;
            } else {
                risePending_ = false;
                PinChange("SCK", 0);
            }
        }
    } else if (reg == PortRegister::Control) {
        const int rst = (value & kRstBit) ? 1 : 0;
        if (rst != rst_) {
            Flush();
            rst_ = rst;
            trace_.push_back(rst ? "RST 1" : "RST 0");
        }
    }
    return true;
}

bool SpiDecoderIo::Read(PortRegister reg, std::uint8_t& value) {
    if (reg != PortRegister::Status) {
        value = 0;
        return true;
    }
    if (risePending_) ConfirmBit();
    value = misoLevel_ ? kMisoBit : 0;
    return true;
}

void SpiDecoderIo::PinChange(const char* line, int level) {
    pending_.push_back(std::string(line) + (level ? " 1" : " 0"));
}

void SpiDecoderIo::ConfirmBit() {
    risePending_ = false;
    skipNextFall_ = true;
    pending_.clear();  // the MOSI setting and the clock edge were this bit
    if (bitCount_ == 0 && static_cast<int>(frame_.size()) == frameLength_ - 1) {
        answer_ = responder_ ? responder_(frame_) : 0;
    }
    const bool answering = static_cast<int>(frame_.size()) == frameLength_ - 1;
    misoLevel_ = answering ? (answer_ >> (7 - bitCount_)) & 1 : 0;
    shift_ = static_cast<std::uint8_t>((shift_ << 1) | mosiAtRise_);
    if (++bitCount_ < 8) return;
    frame_.push_back(shift_);
    bitCount_ = 0;
    shift_ = 0;
    if (static_cast<int>(frame_.size()) == frameLength_) {
        trace_.push_back(Hex(frame_));
        frame_.clear();
    }
}

void SpiDecoderIo::Flush() {
    if (!frame_.empty() || bitCount_ != 0) {
        trace_.push_back("partial frame " + Hex(frame_) + " +" + std::to_string(bitCount_) + " bits");
        frame_.clear();
        bitCount_ = 0;
        shift_ = 0;
    }
    for (std::string& entry : pending_) trace_.push_back(std::move(entry));
    pending_.clear();
}

bool TraceClock::WaitMicroseconds(std::uint32_t us) {
    if (us != lineDelayUs_) {
        io_.Flush();
        trace_.push_back("wait " + std::to_string(us));
    }
    if (!highResolution_) return false;
    now_ += us;
    return true;
}

void TraceClock::SleepMilliseconds(std::uint32_t ms) {
    io_.Flush();
    trace_.push_back("sleep " + std::to_string(ms));
    now_ += static_cast<std::int64_t>(ms) * 1000;
}

TracedLine::TracedLine(int frameLength)
    : unattachedIo_(std::make_unique<SpiDecoderIo>(trace_, frameLength)),
      io_(unattachedIo_.get()),
      clock_(std::make_unique<TraceClock>(trace_, *io_)),
      line(*clock_) {
    line.AttachIo(std::move(unattachedIo_));
    Take();
}

Trace TracedLine::Take() {
    io_->Flush();
    Trace taken;
    taken.swap(trace_);
    return taken;
}

void TracedLine::SetLineDelay(std::int32_t us) {
    line.delayUs = us;
    clock_->SetLineDelay(static_cast<std::uint32_t>(us));
}

}  // namespace pravix::test
