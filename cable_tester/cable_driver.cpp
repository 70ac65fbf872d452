#include "cable_tester/cable_driver.h"

#include "platform/clock.h"
#include "platform/hex_digit.h"
#include "platform/ini_profile.h"
#include "sim/simulator.h"

namespace pravix {

namespace {

constexpr const char* kPortSection = "ISP";
constexpr const char* kDeviceKey = "device";
constexpr int kLastConnectorPin = 25;

CableConfig BuiltInMap(int mosi, int miso, int sck, int rst, int le, int r1, int r2) {
    CableConfig map = TesterDefaultMap();
    map.mosi = mosi;
    map.miso = miso;
    map.sck = sck;
    map.rst = rst;
    map.le = le;
    map.r1 = r1;
    map.r2 = r2;
    // Both built-in cables have no latch to pulse: their LE line is held low.
    map.leEnable = 0;
    map.leDisable = 0;
    return map;
}

}  // namespace

CableConfig TesterDefaultMap() {
    CableConfig map;
    map.mosi = 14;
    map.miso = 15;
    map.sck = 3;
    map.rst = 16;
    map.le = 17;
    map.r1 = 3;
    map.r2 = 4;
    map.leEnable = 1;
    map.leDisable = 0;
    return map;
}

CableConfig ReadTesterMap(const ProfileFile& file, std::vector<IniBadNumber>* bad) {
    // 0 is a line the cable does not have. A pin of the connector that is no output
    // (an input, a ground) is allowed: driving it does nothing, which the tester
    // shows. Any other number is no pin at all.
    constexpr IniRange kPins{0, kLastConnectorPin};
    const CableConfig defaults = TesterDefaultMap();
    CableConfig map = defaults;
    const struct {
        const char* key;
        int CableConfig::*pin;
    } pins[] = {{"MOSI", &CableConfig::mosi}, {"MISO", &CableConfig::miso}, {"SCK", &CableConfig::sck},
                {"RST", &CableConfig::rst},   {"LE", &CableConfig::le},     {"R1", &CableConfig::r1},
                {"R2", &CableConfig::r2}};
    for (const auto& p : pins) map.*p.pin = file.GetCheckedInt(kPinSection, p.key, defaults.*p.pin, kPins, bad);
    // A level is any number, non-zero meaning high, as the programmer reads it.
    map.leEnable = file.GetCheckedInt(kLatchSection, "Enable", defaults.leEnable, IniRange{}, bad);
    map.leDisable = file.GetCheckedInt(kLatchSection, "Disable", defaults.leDisable, IniRange{}, bad);
    return map;
}

std::optional<std::uint8_t> ParseRegisterText(std::string_view text) {
    if (text.size() > 2) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

CableDriver::CableDriver(std::string cableFile, const PortOpener& opener, MessageSink& messages,
                         const sim::Simulator* simulator)
    : cableFile_(std::move(cableFile)), simulator_(simulator) {
    SetPortOpener(opener);
    UseMessageSink(messages);
}

PortOpenRequest CableDriver::OpenRequest(std::uint16_t base) const {
    PortOpenRequest request = ParallelPort::OpenRequest(base);
    // The lines move at the pace of the person clicking, so a simulated chip behind
    // them spends its write cycles in the machine's time.
    request.clock = &MachineClock();
    return request;
}

void CableDriver::OpenTesterPort() {
    if (givenPort_) {
        AttachIo(std::move(givenPort_), kTesterPortBase);
        return;
    }
    SetDeviceSpec(GetProfileString(cableFile_, kPortSection, kDeviceKey, ""));
    OpenPort(kTesterPortBase);
}

std::string CableDriver::ChosenPort() const {
    return GetProfileString(cableFile_, kPortSection, kDeviceKey, "");
}

bool CableDriver::ChoosePort(const std::string& device) {
    if (!WriteProfileString(cableFile_, kPortSection, kDeviceKey, device)) return false;
    SelectCable(cableType, true);
    return true;
}

void CableDriver::SelectCable(int type, bool openPort) {
    if (openPort) OpenTesterPort();
    cableType = type;
    badValues_.clear();
    switch (type) {
        case CABLE_ATMEL_BYTEBLASTER:
            map = BuiltInMap(2, 10, 1, 17, 4, 14, 16);
            break;
        case CABLE_ALTERA_BYTEBLASTER:
            map = BuiltInMap(8, 11, 2, 3, 14, 0, 0);
            // Pin 14 is this cable's LE, enabled when low: the lines pass from the start.
            SetPinLow(14);
            break;
        default:
            map = ReadTesterMap(ProfileFile(cableFile_), &badValues_);
            break;
    }
    // On the simulated port, the cable under test is wired as the chosen type says.
    sim::SimCable* cable = simulator_ != nullptr ? simulator_->CableOf(Io()) : nullptr;
    if (cable != nullptr) cable->SetWiring(Wiring());
}

CableConfig CableDriver::Wiring() const {
    CableConfig wiring = map;
    wiring.le2 = 0;
    wiring.oe = 0;
    wiring.oe2 = 0;
    return wiring;
}

void CableDriver::PulseLatch() {
    SetPin(map.le, map.leEnable);
    SetPin(map.le, map.leDisable);
}

void CableDriver::DriveLine(int pin, int level) {
    SetPin(pin, level);
    PulseLatch();
}

void CableDriver::SetMosiLine(int level) { DriveLine(map.mosi, level); }
void CableDriver::SetSckLine(int level) { DriveLine(map.sck, level); }
void CableDriver::SetRstLine(int level) { DriveLine(map.rst, level); }

int CableDriver::ReadMisoLine() {
    PulseLatch();
    return GetPin(map.miso);
}

}  // namespace pravix
