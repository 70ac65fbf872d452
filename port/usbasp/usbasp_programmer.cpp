#include "port/usbasp/usbasp_programmer.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <utility>

#include "port/command_link.h"
#include "port/port_opener.h"

namespace pravix {

namespace {

// The IDs are a pair shared by many hobby devices: only the strings say a device is
// a USBasp.
constexpr std::uint16_t kVendorId = 0x16C0;
constexpr std::uint16_t kProductId = 0x05DC;
constexpr std::string_view kVendorName = "www.fischl.de";
constexpr std::string_view kProductName = "USBasp";
constexpr std::string_view kRuleFile = "60-pravix-usbasp.rules";

// The firmware's vendor requests.
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kDisconnect = 2;
constexpr std::uint8_t kTransmit = 3;
constexpr std::uint8_t kReadFlash = 4;
constexpr std::uint8_t kEnableProgramming = 5;
constexpr std::uint8_t kWriteFlash = 6;
constexpr std::uint8_t kReadEeprom = 7;
constexpr std::uint8_t kWriteEeprom = 8;
constexpr std::uint8_t kSetLongAddress = 9;
constexpr std::uint8_t kSetSck = 10;
constexpr std::uint8_t kFirstBlock = 1;
constexpr std::uint8_t kLastBlock = 2;

constexpr std::uint8_t kVendorToDevice = static_cast<std::uint8_t>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                        static_cast<std::uint8_t>(LIBUSB_RECIPIENT_DEVICE);
constexpr std::uint8_t kIn = kVendorToDevice | static_cast<std::uint8_t>(LIBUSB_ENDPOINT_IN);
constexpr std::uint8_t kOut = kVendorToDevice | static_cast<std::uint8_t>(LIBUSB_ENDPOINT_OUT);
// A block is one control transfer; the firmware's low-speed transfers are kept
// under its 254-byte limit.
constexpr std::size_t kBlockBytes = 200;
// A block write of a page waits out the chip's write inside the request.
constexpr unsigned kRequestTimeoutMs = 5000;
// An EEPROM block write waits inside the request for each byte: the firmware's own
// wait after it (9.6 ms) and its frame at the slowest SCK option (64 ms at 500 Hz).
constexpr unsigned kEepromByteTimeoutMs = 80;
// What firmware without the SCK option clocks at while the slow-clock jumper is
// open.
constexpr std::uint32_t kJumperOpenHz = 375000;

// The firmware's SCK options, fastest first: the rate each stands for.
struct SckOption {
    std::uint8_t option;
    std::uint32_t hz;
};
constexpr SckOption kSckOptions[] = {
    {12, 1500000}, {11, 750000}, {10, 375000}, {9, 187500}, {8, 93750}, {7, 32000},
    {6, 16000},    {5, 8000},    {4, 4000},    {3, 2000},   {2, 1000},  {1, 500},
};

std::uint8_t SckOptionFor(std::uint32_t hz) {
    if (hz == 0) return kSckOptions[0].option;
    for (const SckOption& o : kSckOptions) {
        if (o.hz <= hz) return o.option;
    }
    return kSckOptions[std::size(kSckOptions) - 1].option;
}

std::string Where(libusb_device* device) {
    return std::to_string(libusb_get_bus_number(device)) + ":" + std::to_string(libusb_get_device_address(device));
}

std::string NoPermissionText(const std::string& where) {
    return "no permission to open the USBasp at usbasp:" + where + " (install the udev rule " +
           std::string(kRuleFile) + ", see the README)";
}

std::string ReadString(libusb_device_handle* handle, std::uint8_t index) {
    if (index == 0) return {};
    std::array<unsigned char, 128> text{};
    const int n = libusb_get_string_descriptor_ascii(handle, index, text.data(), static_cast<int>(text.size()));
    if (n <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(n));
}

// Opens a device with the USBasp's IDs and checks its strings. nullptr with
// `problem` saying why it is not ours to use.
libusb_device_handle* OpenChecked(libusb_device* device, std::string& problem) {
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened == LIBUSB_ERROR_ACCESS) {
        problem = NoPermissionText(Where(device));
        return nullptr;
    }
    if (opened != 0) {
        problem = "cannot open the USB device at usbasp:" + Where(device) + " (" + libusb_strerror(opened) + ")";
        return nullptr;
    }
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    const std::string vendor = ReadString(handle, descriptor.iManufacturer);
    const std::string product = ReadString(handle, descriptor.iProduct);
    if (vendor != kVendorName || product != kProductName) {
        problem = "the USB device at usbasp:" + Where(device) + " has the USBasp's IDs but names itself \"" + vendor +
                  "\" \"" + product + "\", not a USBasp";
        libusb_close(handle);
        return nullptr;
    }
    return handle;
}

bool HasUsbaspIds(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == 0 && descriptor.idVendor == kVendorId &&
           descriptor.idProduct == kProductId;
}

// "" or "BUS:DEVICE".
bool SplitWhere(std::string_view where, int& bus, int& address) {
    bus = address = -1;
    if (where.empty()) return true;
    const std::size_t colon = where.find(':');
    if (colon == std::string_view::npos) return false;
    const auto number = [](std::string_view digits, int& value) {
        const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return fault == std::errc() && end == digits.data() + digits.size() && value >= 0;
    };
    return number(where.substr(0, colon), bus) && number(where.substr(colon + 1), address);
}

class Usbasp final : public PortIo, public CommandLink {
public:
    Usbasp(libusb_context* context, libusb_device_handle* handle) : context_(context), handle_(handle) {}
    ~Usbasp() override {
        if (connected_) Request(kIn, kDisconnect, 0, 0, {});
        libusb_close(handle_);
        libusb_exit(context_);
    }
    Usbasp(const Usbasp&) = delete;
    Usbasp& operator=(const Usbasp&) = delete;

    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    CommandLink* Commands() override { return this; }

