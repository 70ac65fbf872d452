#include "port/cable_config.h"

#include "platform/ini_profile.h"

namespace pravix {

namespace {

constexpr const char* kPinSection = "引脚控制";
constexpr const char* kLatchSection = "锁存控制(LE)";
constexpr const char* kOutputSection = "输出控制(OE)";

}  // namespace

CableConfig ReadCableConfig(const std::string& path, const CableConfig& defaults) {
    const ProfileFile file(path);
    CableConfig cable;
    const auto read = [&file](const char* section, const char* key, int fallback) {
        return file.GetInt(section, key, fallback);
    };
    cable.mosi = read(kPinSection, "MOSI", defaults.mosi);
    cable.miso = read(kPinSection, "MISO", defaults.miso);
    cable.sck = read(kPinSection, "SCK", defaults.sck);
    cable.rst = read(kPinSection, "RST", defaults.rst);
    cable.le = read(kPinSection, "LE", defaults.le);
    cable.oe = read(kPinSection, "OE", defaults.oe);
    cable.le2 = read(kPinSection, "LE2", defaults.le2);
    cable.oe2 = read(kPinSection, "OE2", defaults.oe2);
    cable.r1 = read(kPinSection, "R1", defaults.r1);
    cable.r2 = read(kPinSection, "R2", defaults.r2);
    cable.leEnable = read(kLatchSection, "Enable", defaults.leEnable);
    cable.leDisable = read(kLatchSection, "Disable", defaults.leDisable);
    cable.oeEnable = read(kOutputSection, "Enable", defaults.oeEnable);
    cable.oeDisable = read(kOutputSection, "Disable", defaults.oeDisable);
    return cable;
}

}  // namespace pravix
