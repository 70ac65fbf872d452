#include "port/ftdi/ftdi_cable.h"

#include <ftdi.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <span>

#include <sys/time.h>

#include "port/line_io.h"
#include "port/port_opener.h"

namespace pravix {

namespace {

struct SupportedChip {
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* name;
};

// The chips with a synchronous bit-bang mode that "ftdi:" looks for, in that order.
// The FT2232 product id covers the C, D and H parts; bit-bang runs on channel A.
constexpr SupportedChip kChips[] = {
    {0x0403, 0x6001, "FT232R"},
    {0x0403, 0x6010, "FT2232"},
    {0x0403, 0x6014, "FT232H"},
};

// Timing. The chip moves to the next written state at its bit-bang clock, which is a
// multiple of the baud rate libftdi is given: sixteen times the rate the chip is set
// to, which libftdi itself sets to four times the rate asked for in bit-bang mode.
// Reckoning with the whole product keeps a state from ever being shorter than asked;
// should a chip clock slower, the line only runs slower.
constexpr int kStatesPerRequestedBaud = 64;
// The shortest time a state is held, whatever the speed setting: SCK high and low must
// each last two clock periods of the target, and a new AVR runs at 1 MHz.
constexpr std::chrono::microseconds kShortestHold{2};
// In synchronous bit-bang mode the chip clocks out a state only while it has room for
// the pins it reads back, so states written with no read waiting for their readings
// stall it. A transfer therefore goes out in pieces, several written ahead while a
// read waits for their readings (see Pipeline): the USB latency is paid once per
// transfer, not once per piece. A piece fits the smallest buffers of the supported
// chips (the FT232R's: 128 bytes from the host, 256 towards it).
constexpr std::size_t kPieceBytes = 128;
// The readings one read waits for: a round trip's worth and more at the fastest rate.
constexpr std::size_t kReadBytes = 8 * kPieceBytes;
// Writes in flight: the next read's states are already on their way while the host
// takes in one read and submits the next, so the chip never waits for states.
constexpr std::size_t kPiecesInFlight = 2 * kReadBytes / kPieceBytes;
// About sixteen pieces per batch: a read of a few hundred bytes per batch keeps the
// progress and a stop request prompt, and the batch's single trailing state is spread
// thin.
constexpr std::size_t kBatchStates = 32 * kPieceBytes - 1;
// A read that returns nothing has waited one latency period of the chip. A chip that
// stays silent this many times in a row is gone.
constexpr int kSilentReadsAllowed = 1000;
constexpr unsigned char kLatencyMs = 1;
// How long a transfer left in flight after a failure may take to be called back.
constexpr long kCancelWaitUs = 100'000;

constexpr int kBitCount = 8;

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::string DeviceName(std::uint16_t vendorId, std::uint16_t productId, const std::string& serial) {
    std::string name = std::string(kFtdiPrefix) + ":" + Hex4(vendorId) + ":" + Hex4(productId);
    if (!serial.empty()) name += ":" + serial;
    return name;
}

bool ParseHex16(std::string_view text, std::uint16_t& value) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// "" or "VID:PID" or "VID:PID:SERIAL".
struct DeviceChoice {
    bool any = true;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
};

bool ParseDeviceChoice(std::string_view text, DeviceChoice& choice) {
    if (text.empty()) return true;
    choice.any = false;
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    const std::string_view product = text.substr(first + 1, second == std::string_view::npos
                                                                ? std::string_view::npos
                                                                : second - first - 1);
    if (second != std::string_view::npos) choice.serial = std::string(text.substr(second + 1));
    return ParseHex16(text.substr(0, first), choice.vendorId) && ParseHex16(product, choice.productId) &&
           (second == std::string_view::npos || !choice.serial.empty());
}

// The bit-bang port has eight bits, each either an output or an input: a map that
// puts a line beyond them, or two lines on one bit, cannot be wired.
bool CheckMap(const LineMap& map, std::string& error) {
    std::array<const char*, kBitCount> taken{};
    const auto claim = [&](int bit, const char* name) {
        if (bit == kLineNotWired) return true;
        if (bit >= kBitCount) {
            error = std::string("the cable file's [ftdi] section puts ") + name + " on bit " +
                    std::to_string(bit) + "; the bit-bang port has bits 0 to 7";
            return false;
        }
        if (taken[static_cast<std::size_t>(bit)] != nullptr) {
            error = std::string("the cable file's [ftdi] section puts ") +
                    taken[static_cast<std::size_t>(bit)] + " and " + name + " both on bit " +
                    std::to_string(bit);
            return false;
        }
        taken[static_cast<std::size_t>(bit)] = name;
        return true;
    };
    for (CableLine line : kCableLines) {
        if (!claim(LineOf(map, line), LineKey(line))) return false;
    }
    return claim(map.miso, "MISO");
}

class FtdiCable final : public PortIo, public LineIo {
public:
    // The lines start at their open levels; RST is latched where the target holds it
    // (Start).
    FtdiCable(ftdi_context* context, const CableConfig& cable) : context_(context), map_(cable.ftdi) {
        for (CableLine line : kCableLines) {
            const int bit = LineOf(map_, line);
            if (bit == kLineNotWired) continue;
            outputMask_ |= static_cast<std::uint8_t>(1u << bit);
            if (line != CableLine::Rst) state_ = Level(state_, bit, OpenLevel(cable, line) != 0);
        }
    }

