// The libusb functions the USBasp programmer calls, over the devices of
// fake_usbasp.h. Only this file knows the firmware's requests.

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "fake_usbasp.h"

struct libusb_context {};
struct libusb_device {
    pravix::fake_usbasp::Device* device;
};
struct libusb_device_handle {
    pravix::fake_usbasp::Device* device;
};

namespace pravix::fake_usbasp {
namespace {

struct Bus {
    std::deque<Device> devices;
    std::deque<libusb_device> entries;
    VirtualClock* clock = nullptr;
    int contexts = 0;
    int handles = 0;
};
Bus& TheBus() {
    static Bus bus;
    return bus;
}

// The rate each SCK option clocks at; 0 (the firmware's own choice) and firmware
// without the option run at the jumper-open rate.
std::chrono::nanoseconds BitTime(const Device& d) {
    constexpr std::uint32_t kHz[] = {375000, 500,    1000,   2000,   4000,   8000,   16000,
                                     32000,  93750,  187500, 375000, 750000, 1500000};
    const std::uint32_t hz = d.sckOption && d.sck < std::size(kHz) ? kHz[d.sck] : kHz[0];
    return std::chrono::nanoseconds(1000000000LL / hz);
}

constexpr std::int64_t kPageWriteUs = 4800;
// The firmware's own wait after each EEPROM byte it writes.
constexpr std::int64_t kEepromByteWaitUs = 9600;

std::uint8_t ReadByte(Device& d, bool flash, std::uint32_t a) {
    if (flash) return d.wire->Frame((a & 1) ? 0x28 : 0x20, static_cast<std::uint8_t>(a >> 9),
                                    static_cast<std::uint8_t>(a >> 1), 0);
    return d.wire->Frame(0xA0, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a), 0);
}

void Connect(Device& d) {
    d.wire->SetBitTime(BitTime(d));
    d.wire->SetReset(true);
    d.wire->SetReset(false);
    TheBus().clock->Advance(100);
}

std::uint8_t EnableProgramming(Device& d) {
    for (int attempt = 0; attempt < 32; ++attempt) {
        d.wire->Byte(0xAC);
        d.wire->Byte(0x53);
        const std::uint8_t echo = d.wire->Byte(0);
        d.wire->Byte(0);
        if (echo == 0x53) return 0;
        Connect(d);
    }
    return 1;
}

void FlushPage(Device& d, std::uint32_t a) {
    d.wire->Frame(0x4C, static_cast<std::uint8_t>(a >> 9), static_cast<std::uint8_t>(a >> 1), 0);
    TheBus().clock->Advance(kPageWriteUs);
}

int Write(Device& d, std::uint16_t index, const unsigned char* data, std::uint16_t length) {
    const int pageSize = (index & 0xFF) | ((index >> 4) & 0xF00);
    const int flags = (index >> 8) & 0x0F;
    if (flags & 1) d.pageCounter = pageSize;
    for (std::uint16_t i = 0; i < length; ++i) {
        const std::uint32_t a = d.address32++;
        d.wire->Frame((a & 1) ? 0x48 : 0x40, static_cast<std::uint8_t>(a >> 9), static_cast<std::uint8_t>(a >> 1),
                      data[i]);
        if (pageSize == 0) continue;
        if (--d.pageCounter == 0) {
            FlushPage(d, a);
            d.pageCounter = pageSize;
        } else if ((flags & 2) && i + 1 == length) {
            FlushPage(d, a);
        }
    }
    return length;
}

// One request as the firmware answers it: the bytes it returns, or -1 for a stall.
int Answer(Device& d, std::uint8_t request, std::uint16_t value, std::uint16_t index, unsigned char* data,
           std::uint16_t length) {
    const auto take = [&](std::uint32_t address) {
        if (!d.longAddress) d.address32 = address;
    };
    switch (request) {
        case 1: Connect(d); return 0;
        case 2: d.wire->SetReset(true); d.longAddress = false; return 0;
        case 3: {
            const std::uint8_t out[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                         static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
            if (length < 4) return -1;
            for (int i = 0; i < 4; ++i) data[i] = d.wire->Byte(out[i]);
            return 4;
        }
        case 4:
        case 7:
            take(value);
            for (std::uint16_t i = 0; i < length; ++i) data[i] = ReadByte(d, request == 4, d.address32++);
            return length;
        case 5:
            if (length < 1) return -1;
            data[0] = EnableProgramming(d);
            return 1;
        case 6: take(value); return Write(d, index, data, length);
        case 8:
            take(value);
            for (std::uint16_t i = 0; i < length; ++i) {
                const std::uint32_t a = d.address32++;
                d.wire->Frame(0xC0, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a), data[i]);
                TheBus().clock->Advance(kEepromByteWaitUs);
            }
            return length;
        case 9: d.address32 = value | static_cast<std::uint32_t>(index) << 16; d.longAddress = true; return 0;
        case 10:
            if (!d.sckOption) return 0;
            d.sck = static_cast<std::uint8_t>(value);
            if (length >= 1) data[0] = 0;
            return length >= 1 ? 1 : 0;
        default: return 0;
    }
}

}  // namespace

