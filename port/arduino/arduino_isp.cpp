#include "port/arduino/arduino_isp.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "port/command_link.h"
#include "port/port_opener.h"

namespace pravix {

namespace {

// The STK500 version 1 bytes the sketch takes and answers.
constexpr std::uint8_t kEndOfCommand = 0x20;
constexpr std::uint8_t kInSync = 0x14;
constexpr std::uint8_t kOk = 0x10;
constexpr std::uint8_t kGetSync = 0x30;
constexpr std::uint8_t kGetSignOn = 0x31;
constexpr std::uint8_t kSetDevice = 0x42;
constexpr std::uint8_t kEnterProgramming = 0x50;
constexpr std::uint8_t kLeaveProgramming = 0x51;
constexpr std::uint8_t kLoadAddress = 0x55;
constexpr std::uint8_t kUniversal = 0x56;
constexpr std::uint8_t kProgramPage = 0x64;
constexpr std::uint8_t kReadPage = 0x74;
constexpr std::uint8_t kFlashMemory = 'F';
constexpr std::uint8_t kEepromMemory = 'E';
constexpr std::string_view kSignOn = "AVR ISP";

// The sketch holds RST high for device codes from this one on (the 8051 parts), low
// below it; it takes the code for nothing else.
constexpr std::uint8_t kResetHighDeviceCode = 0xE1;
constexpr std::uint8_t kResetLowDeviceCode = 0x00;
// The sketch's page buffer: a page write carries at most this much, and a read is
// asked for no more, so that one answer is one round trip of known length.
constexpr std::size_t kSketchBufferBytes = 256;
// The sketch writes the EEPROM 32 bytes at a time as it takes them from its serial
// receive buffer (63 bytes), waiting its fixed time after each byte: what the host
// sends meanwhile must fit that buffer, so one EEPROM write carries no more than two
// of its chunks. It refuses a write longer than the EEPROM size it was given, which
// is told this.
constexpr std::size_t kEepromBlockBytes = 64;
// The sketch's wait after each EEPROM byte (45 ms), with room to spare.
constexpr std::int64_t kEepromByteAnswerUs = 50000;

// Opening the port drops DTR, which resets the board; its bootloader waits for an
// upload before it starts the sketch.
constexpr std::uint32_t kBoardResetMs = 2000;
constexpr int kSyncAttempts = 10;
constexpr int kResyncAttempts = 3;
constexpr std::int64_t kSyncAnswerUs = 300000;
// One answer: the bytes of a page at the slowest speed, and the sketch's own
// programming waits, with room to spare.
constexpr std::int64_t kAnswerUs = 1000000;
constexpr std::uint32_t kReadPollMs = 1;

speed_t BaudConstant(int baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B0;
    }
}

// "/dev/ttyACM0" or "/dev/ttyACM0:BAUD".
bool SplitPortText(std::string_view text, std::string& path, int& baud) {
    baud = kArduinoIspBaud;
    const std::size_t colon = text.rfind(':');
    path = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos) return !path.empty();
    const std::string_view digits = text.substr(colon + 1);
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), baud);
    return fault == std::errc() && end == digits.data() + digits.size() && !path.empty();
}

std::string OpenErrorText(const std::string& path, int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "no serial port " + path + " (is the board plugged in?)";
        case EACCES:
        case EPERM:
            return "no permission to open " + path + " (add the user to the \"dialout\" group, see the README)";
        case EBUSY:
            return path + " is in use by another program";
        default:
            return "cannot open " + path + " (" + std::strerror(errorNumber) + ")";
    }
}

class ArduinoIsp final : public PortIo, public CommandLink {
public:
    ArduinoIsp(int fd, std::string path, Clock& clock) : fd_(fd), path_(std::move(path)), clock_(clock) {}
    ~ArduinoIsp() override {
        if (programming_) Command({kLeaveProgramming}, {});
        ::close(fd_);
    }
    ArduinoIsp(const ArduinoIsp&) = delete;
    ArduinoIsp& operator=(const ArduinoIsp&) = delete;

    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    CommandLink* Commands() override { return this; }