    // The chip stays in bit-bang mode with the lines as the last job left them: going
    // back to its serial-port mode would drive TXD, RTS and DTR high, which holds an
    // AT89S part in reset and starts the clock on whatever SCK is wired to.
    ~FtdiCable() override {
        ftdi_usb_close(context_);
        ftdi_free(context_);
    }

    bool Start(std::string& error) {
        const std::uint8_t rstMask =
            map_.rst == kLineNotWired ? 0 : static_cast<std::uint8_t>(1u << map_.rst);
        const bool ok = ftdi_set_latency_timer(context_, kLatencyMs) == 0 &&
                        ftdi_set_bitmode(context_, outputMask_ & ~rstMask, BITMODE_SYNCBB) == 0 &&
                        ftdi_tcioflush(context_) == 0 && SetHold(kShortestHold) && LatchRestingLevels() &&
                        ftdi_set_bitmode(context_, outputMask_, BITMODE_SYNCBB) == 0;
        if (!ok) error = std::string("the chip refused synchronous bit-bang mode: ") + ftdi_get_error_string(context_);
        return ok;
    }

    // A target's reset input has its own pull resistor towards the level at which the
    // chip runs (up on an AVR, down on an AT89S part). With RST still an input, its
    // level is read and latched, and only then is it driven: the target keeps running
    // from the moment the adapter opens until the first job, whichever family it is.
    // The other lines take their resting levels in the same write.
    bool LatchRestingLevels() {
        if (map_.rst != kLineNotWired) {
            unsigned char pins = 0;
            if (ftdi_read_pins(context_, &pins) != 0) return false;
            state_ = Level(state_, map_.rst, Bit(pins, map_.rst));
        }
        const std::uint8_t out[1] = {state_};
        std::uint8_t in[1] = {};
        return RoundTrip(out, in);
    }

    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    LineIo* Lines() override { return this; }

    bool SetLine(CableLine line, bool high) override {
        const int bit = LineOf(map_, line);
        if (bit == kLineNotWired) return true;
        state_ = Level(state_, bit, high);
        const std::uint8_t out[1] = {state_};
        std::uint8_t in[1] = {};
        return RoundTrip(out, in);
    }

    bool ReadMiso(bool& high) override {
        if (map_.miso == kLineNotWired) {
            high = false;
            return true;
        }
        // The chip reads the pins before it applies a written state, so writing the
        // state it already has reads them as they are now.
        const std::uint8_t out[1] = {state_};
        std::uint8_t in[1] = {};
        if (!RoundTrip(out, in)) return false;
        high = Bit(in[0], map_.miso);
        return true;
    }

    std::size_t BatchSteps() const override { return kBatchStates; }

