// Feeds arbitrary bytes to the INI reader as a settings, cable or recent-files
// file. Reading must never crash, hang or throw, and a write into whatever the file
// holds must read back as written: the writer keeps every line it does not change,
// so a damaged line must not swallow the keys it adds.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "images/recent_files.h"
#include "platform/file_replace.h"
#include "platform/ini_profile.h"
#include "port/cable_config.h"
#include "settings/settings_file.h"

namespace {

// The input as a file without disk I/O, for the readers, which open it by path.
// Nothing may write to it: the path is a link to no file of ours.
struct MemoryFile {
    int fd;
    std::string path;
};

const MemoryFile& Input() {
    static const MemoryFile file = [] {
        const int fd = ::memfd_create("ini", 0);
        if (fd < 0) std::abort();
        return MemoryFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

const std::string& SetInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile& file = Input();
    if (::ftruncate(file.fd, 0) != 0 || ::pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    return file.path;
}

// Writes replace a file by rename, so they need a folder; in memory when the machine
// has one, since every replacement is synced.
const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/pravix_fuzz_ini_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    // Registered after the folder's name exists, so it runs before that is destroyed.
    static const bool removedAtExit = (std::atexit([] { std::filesystem::remove_all(folder); }), true);
    (void)removedAtExit;
    return folder;
}

std::string CopyOfInput(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = (WorkFolder() / name).string();
    std::filesystem::remove(path);
    if (!pravix::ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::abort();
    }
    return path;
}

// Values unlike every default, so that a key the reader cannot find shows.
pravix::Settings Unusual() {
    pravix::Settings s;
    s.config = "/home/用户/线缆 1.ini";
    s.port = 0x278;
    s.speed = 97;
    s.device = "sim:ATmega8";
    int next = 11;
    for (int pravix::Settings::*field :
         {&pravix::Settings::detect, &pravix::Settings::detectDetail, &pravix::Settings::openEeprom,
          &pravix::Settings::openFlash, &pravix::Settings::eraseEeprom, &pravix::Settings::eraseFlash,
          &pravix::Settings::writeEeprom, &pravix::Settings::writeFlash, &pravix::Settings::writeOp,
          &pravix::Settings::checkEeprom, &pravix::Settings::checkFlash, &pravix::Settings::checkDetail,
          &pravix::Settings::chipSelect, &pravix::Settings::hotkeyKey, &pravix::Settings::hotkeyAlt,
          &pravix::Settings::hotkeyCtrl, &pravix::Settings::hotkeyShift, &pravix::Settings::hotkeyEnable,
          &pravix::Settings::soundEnable}) {
        s.*field = next++;
    }
    return s;
}

void CheckSettingsWriteReadsBack(const std::uint8_t* data, std::size_t size) {
    static const pravix::Settings saved = Unusual();
    const std::string path = CopyOfInput("setting.ini", data, size);
    if (!pravix::SaveSettings(path, saved)) return;  // a file that GBK cannot rewrite
    if (pravix::LoadSettings(path) != saved) std::abort();
}

void CheckRecentListReadsBack(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> saved = {"/tmp/a.hex", "/home/用户/固件.bin", "b.eep"};
    const std::string path = CopyOfInput("LastFlash.ini", data, size);
    (void)pravix::LoadRecent(path);  // writes its count back
    if (!pravix::SaveRecent(path, saved)) return;
    if (pravix::LoadRecent(path) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each check reads the file many times over; one per input, chosen by a property
    // that mutations change often, keeps the runs short.
    switch (size % 3) {
        case 0: {
            const std::string& path = SetInput(data, size);
            (void)pravix::CheckProfileFile(path);
            (void)pravix::ReadCableConfig(path);
            break;
        }
        case 1:
            CheckSettingsWriteReadsBack(data, size);
            break;
        default:
            CheckRecentListReadsBack(data, size);
            break;
    }
    return 0;
}