    // Waits out the board's reset, gets in step with the sketch and checks that it
    // is one: a bootloader answers the sync too, but signs on otherwise.
    bool Connect(std::string& error) {
        clock_.SleepMilliseconds(kBoardResetMs);
        ::tcflush(fd_, TCIFLUSH);
        bool synced = false;
        for (int attempt = 0; attempt < kSyncAttempts && !synced; ++attempt) {
            Drain();
            synced = Exchange(std::span(&kGetSync, 1), {}, kSyncAnswerUs);
        }
        if (!synced) {
            error = "no programmer answers on " + path_ + " (is the ArduinoISP sketch loaded, at this speed?)";
            return false;
        }
        std::array<std::uint8_t, kSignOn.size()> signOn{};
        if (!Command({kGetSignOn}, signOn) ||
            !std::equal(signOn.begin(), signOn.end(), kSignOn.begin())) {
            error = "the board on " + path_ + " answers, but not as the ArduinoISP programmer sketch";
            return false;
        }
        return true;
    }

    bool HoldsReset(bool) const override { return true; }

    // The sketch drives RST itself, entering programming mode at the level the
    // device code names and leaving it at the other. A level is only noted here; the
    // first frame after it enters programming mode at that level.
    bool SetReset(bool high) override {
        // A reset begins and ends every job: a board that stopped answering gets
        // one more chance there.
        gone_ = false;
        resetHigh_ = high;
        if (programming_ && high != activeHigh_) {
            programming_ = false;
            return Command({kLeaveProgramming}, {});
        }
        return true;
    }

    bool Transfer(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        if (!EnsureProgramming()) return false;
        // Frames of four bytes go as universal commands, which answer the last byte
        // only; the bytes before it read as a line nobody drives.
        for (std::size_t at = 0; at + 4 <= out.size(); at += 4) {
            std::uint8_t answer = 0;
            if (!Command({kUniversal, out[at], out[at + 1], out[at + 2], out[at + 3]}, std::span(&answer, 1))) {
                return false;
            }
            std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(at), 3, std::uint8_t{0xFF});
            in[at + 3] = answer;
        }
        return out.size() % 4 == 0;
    }
    bool TakesFrameBytes(int bytes) const override { return bytes == 4; }
    std::size_t TransferBytes() const override { return 4; }
    // The sketch clocks SPI at a fixed rate, slow enough for a chip on its 1 MHz
    // factory clock; there is nothing to set.
    bool SetClockHz(std::uint32_t) override { return true; }

    bool OffersBlocks() const override { return true; }
    std::size_t BlockBytes() const override { return kSketchBufferBytes; }
    // Entering programming mode, the sketch pulses RST and waits for the chip before
    // its programming enable.
    bool SettlesReset() const override { return true; }

    bool ReadBlock(BlockMemory memory, std::int32_t address, std::span<std::uint8_t> out) override {
        // The sketch takes a word address for both memories (the EEPROM's byte
        // address is twice it), so an odd start is read from the byte before.
        const std::int32_t first = address & ~1;
        const std::size_t skip = static_cast<std::size_t>(address - first);
        const std::size_t count = out.size() + skip;
        if (count > kSketchBufferBytes) return false;
        if (!EnsureProgramming() || !LoadAddress(first)) return false;
        buffer_.assign(count, 0);
        const std::uint8_t kind = memory == BlockMemory::Flash ? kFlashMemory : kEepromMemory;
        if (!Command({kReadPage, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), kind},
                     buffer_)) {
            return false;
        }
        if (memory == BlockMemory::Flash) Advance(count);
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(skip), buffer_.end(), out.begin());
        return true;
    }

    bool WritePage(std::int32_t address, std::span<const std::uint8_t> page) override {
        if (page.size() > kSketchBufferBytes) return false;
        // The sketch commits a page when the writes cross its boundary, so it must
        // know the family's page size.
        if (page.size() != pageBytes_) {
            pageBytes_ = page.size();
            if (!SetDevice()) return false;
        }
        if (!EnsureProgramming() || !LoadAddress(address)) return false;
        command_.assign({kProgramPage, static_cast<std::uint8_t>(page.size() >> 8),
                         static_cast<std::uint8_t>(page.size()), kFlashMemory});
        command_.insert(command_.end(), page.begin(), page.end());
        if (!Command(command_, {})) return false;
        Advance(page.size());
        return true;
    }

    std::size_t EepromBlockBytes() const override { return kEepromBlockBytes; }

    // The sketch writes from the byte address twice the word address it holds: an
    // odd start is written from the byte before, with the value that byte holds.
    bool WriteEepromBlock(std::int32_t address, std::span<const std::uint8_t> bytes) override {
        const std::int32_t first = address & ~1;
        const std::size_t count = bytes.size() + static_cast<std::size_t>(address - first);
        if (bytes.empty() || address < 0 || count > kEepromBlockBytes) return false;
        std::uint8_t before = 0;
        if (first != address && !ReadBlock(BlockMemory::Eeprom, first, std::span(&before, 1))) return false;
        if (eepromBytes_ < count) {
            eepromBytes_ = kEepromBlockBytes;
            if (!SetDevice()) return false;
        }
        if (!EnsureProgramming() || !LoadAddress(first)) return false;
        command_.assign({kProgramPage, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
                         kEepromMemory});
        if (first != address) command_.push_back(before);
        command_.insert(command_.end(), bytes.begin(), bytes.end());
        return Command(command_, {}, kAnswerUs + static_cast<std::int64_t>(count) * kEepromByteAnswerUs);
    }

