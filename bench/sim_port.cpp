// Simulated register accesses per second, and the time to read a whole 32 KiB Flash
// through the simulated cable the way the serial line does it: per bit one data
// write for MOSI, one for SCK high, one status read for MISO, one data write for SCK
// low; about 4.3 million register accesses for the chip.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/clock.h"
#include "sim/sim_cable.h"
#include "sim/sim_port_io.h"

namespace {

using namespace pravix;
using namespace pravix::sim;

// Default cable map: MOSI pin 2 (data 0x01), SCK pin 5 (data 0x08), RST pin 16
// (control 0x04), OE pin 1 enabled low (control 0x01 set), LE pin 17 enabled high
// (control 0x08 clear), MISO pin 15 (status 0x08).
constexpr std::uint8_t kMosi = 0x01;
constexpr std::uint8_t kSck = 0x08;
constexpr std::uint8_t kMiso = 0x08;

struct Bench {
    VirtualClock clock;
    std::unique_ptr<SimPortIo> port;

    explicit Bench(const char* device) {
        port = std::make_unique<SimPortIo>(std::make_unique<SimCable>(CableConfig{}, MakeChip(device, clock)));
        port->Write(PortRegister::Control, 0x01);  // OE enabled, LE transparent, RST low
        port->Write(PortRegister::Data, 0x00);
    }

    std::uint8_t Byte(std::uint8_t out) {
        std::uint8_t in = 0;
        port->Write(PortRegister::Data, 0x00);
        for (int bit = 7; bit >= 0; --bit) {
            const std::uint8_t mosi = ((out >> bit) & 1) ? kMosi : 0;
            port->Write(PortRegister::Data, mosi);
            port->Write(PortRegister::Data, mosi | kSck);
            std::uint8_t status = 0;
            port->Read(PortRegister::Status, status);
            if (status & kMiso) in = static_cast<std::uint8_t>(in | (1u << bit));
            port->Write(PortRegister::Data, mosi);
        }
        return in;
    }

    std::uint8_t Frame(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        Byte(a);
        Byte(b);
        Byte(c);
        return Byte(d);
    }
};

void BM_RegisterAccesses(benchmark::State& state) {
    Bench bench("ATmega32");
    bench.Frame(0xAC, 0x53, 0x00, 0x00);
    std::int64_t accesses = 0;
    for (auto _ : state) {
        const std::int64_t before = bench.port->Accesses();
        benchmark::DoNotOptimize(bench.Frame(0x20, 0x00, 0x00, 0x00));
        accesses += bench.port->Accesses() - before;
    }
    state.counters["accesses/s"] = benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegisterAccesses);

void BM_Read32KFlash(benchmark::State& state) {
    Bench bench("ATmega32");
    bench.Frame(0xAC, 0x53, 0x00, 0x00);
    std::int64_t accesses = 0;
    for (auto _ : state) {
        const std::int64_t before = bench.port->Accesses();
        unsigned sum = 0;
        for (int address = 0; address < 32768; ++address) {
            const int word = address / 2;
            sum += bench.Frame((address & 1) ? 0x28 : 0x20, static_cast<std::uint8_t>(word >> 8),
                               static_cast<std::uint8_t>(word), 0x00);
        }
        benchmark::DoNotOptimize(sum);
        accesses += bench.port->Accesses() - before;
    }
    state.counters["accesses"] = benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kAvgIterations);
    state.counters["accesses/s"] = benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Read32KFlash)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