Device& Plug(std::string_view chip, VirtualClock& clock, Device settings) {
    Bus& bus = TheBus();
    bus.clock = &clock;
    Device& d = bus.devices.emplace_back(std::move(settings));
    if (!chip.empty()) d.wire = std::make_unique<test::ChipWire>(chip, clock);
    bus.entries.push_back(libusb_device{&d});
    return d;
}

void Reset() {
    Bus& bus = TheBus();
    bus.entries.clear();
    bus.devices.clear();
    bus.clock = nullptr;
}

int OpenContexts() { return TheBus().contexts; }
int OpenHandles() { return TheBus().handles; }

}  // namespace pravix::fake_usbasp

using pravix::fake_usbasp::TheBus;

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
    *context = new libusb_context;
    ++TheBus().contexts;
    return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    if (context == nullptr) return;
    delete context;
    --TheBus().contexts;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    auto& entries = TheBus().entries;
    *list = new libusb_device*[entries.size() + 1];
    for (std::size_t i = 0; i < entries.size(); ++i) (*list)[i] = &entries[i];
    (*list)[entries.size()] = nullptr;
    return static_cast<ssize_t>(entries.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) { delete[] list; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    *descriptor = {};
    descriptor->idVendor = device->device->vendorId;
    descriptor->idProduct = device->device->productId;
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    return 0;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device) {
    return static_cast<uint8_t>(device->device->bus);
}
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return static_cast<uint8_t>(device->device->address);
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    if (device->device->permissionDenied) return LIBUSB_ERROR_ACCESS;
    if (device->device->unplugAfterRequests == 0) return LIBUSB_ERROR_NO_DEVICE;
    *handle = new libusb_device_handle{device->device};
    ++TheBus().handles;
    return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr) return;
    delete handle;
    --TheBus().handles;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                                   int length) {
    const std::string& text = index == 1 ? handle->device->vendor : handle->device->product;
    const int n = std::min(length, static_cast<int>(text.size()));
    std::memcpy(data, text.data(), static_cast<std::size_t>(n));
    return n;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t type, uint8_t request, uint16_t value,
                                        uint16_t index, unsigned char* data, uint16_t length, unsigned int) {
    pravix::fake_usbasp::Device& d = *handle->device;
    if (d.unplugAfterRequests == 0) return LIBUSB_ERROR_NO_DEVICE;
    if (d.unplugAfterRequests > 0) --d.unplugAfterRequests;
    ++d.requestCount;
    TheBus().clock->Advance(d.roundTrip.count());
    if (!d.wire) return LIBUSB_ERROR_PIPE;
    const bool out = (type & LIBUSB_ENDPOINT_IN) == 0;
    pravix::fake_usbasp::Request logged{type, request, value, index, {}};
    if (out) logged.data.assign(data, data + length);
    const int n = pravix::fake_usbasp::Answer(d, request, value, index, data, length);
    if (!out && n > 0) logged.data.assign(data, data + n);
    if (d.keepRequests) d.requests.push_back(std::move(logged));
    return n < 0 ? LIBUSB_ERROR_PIPE : n;
}

const char* LIBUSB_CALL libusb_strerror(int) { return "fake libusb error"; }

}  // extern "C"