private:
    bool EnsureProgramming() {
        if (programming_ && resetHigh_ == activeHigh_) return true;
        if (programming_ && !Command({kLeaveProgramming}, {})) return false;
        programming_ = false;
        activeHigh_ = resetHigh_;
        // The board may have been reset since the last session (its reset button),
        // which forgets its parameters and address: both are set afresh in each.
        sentParameters_.clear();
        here_ = -1;
        if (!SetDevice() || !Command({kEnterProgramming}, {})) return false;
        programming_ = true;
        return true;
    }

    // The device parameters: the code (for the reset level), the page size and the
    // EEPROM size; the sketch reads nothing else of them, and keeps them until it is
    // given others, so within a session the same ones are not sent again.
    bool SetDevice() {
        parameters_.assign(21, 0);
        parameters_[0] = kSetDevice;
        parameters_[1] = activeHigh_ ? kResetHighDeviceCode : kResetLowDeviceCode;
        parameters_[13] = static_cast<std::uint8_t>(pageBytes_ >> 8);
        parameters_[14] = static_cast<std::uint8_t>(pageBytes_);
        parameters_[15] = static_cast<std::uint8_t>(eepromBytes_ >> 8);
        parameters_[16] = static_cast<std::uint8_t>(eepromBytes_);
        if (parameters_ == sentParameters_) return true;
        if (!Command(parameters_, {})) return false;
        sentParameters_ = parameters_;
        return true;
    }

    // The sketch takes a 16-bit word address; on a part over 128 KiB the bits above
    // it are the chip's extended address, which the family sets with a universal
    // command before it crosses into another 128 KiB. Its Flash reads and page
    // writes move the address on past what they read or wrote, so a block that
    // follows the last within the session needs none of its own.
    bool LoadAddress(std::int32_t byteAddress) {
        const std::int32_t word = (byteAddress / 2) & 0xFFFF;
        if (word == here_) return true;
        if (!Command({kLoadAddress, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)}, {})) {
            return false;
        }
        here_ = word;
        return true;
    }

    // Where the sketch's word address stands after a Flash read or page of `bytes`.
    void Advance(std::size_t bytes) {
        if (here_ >= 0) here_ = (here_ + static_cast<std::int32_t>((bytes + 1) / 2)) & 0xFFFF;
    }

    bool Command(std::initializer_list<std::uint8_t> bytes, std::span<std::uint8_t> answer,
                 std::int64_t timeoutUs = kAnswerUs) {
        return Command(std::span(bytes.begin(), bytes.size()), answer, timeoutUs);
    }

    // Sends one command and takes its answer: in sync, `answer.size()` bytes, OK. A
    // command that fails leaves the two sides out of step (a byte lost, a half
    // answer): the sketch is synced again, and when it will not answer that either,
    // every command fails at once until the next reset rather than each waiting out
    // its own timeout.
    bool Command(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> answer,
                 std::int64_t timeoutUs = kAnswerUs) {
        if (gone_) return false;
        if (Exchange(bytes, answer, timeoutUs)) return true;
        // What the sketch took of it is not known: its address and parameters are
        // set again.
        here_ = -1;
        sentParameters_.clear();
        gone_ = !Resync();
        return false;
    }

    bool Resync() {
        for (int attempt = 0; attempt < kResyncAttempts; ++attempt) {
            Drain();
            if (Exchange(std::span(&kGetSync, 1), {}, kSyncAnswerUs)) return true;
        }
        return false;
    }

    bool Exchange(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> answer, std::int64_t timeoutUs) {
        out_.assign(bytes.begin(), bytes.end());
        out_.push_back(kEndOfCommand);
        if (!WriteAll(out_)) return false;
        const std::int64_t deadline = clock_.NowMicroseconds() + timeoutUs;
        std::uint8_t mark = 0;
        if (!ReadExactly(std::span(&mark, 1), deadline) || mark != kInSync) return false;
        if (!ReadExactly(answer, deadline)) return false;
        return ReadExactly(std::span(&mark, 1), deadline) && mark == kOk;
    }

    bool WriteAll(std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                clock_.SleepMilliseconds(kReadPollMs);
                continue;
            }
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `into` is full or the clock passes `deadline`: a board that stops
    // answering (unplugged, or the sketch hung) ends the read, never the program.
    bool ReadExactly(std::span<std::uint8_t> into, std::int64_t deadline) {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (clock_.NowMicroseconds() >= deadline) return false;
            clock_.SleepMilliseconds(kReadPollMs);
        }
        return true;
    }

    // Throws away whatever an earlier attempt left unread.
    void Drain() {
        std::uint8_t junk[64];
        while (::read(fd_, junk, sizeof junk) > 0) {
        }
    }

    int fd_;
    std::string path_;
    Clock& clock_;
    bool programming_ = false;
    bool resetHigh_ = true;
    bool activeHigh_ = false;
    bool gone_ = false;
    std::size_t pageBytes_ = 0;
    std::size_t eepromBytes_ = 0;
    // The sketch's word address, -1 when it is not known.
    std::int32_t here_ = -1;
    std::vector<std::uint8_t> parameters_;
    std::vector<std::uint8_t> sentParameters_;
    std::vector<std::uint8_t> out_;
    std::vector<std::uint8_t> command_;
    std::vector<std::uint8_t> buffer_;
};

