// What the programmers that take commands cost: a full Flash read of a simulated
// ATmega8 (8 KiB) and EEPROM writes (1 KiB of an ATmega328P, 512 B of an ATmega8)
// through the real backends in front of the tests' stand-ins, the kernel SPI
// controller (20 us per ioctl), an Arduino running the ArduinoISP sketch (19200 baud,
// a millisecond per USB round trip) and a USBasp (a millisecond per control
// transfer). Time is virtual: the figures are the job's duration as the programmer
// and the chip would see it, and the round trips the job made (ioctls, sketch
// commands, USB requests).
//
// Not a timed test: read the figures. Targets for the 8 KiB read: through spidev
// under 0.5 s at speed 100; through the Arduino within 10 % of what its bytes take on
// the wire; through the USBasp under 1.5 s at speed 100 (SCK 1.5 MHz, an 8 MHz
// chip). With a chip on its 1 MHz factory clock (speed 98: SCK 250 kHz) the same
// reads must still work.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/job_images.h"
#include "engine/programmer.h"
#include "fake_gpiod.h"
#include "platform/clock.h"
#include "port/arduino/arduino_isp.h"
#include "port/port_opener.h"
#include "port/spi/spidev_programmer.h"
#include "port/usbasp/usbasp_programmer.h"
#include "tests/fakes/arduino_isp_model.h"
#include "tests/fakes/fake_spidev.h"
#include "tests/fakes/fake_usbasp.h"

namespace {

using namespace pravix;

struct Job {
    const char* device;  // the simulated chip
    const char* name;    // the device of the library the job names
    std::uint32_t fid;
    std::int32_t flashSize;
    std::int32_t eepromSize;
    const char* signature;
    std::uint32_t steps;
};

constexpr Job kFlashRead{"ATmega8", "ATmega8", 4, 8192, 512, "1E,93,07", JOB_READ_FLASH};
// Under its own name the part writes its EEPROM in pages; under a name a user gave it
// a byte at a time, which a programmer with EEPROM block writes does in blocks.
constexpr Job kEepromWrite{"ATmega328P", "ATmega328P", 5, 32768, 1024, "1E,95,0F", JOB_WRITE_EEPROM};
constexpr Job kEepromBlocksWrite{"ATmega328P", "my ATmega328P", 5, 32768, 1024, "1E,95,0F", JOB_WRITE_EEPROM};
constexpr Job kSmallEepromWrite{"ATmega8", "ATmega8", 4, 8192, 512, "1E,93,07", JOB_WRITE_EEPROM};

struct Figures {
    bool ok = false;
    double seconds = 0;
    long roundTrips = 0;
};

using bench::Pattern;

// Runs `job`; `roundTrips` counts the programmer's round trips so far.
template <class Count>
Figures RunJob(Programmer& programmer, Clock& clock, const Job& job, Count roundTrips) {
    DeviceRecord device;
    device.name = job.name;
    device.fid = job.fid;
    device.flashSize = job.flashSize;
    device.eepromSize = job.eepromSize;
    device.signature = job.signature;
    JobRequest request;
    request.device = &device;
    request.steps = job.steps;
    request.eeprom = Pattern(job.eepromSize);
    const std::int64_t start = clock.NowMicroseconds();
    const long before = roundTrips();
    programmer.Start(std::move(request));
    programmer.WaitUntilIdle();
    return {programmer.LastResult().ok, static_cast<double>(clock.NowMicroseconds() - start) / 1e6,
            roundTrips() - before};
}

Figures Spidev(std::int32_t delayUs, const Job& job = kFlashRead) {
    VirtualClock clock;
    fake_spidev::Bench spi(job.device, clock);
    Figures figures;
    {
        PortOpener opener;
        RegisterSpidevProgrammer(opener, spi);
        std::string error;
        PortOpenRequest request;
        request.clock = &clock;
        OpenedPort port = opener.Open("spi:/dev/spidev0.0", request, error);
        if (!port.io) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return figures;
        }
        Programmer programmer(clock);
        programmer.Line().AttachIo(std::move(port.io));
        programmer.Configure({delayUs, true, true});
        figures = RunJob(programmer, clock, job, [&] { return spi.Spi().messages; });
    }
    fake_gpiod::ResetChips();
    return figures;
}

