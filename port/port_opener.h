#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "port/cable_config.h"
#include "port/port_io.h"

namespace pravix {

// What a port backend is, so that a program can say what it works on (a bench left
// on the simulator must never pass for a real port) without asking its PortIo.
enum class PortKind { None, Ppdev, DirectIo, Simulated, Gpio, Ftdi, Spi, Arduino, Usbasp };

// What the user has plugged in behind a port, as the messages name it: a cable on
// GPIO lines or an FTDI chip is no parallel port, and a programmer that takes
// commands is neither; the simulated cable stands for a parallel-port one.
enum class PortHardware { ParallelPort, DownloadCable, Programmer };
PortHardware HardwareOf(PortKind kind);

// What an open is for. A backend that has wires of its own (the simulated cable)
// is wired by `cable`; one that takes time of its own charges it to `clock`.
struct PortOpenRequest {
    std::uint16_t base = 0x378;
    // The cable map the port will drive; nullptr = the default map.
    const CableConfig* cable = nullptr;
    // `cable`, or the default map when there is none.
    const CableConfig& Cable() const;
    // The clock of the program's waits; a backend that takes time of its own needs
    // it (the simulator opens nothing without it).
    Clock* clock = nullptr;
};

struct OpenedPort {
    std::unique_ptr<PortIo> io;  // nullptr when nothing could be opened
    PortKind kind = PortKind::None;
    // What was reached, as a program shows it: the ppdev path, "io" for direct I/O,
    // or the whole device text of a prefixed backend ("sim:ATmega8,state=a.sim").
    std::string description;
};

// Turns the "device" setting into an open port: "" = automatic (ppdev on
// /dev/parport0, else direct I/O at the base), a path = ppdev on that device, "io" =
// direct I/O, "PREFIX:REST" = the backend registered for that prefix ("sim:NAME").
// A program builds one at start-up and hands it to whatever opens its port; a test
// builds its own.
class PortOpener {
public:
    // Opens a prefixed device: `rest` is the text after "PREFIX:". nullptr with
    // `error` saying why (or empty for a generic reason).
    using Factory = std::function<std::unique_ptr<PortIo>(std::string_view rest, const PortOpenRequest& request,
                                                          std::string& error)>;

    // A second registration of the same prefix replaces the first.
    void Register(std::string prefix, PortKind kind, Factory factory);

    // An OpenedPort without io, with `error` naming the device tried and why, when
    // the port cannot be opened.
    OpenedPort Open(const std::string& device, const PortOpenRequest& request, std::string& error) const;

    // Whether Open understands `device` at all (it may still fail to open it).
    bool Handles(std::string_view device) const;

    // The kind of backend Open would use for `device`, found without opening
    // anything: for the automatic choice Ppdev, since either backend it may take
    // drives a parallel port; None when no backend understands the text.
    PortKind KindOf(std::string_view device) const;

private:
    struct Backend {
        std::string prefix;
        PortKind kind;
        Factory factory;
    };
    const Backend* Find(std::string_view device) const;
    OpenedPort OpenPrefixed(const Backend& backend, const std::string& device, const PortOpenRequest& request,
                            std::string& error) const;
    std::string UnknownDeviceText(const std::string& device) const;

    std::vector<Backend> backends_;
};

}  // namespace pravix
