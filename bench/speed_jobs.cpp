// The jobs people wait for, on each kind of cable, through stand-ins that spend time
// as the hardware does: the FTDI cable down to the libftdi calls (the tests' stand-in
// models an FT232R: a millisecond per USB round trip, its 128-byte buffer from the
// host and 256-byte buffer towards it, and its bit-bang rate), the GPIO backend down
// to the libgpiod calls at 1 us each, and the parallel port at 1 us per register
// access. Speed 100, a fresh simulated chip for every job, time virtual: the figures
// are the job's duration as the chip and the adapter would see it.
//
// Not a timed test: read the figures, compare them with the last run. Where the
// README or `pravix-cli --help` quote a time, it comes from this table.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/job_images.h"
#include "engine/programmer.h"
#include "fake_ftdi.h"
#include "fake_gpiod.h"
#include "platform/clock.h"
#include "port/ftdi/ftdi_cable.h"
#include "port/gpio/gpio_cable.h"
#include "port/port_opener.h"
#include "sim/sim_port_io.h"
#include "sim/simulator.h"

namespace {

using namespace pravix;

constexpr std::chrono::microseconds kRoundTrip{1000};
constexpr std::int64_t kGpioCallNs = 1000;
constexpr std::int32_t kPortAccessNs = 1000;
constexpr const char* kGpioChip = "/dev/gpiochip0";

enum class Cable { Ftdi, Gpio, Parallel };

struct Job {
    const char* title;
    const char* device;
    std::uint32_t fid;
    std::int32_t flashSize;
    std::int32_t eepromSize;
    const char* signature;
    std::uint32_t steps;
    // The bytes the per-byte figures are counted over.
    std::int32_t bytes;
};

constexpr std::uint32_t kFlashCycle = JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;

constexpr Job kJobs[] = {
    {"ATmega8 read 8 KiB", "ATmega8", 4, 8192, 512, "1E,93,07", JOB_READ_FLASH, 8192},
    {"ATmega8 erase+write+verify 8 KiB", "ATmega8", 4, 8192, 512, "1E,93,07", kFlashCycle, 8192},
    {"ATmega8 EEPROM write+read 512 B", "ATmega8", 4, 8192, 512, "1E,93,07", JOB_WRITE_EEPROM | JOB_READ_EEPROM,
     512},
    {"ATmega328P EEPROM write 1 KiB", "ATmega328P", 5, 32768, 1024, "1E,95,0F", JOB_WRITE_EEPROM, 1024},
    {"AT89S52 erase+write+verify 8 KiB", "AT89S52", 0, 8192, 0, "1E,52,06", kFlashCycle, 8192},
};

struct Figures {
    bool ok = false;
    double seconds = 0;
    // FTDI: USB transfers (writes and reads) and waits for one; GPIO: library calls;
    // parallel port: register accesses. All per byte of the job.
    double transfersPerByte = 0;
    double waitsPerByte = 0;
    double callsPerByte = 0;
};

using bench::Pattern;

// One engine on one cable with a fresh chip; the cable's counters before and after.
class Bench {
public:
    Bench(Cable cable, const Job& job) : cable_(cable) {
        engine_ = std::make_unique<Programmer>(clock_);
        engine_->SetPortOpener(opener_);
        engine_->Configure({0, true, false});
        std::string port;
        switch (cable) {
            case Cable::Ftdi:
                fake_ftdi::SetClock(&clock_);
                usb_ = &fake_ftdi::Plug(CableConfig{}, job.device);
                usb_->roundTrip = kRoundTrip;
                RegisterFtdiCable(opener_);
                port = "ftdi:";
                break;
            case Cable::Gpio:
                header_ = std::make_unique<fake_gpiod::SimHeader>(kGpioChip, job.device, clock_, kGpioCallNs);
                RegisterGpioCable(opener_);
                port = std::string("gpio:") + kGpioChip;
                break;
            case Cable::Parallel:
                simulator_ = std::make_unique<sim::Simulator>(opener_);
                port = std::string("sim:") + job.device + ",access-ns=" + std::to_string(kPortAccessNs);
                break;
        }
        if (!engine_->Initialize(nullptr, {port, 0x378, "/nonexistent/ispconfig.ini"})) {
            std::printf("the port did not open: %s\n", engine_->Line().OpenError().c_str());
        }
        device_.name = job.device;
        device_.fid = job.fid;
        device_.flashSize = job.flashSize;
        device_.eepromSize = job.eepromSize;
        device_.signature = job.signature;
    }
    ~Bench() {
        engine_.reset();
        fake_ftdi::Clear();
        fake_ftdi::SetClock(nullptr);
        header_.reset();
        fake_gpiod::ResetChips();
    }

