// Where a whole programming cycle's time goes on a port whose every register access
// costs what it costs on real hardware (sim:...,access-ns=1000): erase, write and
// verify 8 KiB, and a read of the Flash, on the simulated ATmega8 (32-word pages) and
// ATmega16 (64-word pages). Every wait of the protocol is counted in virtual time, so
// the figures are the cycle's duration as the chip would see it, split into the time
// the line spends on register accesses and the time spent waiting; then the line's
// time per KiB read at a few speed settings.
//
// Not a timed test: read the figures, compare them with the last run.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/programmer.h"
#include "platform/clock.h"
#include "sim/sim_cable.h"
#include "sim/simulator.h"

namespace {

using namespace pravix;

constexpr std::int32_t kImageBytes = 8192;
constexpr std::int32_t kAccessNs = 1000;

// Virtual time, with the waits of the engine and the algorithms counted apart from
// the time the port's accesses charge.
class CountingClock final : public Clock {
public:
    explicit CountingClock(VirtualClock& time) : time_(time) {}
    std::int64_t NowMicroseconds() const override { return time_.NowMicroseconds(); }
    bool WaitMicroseconds(std::uint32_t us) override {
        spunUs += us;
        ++spins[us];
        return time_.WaitMicroseconds(us);
    }
    void SleepMilliseconds(std::uint32_t ms) override {
        sleptUs += std::int64_t{ms} * 1000;
        ++sleeps[ms];
        time_.SleepMilliseconds(ms);
    }
    // The port's own time is no wait of the program's.
    void Elapse(std::int64_t us) override { time_.Elapse(us); }
    void Clear() {
        spunUs = sleptUs = 0;
        spins.clear();
        sleeps.clear();
    }
    std::int64_t spunUs = 0;
    std::int64_t sleptUs = 0;
    // How many waits of each length (us) and sleeps of each length (ms).
    std::map<std::uint32_t, int> spins;
    std::map<std::uint32_t, int> sleeps;

private:
    VirtualClock& time_;
};

struct Chip {
    const char* name;
    std::uint32_t fid;
    std::int32_t flashSize;
    std::int32_t eepromSize;
};

constexpr Chip kChips[] = {
    {"ATmega8", 4, 8192, 512},
    {"ATmega16", 5, 16384, 512},
};

struct Figures {
    std::int64_t totalUs = 0;
    std::int64_t accesses = 0;
    std::int64_t spunUs = 0;
    std::int64_t sleptUs = 0;
    std::int64_t commandsWhileBusy = 0;
    bool ok = false;
    std::string waits;  // "10 x 50 ms, ..."
};

std::string Breakdown(const std::map<std::uint32_t, int>& counts, const char* unit) {
    std::string text;
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
        if (!text.empty()) text += ", ";
        text += std::to_string(it->second) + " x " + std::to_string(it->first) + unit;
    }
    return text;
}

// One engine on one simulated chip, with the clocks that measure it.
class Bench {
public:
    explicit Bench(const Chip& chip) : counting_(time_) {
        engine_ = std::make_unique<Programmer>(counting_);
        engine_->SetPortOpener(opener_);
        engine_->Configure({0, true, false});
        engine_->Initialize(nullptr, {std::string("sim:") + chip.name + ",access-ns=" + std::to_string(kAccessNs),
                                      0x378, "/nonexistent/ispconfig.ini"});
        device_.name = chip.name;
        device_.fid = chip.fid;
        device_.flashSize = chip.flashSize;
        device_.eepromSize = chip.eepromSize;
        // Every byte different from erased, so no page or byte is skipped.
        for (std::int32_t i = 0; i < kImageBytes; ++i) {
            const auto value = static_cast<std::uint8_t>(i * 7 + 1);
            flash_[i] = value == 0xFF ? 0x5A : value;
        }
    }
    ~Bench() { engine_.reset(); }

