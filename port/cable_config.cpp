#include "port/cable_config.h"

#include <iterator>

#include "platform/ini_profile.h"

namespace pravix {

namespace {

// One key names the same line in the pin section and in each line-map section.
struct KeyedLine {
    const char* key;
    int CableConfig::*pin;
    int LineMap::*line;
};

// The output lines in CableLine's order, so that a line's entry is found by its value;
// MISO, the one input, follows them.
constexpr KeyedLine kLineKeys[] = {
    {"MOSI", &CableConfig::mosi, &LineMap::mosi}, {"SCK", &CableConfig::sck, &LineMap::sck},
    {"RST", &CableConfig::rst, &LineMap::rst},    {"LE", &CableConfig::le, &LineMap::le},
    {"LE2", &CableConfig::le2, &LineMap::le2},    {"OE", &CableConfig::oe, &LineMap::oe},
    {"OE2", &CableConfig::oe2, &LineMap::oe2},    {"R1", &CableConfig::r1, &LineMap::r1},
    {"R2", &CableConfig::r2, &LineMap::r2},       {"MISO", &CableConfig::miso, &LineMap::miso},
};
static_assert(std::size(kLineKeys) == std::size(kCableLines) + 1);

const KeyedLine& KeyOf(CableLine line) { return kLineKeys[static_cast<std::size_t>(line)]; }

// Only -1 is documented; any other negative number is a slip for the same thing, and
// must not reach a backend as a line number.
int LineNumber(int value) { return value < 0 ? kLineNotWired : value; }

LineMap ReadLineMap(const ProfileFile& file, const char* section, const LineMap& defaults) {
    LineMap map;
    for (const KeyedLine& k : kLineKeys) map.*k.line = LineNumber(file.GetInt(section, k.key, defaults.*k.line));
    return map;
}

}  // namespace

CableConfig ReadCableConfig(const std::string& path, const CableConfig& defaults) {
    return ReadCableConfig(ProfileFile(path), defaults);
}

CableConfig ReadCableConfig(const ProfileFile& file, const CableConfig& defaults) {
    CableConfig cable;
    for (const KeyedLine& k : kLineKeys) cable.*k.pin = file.GetInt(kPinSection, k.key, defaults.*k.pin);
    cable.leEnable = file.GetInt(kLatchSection, "Enable", defaults.leEnable);
    cable.leDisable = file.GetInt(kLatchSection, "Disable", defaults.leDisable);
    cable.oeEnable = file.GetInt(kOutputSection, "Enable", defaults.oeEnable);
    cable.oeDisable = file.GetInt(kOutputSection, "Disable", defaults.oeDisable);
    cable.gpio = ReadLineMap(file, kGpioSection, defaults.gpio);
    cable.ftdi = ReadLineMap(file, kFtdiSection, defaults.ftdi);
    cable.spi.chip = file.GetString(kSpiSection, "CHIP", defaults.spi.chip);
    cable.spi.rst = LineNumber(file.GetInt(kSpiSection, "RST", defaults.spi.rst));
    return cable;
}

int PinOf(const CableConfig& cable, CableLine line) { return cable.*KeyOf(line).pin; }

int LineOf(const LineMap& map, CableLine line) { return map.*KeyOf(line).line; }

const char* LineKey(CableLine line) { return KeyOf(line).key; }

int OpenLevel(const CableConfig& cable, CableLine line) {
    switch (line) {
        case CableLine::Le:
        case CableLine::Le2:
            return cable.leEnable;
        case CableLine::Oe:
        case CableLine::Oe2:
            return cable.oeDisable;
        default:
            return 0;
    }
}

std::string DefaultCableFile(const FileLocations& files) { return files.ShippedFile(kDefaultCableFileName); }

}  // namespace pravix