    Figures Run(const Job& job) {
        JobRequest request;
        request.device = &device_;
        request.steps = job.steps;
        request.flash = Pattern(job.flashSize);
        request.eeprom = Pattern(job.eepromSize);
        const Counters before = Count();
        const std::int64_t startUs = clock_.NowMicroseconds();
        Figures f;
        if (engine_->Start(std::move(request))) {
            engine_->WaitUntilIdle();
            f.ok = engine_->LastResult().ok;
        }
        f.seconds = static_cast<double>(clock_.NowMicroseconds() - startUs) / 1e6;
        const Counters after = Count();
        const double bytes = job.bytes;
        f.transfersPerByte = static_cast<double>(after.transfers - before.transfers) / bytes;
        f.waitsPerByte = static_cast<double>(after.waits - before.waits) / bytes;
        f.callsPerByte = static_cast<double>(after.calls - before.calls) / bytes;
        return f;
    }

    // Accesses or library calls for one byte shifted on the line, over a 4-byte frame
    // that follows another, as the frames of a read do (the first frame after the port
    // was set up may first put the clock low).
    double CallsPerLineByte() {
        constexpr int kBytes = 4;
        SerialLine& line = engine_->Line();
        for (int i = 0; i < kBytes; ++i) line.cmdOut[i] = 0x00;
        line.TransferBytes(kBytes);
        const Counters before = Count();
        line.TransferBytes(kBytes);
        return static_cast<double>(Count().calls - before.calls) / kBytes;
    }

private:
    struct Counters {
        std::int64_t transfers = 0;
        std::int64_t waits = 0;
        std::int64_t calls = 0;
    };
    Counters Count() const {
        switch (cable_) {
            case Cable::Ftdi:
                return {usb_->writes + usb_->reads, usb_->waits, 0};
            case Cable::Gpio:
                return {0, 0, header_->Chip().valueCalls};
            case Cable::Parallel:
                return {0, 0, static_cast<const sim::SimPortIo*>(engine_->Line().Io())->Accesses()};
        }
        return {};
    }

    Cable cable_;
    VirtualClock clock_;
    PortOpener opener_;
    fake_ftdi::Device* usb_ = nullptr;
    std::unique_ptr<fake_gpiod::SimHeader> header_;
    std::unique_ptr<sim::Simulator> simulator_;
    std::unique_ptr<Programmer> engine_;
    DeviceRecord device_;
};

const char* Mark(const Figures& f) { return f.ok ? "" : "  JOB FAILED"; }

}  // namespace

int main() {
    std::printf("Speed 100, virtual time. FTDI: %lld us per USB round trip; GPIO: %lld ns per "
                "libgpiod call; parallel port: %d ns per register access.\n\n",
                static_cast<long long>(kRoundTrip.count()), static_cast<long long>(kGpioCallNs), kPortAccessNs);
    std::printf("%-34s %-44s %-30s %s\n", "job", "FTDI", "GPIO", "parallel port");
    for (const Job& job : kJobs) {
        const Figures ftdi = Bench(Cable::Ftdi, job).Run(job);
        const Figures gpio = Bench(Cable::Gpio, job).Run(job);
        const Figures port = Bench(Cable::Parallel, job).Run(job);
        char ftdiText[96], gpioText[64], portText[64];
        std::snprintf(ftdiText, sizeof ftdiText, "%6.2f s %5.2f transfers %5.2f waits/B%s", ftdi.seconds,
                      ftdi.transfersPerByte, ftdi.waitsPerByte, Mark(ftdi));
        std::snprintf(gpioText, sizeof gpioText, "%6.2f s %6.1f calls/B%s", gpio.seconds, gpio.callsPerByte, Mark(gpio));
        std::snprintf(portText, sizeof portText, "%6.2f s %6.1f accesses/B%s", port.seconds, port.callsPerByte,
                      Mark(port));
        std::printf("%-34s %-44s %-30s %s\n", job.title, ftdiText, gpioText, portText);
    }
    std::printf("\nPer byte shifted on the line (a 4-byte frame): GPIO %.1f library calls, parallel port %.1f "
                "register accesses\n",
                Bench(Cable::Gpio, kJobs[0]).CallsPerLineByte(), Bench(Cable::Parallel, kJobs[0]).CallsPerLineByte());
    return 0;
}