    bool Transfer(std::span<const LineStep> steps, std::chrono::microseconds hold,
                  std::span<std::uint8_t> miso) override {
        if (steps.empty()) return true;
        if (!SetHold(hold)) return false;
        out_.clear();
        sampleAt_.clear();
        for (const LineStep& step : steps) {
            std::uint8_t state = Level(state_, map_.mosi, step.mosi);
            state = Level(state, map_.sck, step.sck);
            // A longer state is the same state written again, each copy held `hold_`.
            const long long copies = std::max<long long>(1, (step.atLeast.count() + hold_.count() - 1) / hold_.count());
            out_.insert(out_.end(), static_cast<std::size_t>(copies), state);
            // Each state's pins are read when the next one is applied.
            if (step.sampleMiso) sampleAt_.push_back(out_.size());
        }
        // One more state, the last again, brings in the reading of the last.
        out_.push_back(out_.back());
        in_.assign(out_.size(), 0);
        if (!Pipeline(out_, in_)) return false;
        state_ = out_.back();
        const std::size_t sampled = std::min(miso.size(), sampleAt_.size());
        for (std::size_t i = 0; i < sampled; ++i) {
            miso[i] = map_.miso == kLineNotWired ? 0 : (Bit(in_[sampleAt_[i]], map_.miso) ? 1 : 0);
        }
        return true;
    }

private:
    static std::uint8_t Level(std::uint8_t state, int bit, bool high) {
        if (bit == kLineNotWired) return state;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        return high ? static_cast<std::uint8_t>(state | mask) : static_cast<std::uint8_t>(state & ~mask);
    }
    static bool Bit(std::uint8_t pins, int bit) { return ((pins >> bit) & 1) != 0; }

    bool SetHold(std::chrono::microseconds hold) {
        if (hold < kShortestHold) hold = kShortestHold;
        if (hold == hold_) return true;
        const long long statesPerSecond = 1'000'000 / hold.count();
        const int baud = static_cast<int>(std::max<long long>(1, statesPerSecond / kStatesPerRequestedBaud));
        if (ftdi_set_baudrate(context_, baud) != 0) return false;
        hold_ = hold;
        return true;
    }

    // Clocks `out` through the chip and reads its readings into `in`, with writes in
    // flight (see kPieceBytes) and one read at a time: libftdi lands every submitted
    // read in the context's one read buffer, so two reads in flight would overwrite
    // each other's data. A read waits for a stretch of readings, long enough that the
    // chip's buffer towards the host never fills while the next read is submitted;
    // the readings come back in the order written.
    bool Pipeline(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
        struct Piece {
            ftdi_transfer_control* write;
            std::size_t end;
            int size;
        };
        std::deque<Piece> writes;
        bool ok = true;
        std::size_t sent = 0;
        std::size_t read = 0;
        while (ok && read < out.size()) {
            const int readSize = static_cast<int>(std::min(kReadBytes, out.size() - read));
            // The read first, so that the chip finds it waiting for the readings.
            ftdi_transfer_control* reading = ftdi_read_data_submit(context_, in.data() + read, readSize);
            if (reading == nullptr) {
                ok = false;
                break;
            }
            while (sent < out.size() && writes.size() < kPiecesInFlight) {
                const std::size_t size = std::min(kPieceBytes, out.size() - sent);
                ftdi_transfer_control* write = ftdi_write_data_submit(
                    context_, const_cast<unsigned char*>(out.data() + sent), static_cast<int>(size));
                if (write == nullptr) {
                    ok = false;
                    break;
                }
                sent += size;
                writes.push_back({write, sent, static_cast<int>(size)});
            }
            if (!ok) {
                Cancel(reading);
                break;
            }
            ok = ftdi_transfer_data_done(reading) == readSize;
            read += static_cast<std::size_t>(readSize);
            // A piece whose readings are all in has been taken by the chip: its write
            // is over, and the room goes to the next piece.
            while (ok && !writes.empty() && writes.front().end <= read) {
                ok = ftdi_transfer_data_done(writes.front().write) == writes.front().size;
                writes.pop_front();
            }
        }
        for (const Piece& piece : writes) Cancel(piece.write);
        return ok;
    }

    void Cancel(ftdi_transfer_control* transfer) {
        timeval bound{0, kCancelWaitUs};
        ftdi_transfer_data_cancel(transfer, &bound);
    }

    // One write and the read of as many pin states: one USB round trip.
    bool RoundTrip(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
        const int size = static_cast<int>(out.size());
        if (ftdi_write_data(context_, out.data(), size) != size) return false;
        int got = 0;
        int silent = 0;
        while (got < size) {
            const int read = ftdi_read_data(context_, in.data() + got, size - got);
            if (read < 0) return false;
            if (read == 0 && ++silent == kSilentReadsAllowed) return false;
            if (read > 0) silent = 0;
            got += read;
        }
        return true;
    }

