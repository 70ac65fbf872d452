// Feeds arbitrary bytes to the simulated chip as its state file. A damaged file must
// only be refused, leaving the chip as it was; a file that loads must save and load
// again to the same chip, or a test bench would drift from run to run.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/sim_chip.h"

namespace {

// One device of each kind of state: 8051 lock bits only, byte-written AVR, a paged
// AVR with and without an extended fuse, and an 8051 with EEPROM.
constexpr const char* kDevices[] = {"AT89S52", "AT89S8252", "AT90S2313", "ATmega8", "ATmega328P"};

struct MemoryFile {
    int fd;
    std::string path;
};

// The input as a file without disk I/O; LoadState opens it by path.
const std::string& SetInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file = [] {
        const int fd = ::memfd_create("state", 0);
        if (fd < 0) std::abort();
        return MemoryFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    if (::ftruncate(file.fd, 0) != 0 || ::pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    return file.path;
}

// SaveState replaces its file by rename: a folder of its own, in memory where the
// machine has one, since every replacement is synced.
const std::string& SavedPath() {
    static const std::string folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/pravix_fuzz_state_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    // Registered after the folder's name exists, so it runs before that is destroyed.
    static const bool removedAtExit = (std::atexit([] { std::filesystem::remove_all(folder); }), true);
    (void)removedAtExit;
    static const std::string path = folder + "/chip.state";
    return path;
}

bool SameChip(const pravix::sim::SimChip& a, const pravix::sim::SimChip& b) {
    return a.Flash() == b.Flash() && a.Eeprom() == b.Eeprom() && a.LockBits() == b.LockBits() &&
           a.FuseLow() == b.FuseLow() && a.FuseHigh() == b.FuseHigh() && a.FuseExtended() == b.FuseExtended();
}

bool Blank(const pravix::sim::SimChip& chip) {
    const auto erased = [](std::uint8_t cell) { return cell == 0xFF; };
    const pravix::sim::ChipSpec& spec = chip.Spec();
    return std::all_of(chip.Flash().begin(), chip.Flash().end(), erased) &&
           std::all_of(chip.Eeprom().begin(), chip.Eeprom().end(), erased) && chip.LockBits() == 0xFF &&
           chip.FuseLow() == spec.fuseLow && chip.FuseHigh() == spec.fuseHigh &&
           chip.FuseExtended() == spec.fuseExtended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pravix::VirtualClock clock;
    const std::string& input = SetInput(data, size);
    for (const char* device : kDevices) {
        std::unique_ptr<pravix::sim::SimChip> chip = pravix::sim::MakeChip(device, clock);
        std::string error;
        if (!chip->LoadState(input, error)) {
            if (error.empty() || !Blank(*chip)) std::abort();
            continue;
        }
        if (!chip->SaveState(SavedPath(), error)) std::abort();
        std::unique_ptr<pravix::sim::SimChip> again = pravix::sim::MakeChip(device, clock);
        if (!again->LoadState(SavedPath(), error) || !SameChip(*chip, *again)) std::abort();
    }
    return 0;
}
