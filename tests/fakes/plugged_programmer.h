#pragma once

// One programmer that takes commands, plugged in with a simulated chip on its wires,
// for whole runs of a front end: a spidev device behind its kernel calls (its RST on
// a fake GPIO chip), the ArduinoISP model on a pseudo-terminal, or a USBasp on the
// fake USB bus. The front end opens Port() with the opener it would use on real
// hardware, its waits on RunClock().

#include <optional>
#include <string>

#include "fake_gpiod.h"
#include "platform/clock.h"
#include "port/arduino/arduino_isp.h"
#include "port/port_opener.h"
#include "port/spi/spidev_programmer.h"
#include "port/usbasp/usbasp_programmer.h"
#include "tests/fakes/arduino_isp_model.h"
#include "tests/fakes/fake_spidev.h"
#include "tests/fakes/fake_usbasp.h"

namespace pravix::test {

enum class ProgrammerKind { Spi, Arduino, Usbasp };

inline const char* NameOf(ProgrammerKind kind) {
    switch (kind) {
        case ProgrammerKind::Spi: return "spi";
        case ProgrammerKind::Arduino: return "arduino";
        case ProgrammerKind::Usbasp: return "usbasp";
    }
    return "";
}

inline constexpr ProgrammerKind kProgrammerKinds[] = {ProgrammerKind::Spi, ProgrammerKind::Arduino,
                                                      ProgrammerKind::Usbasp};

class PluggedProgrammer {
public:
    PluggedProgrammer(ProgrammerKind kind, const char* chip) {
        fake_gpiod::ResetChips();
        fake_usbasp::Reset();
        switch (kind) {
            case ProgrammerKind::Spi:
                spi.emplace(chip, clock_);
                port_ = "spi:/dev/spidev0.0";
                break;
            case ProgrammerKind::Arduino:
                arduino.emplace(chip, clock_);
                modelClock_.emplace(clock_, *arduino);
                port_ = "arduino:" + arduino->SlavePath();
                break;
            case ProgrammerKind::Usbasp:
                usbasp = &fake_usbasp::Plug(chip, clock_);
                port_ = "usbasp";
                break;
        }
    }
    ~PluggedProgrammer() {
        fake_usbasp::Reset();
        fake_gpiod::ResetChips();
    }
    PluggedProgrammer(const PluggedProgrammer&) = delete;
    PluggedProgrammer& operator=(const PluggedProgrammer&) = delete;

    const std::string& Port() const { return port_; }
    sim::SimChip& Chip() { return spi ? spi->Chip() : arduino ? arduino->Chip() : usbasp->wire->Chip(); }
    // The Arduino model answers only while the programmer waits on it.
    Clock& RunClock() { return modelClock_ ? static_cast<Clock&>(*modelClock_) : clock_; }
    SpidevCalls& Spidev() { return spi ? static_cast<SpidevCalls&>(*spi) : KernelSpidev(); }
    // The three programmers, as a program registers them, the SPI one on the fake.
    void RegisterIn(PortOpener& opener) {
        RegisterSpidevProgrammer(opener, Spidev());
        RegisterArduinoIsp(opener);
        RegisterUsbasp(opener);
    }

    std::optional<fake_spidev::Bench> spi;
    std::optional<fake_arduino::Model> arduino;
    fake_usbasp::Device* usbasp = nullptr;

private:
    VirtualClock clock_;
    std::optional<fake_arduino::ModelClock> modelClock_;
    std::string port_;
};

}  // namespace pravix::test
