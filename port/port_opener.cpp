#include "port/port_opener.h"

#include "port/port_backends.h"

namespace pravix {

const CableConfig& PortOpenRequest::Cable() const {
    static const CableConfig kDefault;
    return cable != nullptr ? *cable : kDefault;
}

namespace {

constexpr const char* kAutomaticDevice = "/dev/parport0";
constexpr const char* kDirectIoDevice = "io";
constexpr std::string_view kSimulatorPrefix = "sim";

// "PREFIX" of "PREFIX:REST"; empty when the text has no prefix. A path may hold a
// colon too, but it starts with '/'.
std::string_view PrefixOf(std::string_view device) {
    if (device.empty() || device.front() == '/') return {};
    const std::size_t colon = device.find(':');
    return colon == std::string_view::npos ? std::string_view{} : device.substr(0, colon);
}

// "REST" of "PREFIX:REST"; empty for the prefix alone.
std::string_view RestOf(std::string_view device, std::string_view prefix) {
    return device.size() > prefix.size() ? device.substr(prefix.size() + 1) : std::string_view{};
}

OpenedPort Opened(std::unique_ptr<PortIo> io, PortKind kind, std::string description) {
    if (!io) return {};
    return OpenedPort{std::move(io), kind, std::move(description)};
}

OpenedPort OpenAutomatic(const PortOpenRequest& request, std::string& error) {
    std::string ppdevError;
    if (auto io = OpenPpdevPort(kAutomaticDevice, ppdevError)) {
        return Opened(std::move(io), PortKind::Ppdev, kAutomaticDevice);
    }
    std::string directError;
    if (auto io = OpenDirectPort(request.base, directError)) {
        return Opened(std::move(io), PortKind::DirectIo, kDirectIoDevice);
    }
    error = ppdevError + "; " + directError;
    return {};
}

}  // namespace

PortHardware HardwareOf(PortKind kind) {
    switch (kind) {
        case PortKind::Gpio:
        case PortKind::Ftdi: return PortHardware::DownloadCable;
        case PortKind::Spi:
        case PortKind::Arduino:
        case PortKind::Usbasp: return PortHardware::Programmer;
        case PortKind::None:
        case PortKind::Ppdev:
        case PortKind::DirectIo:
        case PortKind::Simulated: break;
    }
    return PortHardware::ParallelPort;
}

void PortOpener::Register(std::string prefix, PortKind kind, Factory factory) {
    for (Backend& backend : backends_) {
        if (backend.prefix == prefix) {
            backend = Backend{std::move(prefix), kind, std::move(factory)};
            return;
        }
    }
    backends_.push_back(Backend{std::move(prefix), kind, std::move(factory)});
}

const PortOpener::Backend* PortOpener::Find(std::string_view device) const {
    // A programmer that needs no more text than its kind is named by the prefix
    // alone: "usbasp" takes the first one found.
    const std::string_view prefix = PrefixOf(device).empty() ? device : PrefixOf(device);
    if (prefix.empty() || prefix.front() == '/') return nullptr;
    for (const Backend& backend : backends_) {
        if (backend.prefix == prefix) return &backend;
    }
    return nullptr;
}

bool PortOpener::Handles(std::string_view device) const {
    return device.empty() || device == kDirectIoDevice || device.front() == '/' || Find(device) != nullptr;
}

PortKind PortOpener::KindOf(std::string_view device) const {
    if (device == kDirectIoDevice) return PortKind::DirectIo;
    if (device.empty() || device.front() == '/') return PortKind::Ppdev;
    const Backend* backend = Find(device);
    return backend != nullptr ? backend->kind : PortKind::None;
}

OpenedPort PortOpener::Open(const std::string& device, const PortOpenRequest& request, std::string& error) const {
    error.clear();
    OpenedPort opened;
    if (device.empty()) {
        opened = OpenAutomatic(request, error);
    } else if (device == kDirectIoDevice) {
        opened = Opened(OpenDirectPort(request.base, error), PortKind::DirectIo, kDirectIoDevice);
    } else if (device.front() == '/') {
        opened = Opened(OpenPpdevPort(device, error), PortKind::Ppdev, device);
    } else if (const Backend* backend = Find(device)) {
        opened = OpenPrefixed(*backend, device, request, error);
    } else if (PrefixOf(device) == kSimulatorPrefix) {
        error = device + ": this program has no simulated cable";
    } else {
        error = UnknownDeviceText(device);
    }
    if (!opened.io && error.empty()) error = "the port could not be opened";
    return opened;
}

OpenedPort PortOpener::OpenPrefixed(const Backend& backend, const std::string& device,
                                    const PortOpenRequest& request, std::string& error) const {
    std::string reason;
    std::unique_ptr<PortIo> io =
        backend.factory ? backend.factory(RestOf(device, backend.prefix), request, reason) : nullptr;
    if (!io) {
        error = device + ": " + (reason.empty() ? "the port could not be opened" : reason);
        return {};
    }
    return Opened(std::move(io), backend.kind, device);
}

// How the user writes a port of each kind, as --help and the README show it.
std::string_view PortFormOf(PortKind kind) {
    switch (kind) {
        case PortKind::Gpio:
            return "gpio:/dev/gpiochipN";
        case PortKind::Ftdi:
            return "ftdi:[VID:PID[:SERIAL]]";
        case PortKind::Spi:
            return "spi:/dev/spidevB.C";
        case PortKind::Arduino:
            return "arduino:/dev/ttyACMN[:BAUD]";
        case PortKind::Usbasp:
            return "usbasp[:BUS:DEVICE]";
        default:
            return {};
    }
}

std::string PortOpener::UnknownDeviceText(const std::string& device) const {
    std::string choices = "a /dev/parportN path, \"io\"";
    for (const Backend& backend : backends_) {
        const std::string_view form = PortFormOf(backend.kind);
        choices += ", \"" + (form.empty() ? backend.prefix + ":NAME" : std::string(form)) + "\"";
    }
    return "unknown port device \"" + device + "\" (use " + choices + " or nothing)";
}

}  // namespace pravix