    // The firmware holds RST low while it is connected and lets it go otherwise.
    bool HoldsReset(bool activeHigh) const override { return !activeHigh; }
    bool TakesFrameBytes(int bytes) const override { return bytes == 4; }

    // Connecting pulses RST and holds it low; disconnecting lets the target's pull-up
    // take it high.
    bool SetReset(bool high) override {
        if (high) {
            if (!connected_) return true;
            connected_ = false;
            return Request(kIn, kDisconnect, 0, 0, {}) >= 0;
        }
        return Connect();
    }

    bool Transfer(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        for (std::size_t at = 0; at + 4 <= out.size(); at += 4) {
            std::array<std::uint8_t, 4> answer{};
            if (Request(kIn, kTransmit, static_cast<std::uint16_t>(out[at + 1] << 8 | out[at]),
                        static_cast<std::uint16_t>(out[at + 3] << 8 | out[at + 2]), answer) != 4) {
                return false;
            }
            std::copy(answer.begin(), answer.end(), in.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return out.size() % 4 == 0;
    }
    std::size_t TransferBytes() const override { return 4; }

    // The firmware takes the rate at its next connect; a job already connected is
    // connected again (which leaves and re-enters programming mode) so that no frame
    // goes at the old rate. Firmware without the option answers nothing: its clock
    // is the slow-clock jumper's, as the README says.
    bool SetClockHz(std::uint32_t hz) override {
        const std::uint8_t option = SckOptionFor(hz);
        if (option == sckOption_) return true;
        sckOption_ = option;
        std::array<std::uint8_t, 4> answer{};
        const int answered = Request(kIn, kSetSck, option, 0, answer);
        if (answered < 0) return false;
        if (answered == 0) NoteJumperClock(hz);
        return !connected_ || Connect();
    }

    LinkNotice TakeNotice() override { return std::exchange(notice_, LinkNotice::None); }

    bool OffersBlocks() const override { return true; }
    std::size_t BlockBytes() const override { return kBlockBytes; }

    bool ReadBlock(BlockMemory memory, std::int32_t address, std::span<std::uint8_t> out) override {
        if (out.size() > kBlockBytes || address < 0) return false;
        if (!SetAddress(address)) return false;
        const std::uint8_t request = memory == BlockMemory::Flash ? kReadFlash : kReadEeprom;
        return Request(kIn, request, static_cast<std::uint16_t>(address), 0, out) == static_cast<int>(out.size());
    }

    // The firmware loads the page and, on the last block, commits it and polls the
    // chip until the write is done, before it answers.
    bool WritePage(std::int32_t address, std::span<const std::uint8_t> page) override {
        if (page.empty() || page.size() > 0xFFF || address < 0) return false;
        for (std::size_t at = 0; at < page.size(); at += kBlockBytes) {
            const std::size_t count = std::min(kBlockBytes, page.size() - at);
            const std::int32_t blockAddress = address + static_cast<std::int32_t>(at);
            std::uint8_t flags = 0;
            if (at == 0) flags |= kFirstBlock;
            if (at + count == page.size()) flags |= kLastBlock;
            // The page size's bits above the low byte ride in the flags byte's high
            // nibble.
            const std::uint16_t index = static_cast<std::uint16_t>(
                (static_cast<unsigned>(flags) | ((page.size() >> 4) & 0xF0)) << 8 | (page.size() & 0xFF));
            if (!SetAddress(blockAddress)) return false;
            block_.assign(page.begin() + static_cast<std::ptrdiff_t>(at),
                          page.begin() + static_cast<std::ptrdiff_t>(at + count));
            if (Request(kOut, kWriteFlash, static_cast<std::uint16_t>(blockAddress), index, block_) !=
                static_cast<int>(count)) {
                return false;
            }
        }
        return true;
    }

    std::size_t EepromBlockBytes() const override { return kBlockBytes; }

    // The firmware writes each byte and waits its fixed time after it before it takes
    // the next.
    bool WriteEepromBlock(std::int32_t address, std::span<const std::uint8_t> bytes) override {
        if (bytes.empty() || bytes.size() > kBlockBytes || address < 0) return false;
        if (!SetAddress(address)) return false;
        block_.assign(bytes.begin(), bytes.end());
        const auto timeoutMs = static_cast<unsigned>(kRequestTimeoutMs + bytes.size() * kEepromByteTimeoutMs);
        return Request(kOut, kWriteEeprom, static_cast<std::uint16_t>(address), 0, block_, timeoutMs) ==
               static_cast<int>(bytes.size());
    }

private:
    // Firmware that answers nothing to the SCK option runs at its jumper's rate: told
    // once while it is open, when the rate asked for is slower than the rate without
    // the jumper.
    void NoteJumperClock(std::uint32_t hz) {
        if (jumperNoted_ || hz == 0 || hz >= kJumperOpenHz) return;
        jumperNoted_ = true;
        notice_ = LinkNotice::ClockSetByJumper;
    }

    bool Connect() {
        std::array<std::uint8_t, 4> answer{};
        if (Request(kIn, kConnect, 0, 0, answer) < 0) return false;
        connected_ = true;
        // The firmware's own enable retries with SCK pulses until the chip echoes;
        // whether it did is the algorithm's to find out with its own enable frame.
        return Request(kIn, kEnableProgramming, 0, 0, std::span(answer).first(1)) >= 0;
    }

    // The request's own address field has 16 bits; the long address carries all of
    // it, and firmware that knows it reads from there.
    bool SetAddress(std::int32_t address) {
        std::array<std::uint8_t, 4> answer{};
        return Request(kIn, kSetLongAddress, static_cast<std::uint16_t>(address),
                       static_cast<std::uint16_t>(address >> 16), answer) >= 0;
    }

    // The bytes moved, or -1. A device that has left the bus fails every request
    // after, at once, rather than each waiting out its timeout.
    int Request(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::span<std::uint8_t> data, unsigned timeoutMs = kRequestTimeoutMs) {
        if (gone_) return -1;
        const int n = libusb_control_transfer(handle_, type, request, value, index, data.data(),
                                              static_cast<std::uint16_t>(data.size()), timeoutMs);
        if (n == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
        return n < 0 ? -1 : n;
    }

    libusb_context* context_;
    libusb_device_handle* handle_;
    bool connected_ = false;
    bool gone_ = false;
    std::uint8_t sckOption_ = 0;  // 0: the firmware's own choice, until a rate is asked
    bool jumperNoted_ = false;
    LinkNotice notice_ = LinkNotice::None;
    std::vector<std::uint8_t> block_;
};

// Calls `visit` for each device with the USBasp's IDs (at `bus`:`address` when
// those are not -1) until it returns true.
template <class Visit>
bool EachCandidate(libusb_context* context, int bus, int address, Visit visit) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    bool done = false;
    for (ssize_t i = 0; i < count && !done; ++i) {
        libusb_device* device = list[i];
        if (!HasUsbaspIds(device)) continue;
        if (bus >= 0 && (libusb_get_bus_number(device) != bus || libusb_get_device_address(device) != address)) {
            continue;
        }
        done = visit(device);
    }
    if (list != nullptr) libusb_free_device_list(list, 1);
    return done;
}

}  // namespace

std::unique_ptr<PortIo> OpenUsbasp(std::string_view where, std::string& error) {
    int bus = -1;
    int address = -1;
    if (!SplitWhere(where, bus, address)) {
        error = "expected usbasp or usbasp:BUS:DEVICE (see --list-ports)";
        return nullptr;
    }
    libusb_context* context = nullptr;
    if (const int result = libusb_init(&context); result != 0) {
        error = std::string("cannot search USB (") + libusb_strerror(result) + ")";
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    std::string problem;
    EachCandidate(context, bus, address, [&](libusb_device* device) {
        std::string why;
        handle = OpenChecked(device, why);
        if (problem.empty()) problem = why;
        return handle != nullptr;
    });
    if (handle == nullptr) {
        libusb_exit(context);
        if (!problem.empty()) {
            error = problem;
        } else {
            error = where.empty() ? "no USBasp on USB (is it plugged in?)"
                                  : "no USBasp at usbasp:" + std::string(where) + " (see --list-ports)";
        }
        return nullptr;
    }
    return std::make_unique<Usbasp>(context, handle);
}

std::vector<UsbaspDevice> ListUsbaspDevices(std::string& error) {
    std::vector<UsbaspDevice> devices;
    libusb_context* context = nullptr;
    if (const int result = libusb_init(&context); result != 0) {
        error = std::string("cannot search USB (") + libusb_strerror(result) + ")";
        return devices;
    }
    EachCandidate(context, -1, -1, [&](libusb_device* device) {
        UsbaspDevice found{"usbasp:" + Where(device), ""};
        libusb_device_handle* handle = OpenChecked(device, found.problem);
        if (handle != nullptr) libusb_close(handle);
        // Another device on the shared IDs is none of ours to list.
        if (handle != nullptr || found.problem.find("no permission") != std::string::npos) {
            devices.push_back(std::move(found));
        }
        return false;
    });
    libusb_exit(context);
    return devices;
}

void RegisterUsbasp(PortOpener& opener) {
    opener.Register("usbasp", PortKind::Usbasp,
                    [](std::string_view where, const PortOpenRequest&, std::string& error) {
                        return OpenUsbasp(where, error);
                    });
}

}  // namespace pravix
