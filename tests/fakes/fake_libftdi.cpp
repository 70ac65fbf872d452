#include <ftdi.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fake_ftdi.h"
#include "sim/sim_chip.h"

namespace pravix::fake_ftdi {

namespace {

VirtualClock* gClock = nullptr;

// What libftdi's bit-bang baud rate comes to on the chip (see the cable's timing).
constexpr long long kStatesPerRequestedBaud = 64;

// libftdi's own code for a device that has gone.
constexpr int kUnavailable = -666;

Device* DeviceOf(ftdi_context* ftdi) {
    return ftdi == nullptr ? nullptr : reinterpret_cast<Device*>(ftdi->usb_dev);
}

int Fail(ftdi_context* ftdi, int code, const char* text) {
    if (ftdi != nullptr) ftdi->error_str = text;
    return code;
}

// The device an open call may use, or the libftdi code why not.
int Usable(ftdi_context* ftdi, Device*& device) {
    device = DeviceOf(ftdi);
    if (device == nullptr || device->unplugged) return Fail(ftdi, kUnavailable, "USB device unavailable");
    return 0;
}

int PinFor(int bit) { return bit < 0 ? 0 : bit + 2; }

sim::PinLevels Levels(const Device& device) {
    sim::PinLevels levels = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
        if ((device.direction & mask) != 0 && (device.outputs & mask) != 0) levels |= sim::PinBit(PinFor(bit));
    }
    return levels;
}

// Inputs have pull-ups on these chips: an unconnected one reads high.
std::uint8_t Pins(Device& device) {
    std::uint8_t pins = static_cast<std::uint8_t>((device.outputs & device.direction) | ~device.direction);
    const std::uint8_t miso = static_cast<std::uint8_t>(1u << device.misoBit);
    if ((device.direction & miso) == 0 && !sim::PinHigh(device.cable->Inputs(), 15)) {
        pins = static_cast<std::uint8_t>(pins & ~miso);
    }
    return pins;
}

void Unplug(Device& device) {
    device.unplugged = true;
    device.cable->UnplugAfter(0);
}

void Charge(const Device& device, long states) {
    if (gClock == nullptr) return;
    long long ns = device.roundTrip.count() * 1000;
    if (device.baud > 0) ns += states * 1'000'000'000LL / (device.baud * kStatesPerRequestedBaud);
    gClock->Advance(ns / 1000);
}

}  // namespace

CableConfig WiringFor(const CableConfig& cable) {
    CableConfig wiring = cable;
    const LineMap& m = cable.ftdi;
    wiring.mosi = PinFor(m.mosi);
    wiring.sck = PinFor(m.sck);
    wiring.rst = PinFor(m.rst);
    wiring.le = PinFor(m.le);
    wiring.le2 = PinFor(m.le2);
    wiring.oe = PinFor(m.oe);
    wiring.oe2 = PinFor(m.oe2);
    wiring.r1 = PinFor(m.r1);
    wiring.r2 = PinFor(m.r2);
    wiring.miso = 15;
    return wiring;
}

Device& Plug(const CableConfig& cable, std::string_view target) {
    std::unique_ptr<sim::SimChip> chip;
    if (target != "none") {
        // A chip's write cycles need the test's clock; real time would make the
        // test wait for them.
        if (gClock == nullptr) throw std::logic_error("fake_ftdi: SetClock before plugging in a chip");
        chip = sim::MakeChip(target, *gClock);
    }
    auto device = std::make_unique<Device>();
    device->cable = std::make_unique<sim::SimCable>(WiringFor(cable), std::move(chip));
    device->misoBit = cable.ftdi.miso < 0 ? 1 : cable.ftdi.miso;
    Bus().push_back(std::move(device));
    return *Bus().back();
}

std::vector<std::unique_ptr<Device>>& Bus() {
    static std::vector<std::unique_ptr<Device>> bus;
    return bus;
}

void Clear() { Bus().clear(); }
void SetClock(VirtualClock* clock) { gClock = clock; }

}  // namespace pravix::fake_ftdi

using pravix::fake_ftdi::Bus;
using pravix::fake_ftdi::Device;