    Figures Run(std::uint32_t jobBits, std::int32_t speed) {
        engine_->Configure({100 - speed, true, false});
        sim::SimChip* chip = simulator_.CableOf(engine_->Line().Io())->Chip();
        Figures f;
        const std::int64_t startUs = time_.NowMicroseconds();
        const std::int64_t startAccesses = Accesses();
        const std::int64_t startBusy = chip->CommandsWhileBusy();
        counting_.Clear();
        JobRequest request;
        request.device = &device_;
        request.steps = jobBits;
        request.flash = flash_;
        if (engine_->Start(std::move(request))) {
            engine_->WaitUntilIdle();
            f.ok = engine_->LastResult().ok;
        }
        f.totalUs = time_.NowMicroseconds() - startUs;
        f.accesses = Accesses() - startAccesses;
        f.spunUs = counting_.spunUs;
        f.sleptUs = counting_.sleptUs;
        f.commandsWhileBusy = chip->CommandsWhileBusy() - startBusy;
        f.waits = Breakdown(counting_.sleeps, " ms");
        if (!counting_.spins.empty()) f.waits += "; spins " + Breakdown(counting_.spins, " us");
        return f;
    }

    // Register accesses for one byte on the serial line at the given speed, over a
    // frame that follows another, as the frames of a job do.
    double AccessesPerLineByte(std::int32_t speed) {
        engine_->Configure({100 - speed, true, false});
        constexpr int kBytes = 4;
        SerialLine& line = engine_->Line();
        for (int i = 0; i < kBytes; ++i) line.cmdOut[i] = 0x00;
        line.TransferBytes(kBytes);
        const std::int64_t before = Accesses();
        line.TransferBytes(kBytes);
        return static_cast<double>(Accesses() - before) / kBytes;
    }

private:
    std::int64_t Accesses() const { return static_cast<sim::SimPortIo*>(engine_->Line().Io())->Accesses(); }

    VirtualClock time_;
    CountingClock counting_;
    PortOpener opener_;
    sim::Simulator simulator_{opener_};
    std::unique_ptr<Programmer> engine_;
    Image flash_ = BlankImage();
    DeviceRecord device_;
};

double Seconds(std::int64_t us) { return static_cast<double>(us) / 1e6; }

void Print(const char* what, const Figures& f, std::int32_t bytes) {
    const std::int64_t lineUs = f.accesses * kAccessNs / 1000;
    std::printf("  %-28s %7.3f s  line %6.3f s  waits %6.3f s (spins %6.3f, sleeps %6.3f)  "
                "%5.1f accesses/byte  busy complaints %lld%s\n",
                what, Seconds(f.totalUs), Seconds(lineUs), Seconds(f.spunUs + f.sleptUs), Seconds(f.spunUs),
                Seconds(f.sleptUs), static_cast<double>(f.accesses) / bytes,
                static_cast<long long>(f.commandsWhileBusy), f.ok ? "" : "  JOB FAILED");
    std::printf("  %-28s waits: %s\n", "", f.waits.c_str());
}

}  // namespace

int main() {
    std::printf("Virtual time on a port of %d ns per register access, speed 100 unless given\n", kAccessNs);
    for (const Chip& chip : kChips) {
        Bench bench(chip);
        std::printf("%s (%.1f accesses per byte on the line)\n", chip.name, bench.AccessesPerLineByte(100));
        Print("erase+write+verify 8 KiB",
              bench.Run(JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH, 100), kImageBytes);
        char title[64];
        std::snprintf(title, sizeof title, "read %d KiB", chip.flashSize / 1024);
        Print(title, bench.Run(JOB_READ_FLASH, 100), chip.flashSize);
    }
    std::printf("Time per KiB of a Flash read (ATmega8, whole 8 KiB job)\n");
    Bench bench(kChips[0]);
    for (std::int32_t speed : {0, 50, 100}) {
        const Figures f = bench.Run(JOB_READ_FLASH, speed);
        std::printf("  speed %3d: %8.3f s per KiB (%.1f accesses per byte on the line)%s\n", speed,
                    Seconds(f.totalUs) / (kChips[0].flashSize / 1024), bench.AccessesPerLineByte(speed),
                    f.ok ? "" : "  JOB FAILED");
    }
    return 0;
}