// `openSeconds`: opening the port, which resets the board and waits for its sketch
// to answer, before the job.
Figures Arduino(double& wireSeconds, double& openSeconds, const Job& job = kFlashRead) {
    VirtualClock base;
    fake_arduino::Model model(job.device, base);
    model.roundTripUs = 1000;
    fake_arduino::ModelClock clock(base, model);
    std::string error;
    const std::int64_t openStart = clock.NowMicroseconds();
    std::unique_ptr<PortIo> io = OpenArduinoIsp(model.SlavePath(), clock, error);
    openSeconds = static_cast<double>(clock.NowMicroseconds() - openStart) / 1e6;
    if (!io) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return {};
    }
    Programmer programmer(clock);
    programmer.Line().AttachIo(std::move(io));
    programmer.Configure({2, true, true});
    const long before = model.wireBytes;
    const Figures figures = RunJob(programmer, clock, job, [&] { return model.commands; });
    // Every byte of the job either way, at ten bits a byte.
    wireSeconds = static_cast<double>(model.wireBytes - before) * 10 / 19200.0;
    return figures;
}

Figures Usbasp(std::int32_t delayUs, bool sckOption, const Job& job = kFlashRead) {
    VirtualClock clock;
    fake_usbasp::Device& usb =
        fake_usbasp::Plug(job.device, clock, {.sckOption = sckOption, .roundTrip = std::chrono::milliseconds(1)});
    Figures figures;
    {
        std::string error;
        std::unique_ptr<PortIo> io = OpenUsbasp("", error);
        if (!io) {
            std::fprintf(stderr, "%s\n", error.c_str());
            fake_usbasp::Reset();
            return figures;
        }
        Programmer programmer(clock);
        programmer.Line().AttachIo(std::move(io));
        programmer.Configure({delayUs, true, true});
        figures = RunJob(programmer, clock, job, [&] { return usb.requestCount; });
    }
    fake_usbasp::Reset();
    return figures;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-40s %s %7.3f s %6ld round trips\n", what, f.ok ? "ok  " : "FAIL", f.seconds, f.roundTrips);
}

}  // namespace

int main() {
    std::printf("8 KiB Flash read of an ATmega8 (virtual time)\n\n");
    Print("spidev, speed 100 (2 MHz)", Spidev(0));
    Print("spidev, speed 99 (500 kHz)", Spidev(1));
    Print("spidev, speed 98 (250 kHz, 1 MHz chip)", Spidev(2));
    double wire = 0;
    double open = 0;
    const Figures arduino = Arduino(wire, open);
    Print("Arduino as ISP, 19200 baud", arduino);
    std::printf("%-40s      %7.3f s on the wire alone (%+.1f %%)\n", "", wire,
                wire > 0 ? (arduino.seconds - wire) / wire * 100 : 0.0);
    std::printf("%-40s      %7.3f s opening the port before it (board reset, sync)\n", "", open);
    Print("USBasp, speed 100 (1.5 MHz)", Usbasp(0, true));
    Print("USBasp, speed 98 (187.5 kHz, 1 MHz chip)", Usbasp(2, true));
    Print("USBasp, jumper firmware (375 kHz)", Usbasp(0, false));

    const Job* eepromJobs[] = {&kEepromWrite, &kEepromBlocksWrite, &kSmallEepromWrite};
    for (const Job* job : eepromJobs) {
        std::printf("\n%d B EEPROM write of an %s as \"%s\" (virtual time)\n\n", job->eepromSize, job->device,
                    job->name);
        Print("spidev, speed 100 (2 MHz)", Spidev(0, *job));
        double eepromWire = 0;
        double eepromOpen = 0;
        Print("Arduino as ISP, 19200 baud", Arduino(eepromWire, eepromOpen, *job));
        Print("USBasp, speed 100 (1.5 MHz)", Usbasp(0, true, *job));
    }
    return 0;
}