extern "C" {

ftdi_context* ftdi_new(void) {
    auto* ftdi = new ftdi_context{};
    ftdi->usb_read_timeout = 5000;
    ftdi->usb_write_timeout = 5000;
    return ftdi;
}

void ftdi_free(ftdi_context* ftdi) { delete ftdi; }

const char* ftdi_get_error_string(ftdi_context* ftdi) {
    return ftdi == nullptr || ftdi->error_str == nullptr ? "" : ftdi->error_str;
}

int ftdi_usb_find_all(ftdi_context*, ftdi_device_list** devlist, int vendor, int product) {
    int count = 0;
    ftdi_device_list** tail = devlist;
    *devlist = nullptr;
    for (auto& device : Bus()) {
        if (device->unplugged || device->vendorId != vendor || device->productId != product) continue;
        auto* entry = new ftdi_device_list{};
        entry->dev = reinterpret_cast<libusb_device*>(device.get());
        *tail = entry;
        tail = &entry->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(ftdi_device_list** devlist) {
    for (ftdi_device_list* entry = *devlist; entry != nullptr;) {
        ftdi_device_list* next = entry->next;
        delete entry;
        entry = next;
    }
    *devlist = nullptr;
}

int ftdi_usb_get_strings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                         char* description, int desc_len, char* serial, int serial_len) {
    const auto* device = reinterpret_cast<const Device*>(dev);
    if (device->permissionDenied) return pravix::fake_ftdi::Fail(ftdi, -4, "libusb_open() failed");
    const auto copy = [](char* to, int size, const std::string& text) {
        if (to == nullptr || size <= 0) return;
        std::strncpy(to, text.c_str(), static_cast<std::size_t>(size) - 1);
        to[size - 1] = '\0';
    };
    copy(manufacturer, mnf_len, "FTDI");
    copy(description, desc_len, device->description);
    copy(serial, serial_len, device->serial);
    return 0;
}

int ftdi_usb_open_desc(ftdi_context* ftdi, int vendor, int product, const char* description,
                       const char* serial) {
    for (auto& device : Bus()) {
        if (device->unplugged || device->vendorId != vendor || device->productId != product) continue;
        if (description != nullptr && device->description != description) continue;
        if (serial != nullptr && device->serial != serial) continue;
        if (device->permissionDenied) return pravix::fake_ftdi::Fail(ftdi, -4, "usb_open() failed");
        if (device->claimed) return pravix::fake_ftdi::Fail(ftdi, -5, "unable to claim usb device");
        device->open = true;
        ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(device.get());
        ftdi->type = product == 0x6001 ? TYPE_R : product == 0x6014 ? TYPE_232H : TYPE_2232H;
        return 0;
    }
    return pravix::fake_ftdi::Fail(ftdi, -3, "device not found");
}

int ftdi_usb_close(ftdi_context* ftdi) {
    if (Device* device = pravix::fake_ftdi::DeviceOf(ftdi)) device->open = false;
    ftdi->usb_dev = nullptr;
    return 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    return latency < 1 ? pravix::fake_ftdi::Fail(ftdi, -1, "latency out of range. Only valid for 1-255") : 0;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    device->direction = bitmask;
    device->mode = mode;
    ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
    return 0;
}

int ftdi_tcioflush(ftdi_context* ftdi) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    device->readings.clear();
    return 0;
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    if (baudrate <= 0) return pravix::fake_ftdi::Fail(ftdi, -1, "Silly baudrate <= 0.");
    device->baud = baudrate;
    ++device->baudChanges;
    ftdi->baudrate = baudrate;
    return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    if (device->unplugAfterWrites >= 0 && device->unplugAfterWrites-- == 0) {
        pravix::fake_ftdi::Unplug(*device);
        return pravix::fake_ftdi::Fail(ftdi, pravix::fake_ftdi::kUnavailable, "usb bulk write failed");
    }
    ++device->writes;
    for (int i = 0; i < size; ++i) {
        device->readings.push_back(pravix::fake_ftdi::Pins(*device));
        const std::uint8_t before = device->outputs;
        device->outputs = buf[i];
        if (((before ^ buf[i]) & device->direction) != 0) ++device->pinChanges;
        device->cable->OutputsChanged(pravix::fake_ftdi::Levels(*device));
    }
    device->statesWritten += size;
    pravix::fake_ftdi::Charge(*device, size);
    return size;
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    Device* device = nullptr;
    if (const int code = pravix::fake_ftdi::Usable(ftdi, device); code != 0) return code;
    const int count = std::min(size, static_cast<int>(device->readings.size()));
    std::copy_n(device->readings.begin(), count, buf);
    device->readings.erase(device->readings.begin(), device->readings.begin() + count);
    return count;
}

}  // extern "C"
