// Converting an Intel HEX file that fills the whole 64 KiB image, as a full-size
// Flash file does. A load runs on the window's thread, so this is time the window
// does not answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "images/intel_hex.h"

namespace {

// 16-byte data records, the usual line length of tools' output, then the end record.
std::string FullImageHex() {
    std::string text;
    char line[64];
    for (unsigned address = 0; address < pravix::kImageSize; address += 16) {
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        int n = std::snprintf(line, sizeof line, ":10%04X00", address);
        text.append(line, static_cast<std::size_t>(n));
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned byte = (address + k * 37) & 0xFF;
            sum += byte;
            n = std::snprintf(line, sizeof line, "%02X", byte);
            text.append(line, static_cast<std::size_t>(n));
        }
        n = std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text.append(line, static_cast<std::size_t>(n));
    }
    text += ":00000001FF\r\n";
    return text;
}

void ConvertFullImage(benchmark::State& state) {
    const std::string text = FullImageHex();
    std::vector<std::uint8_t> image(pravix::kImageSize);
    for (auto _ : state) {
        const int count = pravix::ConvertIntelHex(text, pravix::ImageSpan(image.data(), image.size()),
                                                  pravix::StderrMessages());
        if (count != static_cast<int>(pravix::kImageSize)) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ConvertFullImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