int OpenRaw(const std::string& path, int baud, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = OpenErrorText(path, errno);
        return -1;
    }
    termios tty{};
    if (::tcgetattr(fd, &tty) != 0) {
        error = path + " is not a serial port";
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tty);
    tty.c_cflag |= CLOCAL | CREAD | HUPCL;
    tty.c_cflag &= ~CSTOPB;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    ::cfsetispeed(&tty, BaudConstant(baud));
    ::cfsetospeed(&tty, BaudConstant(baud));
    if (::tcsetattr(fd, TCSANOW, &tty) != 0) {
        error = "cannot set " + path + " to " + std::to_string(baud) + " baud, raw";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<PortIo> OpenArduinoIsp(std::string_view portText, Clock& clock, std::string& error) {
    std::string path;
    int baud = kArduinoIspBaud;
    if (!SplitPortText(portText, path, baud) || BaudConstant(baud) == B0) {
        error = "expected arduino:/dev/ttyACM0 or arduino:/dev/ttyACM0:BAUD (9600, 19200, 38400, 57600 or 115200)";
        return nullptr;
    }
    const int fd = OpenRaw(path, baud, error);
    if (fd < 0) return nullptr;
    auto programmer = std::make_unique<ArduinoIsp>(fd, path, clock);
    if (!programmer->Connect(error)) return nullptr;
    return programmer;
}

void RegisterArduinoIsp(PortOpener& opener) {
    opener.Register("arduino", PortKind::Arduino,
                    [](std::string_view text, const PortOpenRequest& request, std::string& error) {
                        if (request.clock == nullptr) {
                            error = "no clock for the serial timeouts";
                            return std::unique_ptr<PortIo>();
                        }
                        return OpenArduinoIsp(text, *request.clock, error);
                    });
}

}  // namespace pravix
