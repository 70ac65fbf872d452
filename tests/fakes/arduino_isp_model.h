#pragma once

// A board running the ArduinoISP sketch, on the master side of a pseudo-terminal:
// the programmer opens the slave side as it opens /dev/ttyACM0, with its own termios
// settings, and the model answers in STK500 version 1 from the simulated chip on its
// SPI pins. The model runs whenever the programmer waits (ModelClock), so a test
// needs no thread, and charges the bytes' serial time to the virtual clock.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tests/fakes/chip_wire.h"

namespace pravix::fake_arduino {

struct Faults {
    // After the port opens the bootloader runs this long, ignoring what it hears.
    std::int64_t bootMs = 1500;
    // Answers nothing at all (no sketch, or the wrong speed).
    bool silent = false;
    // Loses every n-th byte it receives (0 = none).
    int dropEvery = 0;
    // Stops answering after this many commands (unplugged); negative = never.
    long goneAfterCommands = -1;
    std::string signOn = "AVR ISP";
    // Answers every EEPROM page write with "failed", writing nothing.
    bool refuseEeprom = false;
};

class Model {
public:
    Model(std::string_view chip, VirtualClock& clock, int baud = 19200, Faults faults = {})
        : wire_(chip, clock), clock_(clock), baud_(baud), faults_(std::move(faults)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            slavePath_ = ::ptsname(master_);
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
        bootUntilUs_ = clock_.NowMicroseconds() + faults_.bootMs * 1000;
        // The sketch clocks a frame (some 200 us) while its UART sends the bytes
        // before (520 us each at 19200 baud): the serial line's time is the cost.
        wire_.SetBitTime(std::chrono::nanoseconds(0));
    }
    ~Model() {
        if (master_ >= 0) ::close(master_);
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    Faults& Fault() { return faults_; }
    sim::SimChip& Chip() { return wire_.Chip(); }
    long commands = 0;
    // Virtual time each answer takes besides its bytes: the USB serial chip's round
    // trip (a millisecond on a full-speed USB bridge).
    std::int64_t roundTripUs = 0;
    // Bytes either way on the serial line so far.
    long wireBytes = 0;
    // EEPROM writes lost for being longer than the sketch's buffers take.
    long lostWrites = 0;
    // The bytes each way, when `recording`: "> ..." from the host, "< ..." back.
    bool recording = false;
    std::string transcript;

    // Takes what the host has sent and answers it. The kernel hands bytes between
    // the two sides a moment after they are written, so a model with nothing to read
    // waits for that hand-off, briefly, before it lets virtual time go on.
    void Pump() {
        if (master_ < 0 || faults_.silent || Gone()) {
            Discard();
            return;
        }
        pollfd ready{master_, POLLIN, 0};
        ::poll(&ready, 1, kHandOffMs);
        std::uint8_t bytes[512];
        for (;;) {
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            if (n <= 0) break;
            Charge(static_cast<std::size_t>(n));
            for (ssize_t i = 0; i < n; ++i) Take(bytes[i]);
        }
    }

private:
    static constexpr int kHandOffMs = 1;

    bool Gone() const { return faults_.goneAfterCommands >= 0 && commands > faults_.goneAfterCommands; }

    void Discard() {
        std::uint8_t bytes[512];
        while (master_ >= 0 && ::read(master_, bytes, sizeof bytes) > 0) {
        }
    }

    void Charge(std::size_t bytes) {
        wireBytes += static_cast<long>(bytes);
        clock_.Advance(static_cast<std::int64_t>(bytes) * 10 * 1000000 / baud_);
    }

    void Take(std::uint8_t byte) {
        if (clock_.NowMicroseconds() < bootUntilUs_) return;
        if (faults_.dropEvery > 0 && ++received_ % faults_.dropEvery == 0) return;
        command_.push_back(byte);
        const std::size_t need = Needed();
        if (need == 0 || command_.size() < need) return;
        Answer();
        command_.clear();
    }

    // The length of the command begun in command_, end mark included; 0 while its
    // length is not yet known.
    std::size_t Needed() const {
        switch (command_[0]) {
            case 'A': return 3;
            case 'B': return 22;
            case 'E': return 7;
            case 'U': return 4;
            case 'V': return 6;
            case 't': return 5;
            case 'd':
                if (command_.size() < 3) return 0;
                return 5 + static_cast<std::size_t>(command_[1] << 8 | command_[2]);
            default: return 2;
        }
    }

    // `result` ends the answer: OK, or failed (0x11) where the sketch refuses.
    void Reply(std::vector<std::uint8_t> body, std::uint8_t result = 0x10) {
        if (Gone()) return;
        std::vector<std::uint8_t> out;
        if (command_.back() != 0x20) {
            out.push_back(0x15);
        } else {
            out.push_back(0x14);
            out.insert(out.end(), body.begin(), body.end());
            out.push_back(result);
        }
        if (recording) {
            Record('>', command_);
            Record('<', out);
        }
        Charge(out.size());
        clock_.Advance(roundTripUs);
        [[maybe_unused]] const ssize_t n = ::write(master_, out.data(), out.size());
    }

    void Record(char direction, const std::vector<std::uint8_t>& bytes) {
        transcript += direction;
        char text[4];
        for (const std::uint8_t b : bytes) {
            std::snprintf(text, sizeof text, " %02X", b);
            transcript += text;
        }
        transcript += '\n';
    }

    std::uint8_t Spi(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return wire_.Frame(a, b, c, d); }

    void Answer() {
        ++commands;
        const std::vector<std::uint8_t>& c = command_;
        switch (c[0]) {
            case '0': return Reply({});
            case '1': return Reply(std::vector<std::uint8_t>(faults_.signOn.begin(), faults_.signOn.end()));
            case 'A': return Reply({static_cast<std::uint8_t>(c[1] == 0x81 ? 1 : c[1] == 0x82 ? 18 : 2)});
            case 'B':
                deviceCode_ = c[1];
                pageBytes_ = c[13] << 8 | c[14];
                eepromBytes_ = c[15] << 8 | c[16];
                return Reply({});
            case 'P': return StartProgramming();
            case 'Q':
                wire_.SetReset(!ActiveHigh());
                return Reply({});
            case 'U':
                here_ = c[1] | c[2] << 8;
                return Reply({});
            case 'V': return Reply({Spi(c[1], c[2], c[3], c[4])});
            case 'd': return ProgramPage();
            case 't': return ReadPage();
            case 'u': return Reply({Spi(0x30, 0, 0, 0), Spi(0x30, 0, 1, 0), Spi(0x30, 0, 2, 0)});
            default: return Reply({});
        }
    }

    bool ActiveHigh() const { return deviceCode_ >= 0xE0; }

    void StartProgramming() {
        // A reset pulse with SCK low, a settling time, then the programming enable.
        wire_.SetReset(!ActiveHigh());
        wire_.SetReset(ActiveHigh());
        clock_.Advance(20000);
        Spi(0xAC, 0x53, 0x00, 0x00);
        Reply({});
    }

    std::uint8_t High(int v) const { return static_cast<std::uint8_t>(v >> 8); }
    std::uint8_t Low(int v) const { return static_cast<std::uint8_t>(v); }
    int PageOf(int word) const { return pageBytes_ >= 2 ? word & ~(pageBytes_ / 2 - 1) : word; }

    void Commit(int page) {
        Spi(0x4C, High(page), Low(page), 0);
        clock_.Advance(kPageWaitUs);
    }

    void ProgramPage() {
        const int length = command_[1] << 8 | command_[2];
        const std::uint8_t* data = command_.data() + 4;
        if (command_[3] == 'F') {
            int page = PageOf(here_);
            for (int x = 0; x + 1 < length; x += 2) {
                if (PageOf(here_) != page) {
                    Commit(page);
                    page = PageOf(here_);
                }
                Spi(0x40, High(here_), Low(here_), data[x]);
                Spi(0x48, High(here_), Low(here_), data[x + 1]);
                ++here_;
            }
            Commit(page);
        } else {
            // The sketch takes an EEPROM write in chunks from its serial receive
            // buffer, and what arrives while it writes one and the buffer is full is
            // lost: it waits for bytes that never come.
            if (length + 1 > kEepromChunkBytes + kReceiveBufferBytes) {
                ++lostWrites;
                return;
            }
            if (length > eepromBytes_ || faults_.refuseEeprom) return Reply({}, 0x11);
            for (int x = 0; x < length; ++x) {
                const int a = here_ * 2 + x;
                Spi(0xC0, High(a), Low(a), data[x]);
                clock_.Advance(kEepromWaitUs);
            }
        }
        Reply({});
    }

    void ReadPage() {
        const int length = command_[1] << 8 | command_[2];
        std::vector<std::uint8_t> bytes;
        if (command_[3] == 'F') {
            for (int x = 0; x < length; x += 2) {
                bytes.push_back(Spi(0x20, High(here_), Low(here_), 0));
                bytes.push_back(Spi(0x28, High(here_), Low(here_), 0));
                ++here_;
            }
            bytes.resize(static_cast<std::size_t>(length));
        } else {
            for (int x = 0; x < length; ++x) {
                const int a = here_ * 2 + x;
                bytes.push_back(Spi(0xA0, High(a), Low(a), 0));
            }
        }
        Reply(bytes);
    }

    // The sketch's fixed waits after a page commit and an EEPROM byte.
    static constexpr std::int64_t kPageWaitUs = 30000;
    static constexpr std::int64_t kEepromWaitUs = 45000;
    static constexpr int kEepromChunkBytes = 32;
    static constexpr int kReceiveBufferBytes = 63;

    test::ChipWire wire_;
    VirtualClock& clock_;
    int baud_;
    Faults faults_;
    int master_ = -1;
    std::string slavePath_;
    std::int64_t bootUntilUs_ = 0;
    long received_ = 0;
    std::vector<std::uint8_t> command_;
    std::uint8_t deviceCode_ = 0;
    int pageBytes_ = 0;
    int eepromBytes_ = 0;
    int here_ = 0;
};

// The programmer's clock: virtual time, with the model run at every sleep, as the
// board runs while the host waits for it.
class ModelClock final : public Clock {
public:
    ModelClock(VirtualClock& base, Model& model) : base_(base), model_(model) {}
    std::int64_t NowMicroseconds() const override { return base_.NowMicroseconds(); }
    bool WaitMicroseconds(std::uint32_t us) override { return base_.WaitMicroseconds(us); }
    void SleepMilliseconds(std::uint32_t ms) override {
        base_.SleepMilliseconds(ms);
        model_.Pump();
    }
    void Elapse(std::int64_t us) override { base_.Elapse(us); }

private:
    VirtualClock& base_;
    Model& model_;
};

}  // namespace pravix::fake_arduino
