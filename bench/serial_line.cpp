// What the serial line costs on top of the port it drives. The backend here does
// nothing but count, so the figures are the port layer's and the serial line's own:
// the register accesses one byte takes at delay 0, and the time per access beyond
// the backend's own call. On a real port an access costs a microsecond or two, so
// anything under ten nanoseconds here is lost in the noise of the hardware.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "port/serial_line.h"

namespace {

using namespace pravix;

class CountingPortIo final : public PortIo {
public:
    bool Write(PortRegister, std::uint8_t) override {
        ++accesses;
        return true;
    }
    bool Read(PortRegister, std::uint8_t& value) override {
        ++accesses;
        value = 0;
        return true;
    }
    std::int64_t accesses = 0;
};

constexpr int kFrameBytes = 4;

struct Line {
    Line() {
        auto io = std::make_unique<CountingPortIo>();
        counter = io.get();
        line.AttachIo(std::move(io));
        line.delayUs = 0;
        const std::uint8_t frame[kFrameBytes] = {0xAC, 0x53, 0x00, 0x00};
        std::copy(std::begin(frame), std::end(frame), line.cmdOut);
    }
    // The line delay is 0, so the line never waits: the machine's clock costs nothing.
    SerialLine line{MachineClock()};
    CountingPortIo* counter;
};

// Nanoseconds per register access, filled in by the two benchmarks below.
double transferNsPerAccess = 0;
double backendNsPerAccess = 0;

void BM_TransferBytes(benchmark::State& state) {
    Line bench;
    for (auto _ : state) {
        bench.line.TransferBytes(kFrameBytes);
        benchmark::DoNotOptimize(bench.line.cmdIn[kFrameBytes - 1]);
    }
    const double bytes = static_cast<double>(state.iterations()) * kFrameBytes;
    const double accesses = static_cast<double>(bench.counter->accesses);
    state.counters["accesses_per_byte"] = accesses / bytes;
    state.counters["ns_per_access"] =
        benchmark::Counter(accesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TransferBytes);

// The same accesses, one byte's worth per bit (three writes and a read), made
// straight on the backend through its interface.
void BM_BackendAlone(benchmark::State& state) {
    CountingPortIo counting;
    PortIo* io = &counting;
    benchmark::DoNotOptimize(io);
    std::uint8_t value = 0;
    for (auto _ : state) {
        for (int byte = 0; byte < kFrameBytes; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                io->Write(PortRegister::Data, 1);
                io->Write(PortRegister::Data, 9);
                io->Read(PortRegister::Status, value);
                io->Write(PortRegister::Data, 1);
            }
        }
        benchmark::DoNotOptimize(value);
    }
    state.counters["ns_per_access"] = benchmark::Counter(
        static_cast<double>(counting.accesses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BackendAlone);

// Keeps each run's time per access so that main can print the difference.
class Reporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("ns_per_access");
            if (counter == run.counters.end()) continue;
            const double ns = counter->second.value * 1e9;
            if (run.benchmark_name() == "BM_TransferBytes") transferNsPerAccess = ns;
            if (run.benchmark_name() == "BM_BackendAlone") backendNsPerAccess = ns;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A byte after the first: the first after the port was attached also puts SCK low.
    Line probe;
    probe.line.TransferBytes(1);
    const std::int64_t first = probe.counter->accesses;
    probe.line.TransferBytes(1);
    std::printf("\nregister accesses per byte at delay 0: %lld (the first byte after attaching: %lld)\n",
                static_cast<long long>(probe.counter->accesses - first), static_cast<long long>(first));
    std::printf("time the serial line adds per register access: %.2f ns (%.2f ns with the "
                "backend, %.2f ns the backend alone; target under 10 ns)\n",
                transferNsPerAccess - backendNsPerAccess, transferNsPerAccess, backendNsPerAccess);
    return 0;
}
