// Loading the settings and a cable file, as Pravix does at start-up and pravix-cli on
// every run: one read and decode of each file, however many keys it holds.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/program_dir.h"
#include "port/cable_config.h"
#include "settings/settings_file.h"

namespace {

// A folder of its own for the files, removed when the run ends.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pravix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void LoadEverySetting(benchmark::State& state) {
    const Folder folder;
    const std::string path = folder.File("setting.ini");
    pravix::Settings written;
    written.config = "/home/user/.config/pravix/ispconfig.ini";
    written.device = "sim:ATmega8";
    if (!pravix::SaveSettings(path, written)) state.SkipWithError("cannot write the settings");
    for (auto _ : state) {
        pravix::Settings settings = pravix::LoadSettings(path);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(LoadEverySetting)->Unit(benchmark::kMicrosecond);

// The shipped cable file, which spells out every line of the default cable with its
// comments, beside the program as in the build tree.
void ReadTheShippedCableFile(benchmark::State& state) {
    const std::string path = pravix::ProgramDirectory() + pravix::kDefaultCableFileName;
    if (::access(path.c_str(), R_OK) != 0) state.SkipWithError("no ispconfig.ini beside the program");
    for (auto _ : state) {
        pravix::CableConfig cable = pravix::ReadCableConfig(path);
        benchmark::DoNotOptimize(cable);
    }
}
BENCHMARK(ReadTheShippedCableFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