    ftdi_context* context_;
    LineMap map_;
    std::uint8_t outputMask_ = 0;
    // The state the chip drives now: RST as the target rests (see Start), every other
    // output low until the first job drives it.
    std::uint8_t state_ = 0;
    std::chrono::microseconds hold_{0};
    std::vector<std::uint8_t> out_;
    std::vector<std::uint8_t> in_;
    // Where in in_ each sampled state's reading lands.
    std::vector<std::size_t> sampleAt_;
};

struct ContextDeleter {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

std::string OpenFailure(int code, ftdi_context* context) {
    switch (code) {
        case -3:
            return "no such device on USB";
        case -4:
            // libusb could not open it: on Linux nearly always the device node's rights.
            return "permission denied: this user may not open the USB device "
                   "(a udev rule for FTDI adapters gives it access, see the README)";
        case -5:
            return "the device is in use by another program";
        default:
            return std::string("the device could not be opened: ") + ftdi_get_error_string(context);
    }
}

}  // namespace

std::vector<FtdiDevice> ListFtdiDevices(std::string& error) {
    std::vector<FtdiDevice> devices;
    Context context(ftdi_new());
    if (!context) {
        error = "USB cannot be searched (libusb could not be started)";
        return devices;
    }
    for (const SupportedChip& chip : kChips) {
        ftdi_device_list* list = nullptr;
        const int found = ftdi_usb_find_all(context.get(), &list, chip.vendorId, chip.productId);
        if (found < 0) {
            error = std::string("USB cannot be searched: ") + ftdi_get_error_string(context.get());
            return {};
        }
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            std::array<char, 128> manufacturer{}, description{}, serial{};
            FtdiDevice device;
            device.vendorId = chip.vendorId;
            device.productId = chip.productId;
            device.chip = chip.name;
            device.accessible = ftdi_usb_get_strings(context.get(), entry->dev, manufacturer.data(),
                                                     manufacturer.size(), description.data(),
                                                     description.size(), serial.data(), serial.size()) == 0;
            if (device.accessible) {
                device.description = description.data();
                device.serial = serial.data();
            }
            device.device = DeviceName(chip.vendorId, chip.productId, device.serial);
            devices.push_back(std::move(device));
        }
        ftdi_list_free(&list);
    }
    return devices;
}

std::unique_ptr<PortIo> OpenFtdiCable(std::string_view device, const CableConfig& cable,
                                      std::string& error) {
    DeviceChoice choice;
    if (!ParseDeviceChoice(device, choice)) {
        error = "not an FTDI device (use ftdi:, ftdi:VID:PID or ftdi:VID:PID:SERIAL, "
                "VID and PID in hexadecimal)";
        return nullptr;
    }
    if (!CheckMap(cable.ftdi, error)) return nullptr;
    Context context(ftdi_new());
    if (!context) {
        error = "USB cannot be used (libusb could not be started)";
        return nullptr;
    }
    int code = -3;
    if (choice.any) {
        // The first supported chip present; one that is there but cannot be opened is
        // reported, not skipped, so that a missing udev rule is named.
        for (const SupportedChip& chip : kChips) {
            code = ftdi_usb_open_desc(context.get(), chip.vendorId, chip.productId, nullptr, nullptr);
            if (code != -3) break;
        }
        if (code == -3) {
            error = "no FT232R, FT2232 or FT232H on USB";
            return nullptr;
        }
    } else {
        code = ftdi_usb_open_desc(context.get(), choice.vendorId, choice.productId, nullptr,
                                  choice.serial.empty() ? nullptr : choice.serial.c_str());
    }
    if (code != 0) {
        error = OpenFailure(code, context.get());
        return nullptr;
    }
    auto opened = std::make_unique<FtdiCable>(context.release(), cable);
    if (!opened->Start(error)) return nullptr;
    return opened;
}

void RegisterFtdiCable(PortOpener& opener) {
    opener.Register(kFtdiPrefix, PortKind::Ftdi,
                    [](std::string_view rest, const PortOpenRequest& request, std::string& error) {
                        return OpenFtdiCable(rest, request.Cable(), error);
                    });
}

}  // namespace pravix
