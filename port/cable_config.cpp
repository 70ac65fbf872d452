#include "port/cable_config.h"

#include "platform/ini_profile.h"

namespace pravix {

namespace {

constexpr const char* kPinSection = "引脚控制";
constexpr const char* kLatchSection = "锁存控制(LE)";
constexpr const char* kOutputSection = "输出控制(OE)";

// One key names the same line in the pin section and in each line-map section.
struct LineKey {
    const char* key;
    int CableConfig::*pin;
    int LineMap::*line;
};

constexpr LineKey kLineKeys[] = {
    {"MOSI", &CableConfig::mosi, &LineMap::mosi}, {"MISO", &CableConfig::miso, &LineMap::miso},
    {"SCK", &CableConfig::sck, &LineMap::sck},    {"RST", &CableConfig::rst, &LineMap::rst},
    {"LE", &CableConfig::le, &LineMap::le},       {"OE", &CableConfig::oe, &LineMap::oe},
    {"LE2", &CableConfig::le2, &LineMap::le2},    {"OE2", &CableConfig::oe2, &LineMap::oe2},
    {"R1", &CableConfig::r1, &LineMap::r1},       {"R2", &CableConfig::r2, &LineMap::r2},
};

// Only -1 is documented; any other negative number is a slip for the same thing, and
// must not reach a backend as a line number.
int LineNumber(int value) { return value < 0 ? kLineNotWired : value; }

LineMap ReadLineMap(const ProfileFile& file, const char* section, const LineMap& defaults) {
    LineMap map;
    for (const LineKey& k : kLineKeys) map.*k.line = LineNumber(file.GetInt(section, k.key, defaults.*k.line));
    return map;
}

}  // namespace

CableConfig ReadCableConfig(const std::string& path, const CableConfig& defaults) {
    const ProfileFile file(path);
    CableConfig cable;
    const auto read = [&file](const char* section, const char* key, int fallback) {
        return file.GetInt(section, key, fallback);
    };
    for (const LineKey& k : kLineKeys) cable.*k.pin = read(kPinSection, k.key, defaults.*k.pin);
    cable.leEnable = read(kLatchSection, "Enable", defaults.leEnable);
    cable.leDisable = read(kLatchSection, "Disable", defaults.leDisable);
    cable.oeEnable = read(kOutputSection, "Enable", defaults.oeEnable);
    cable.oeDisable = read(kOutputSection, "Disable", defaults.oeDisable);
    cable.gpio = ReadLineMap(file, kGpioSection, defaults.gpio);
    cable.ftdi = ReadLineMap(file, kFtdiSection, defaults.ftdi);
    return cable;
}

std::string DefaultCableFile(const FileLocations& files) { return files.ShippedFile(kDefaultCableFileName); }

}  // namespace pravix
