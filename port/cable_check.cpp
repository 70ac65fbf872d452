#include "port/cable_check.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_read.h"
#include "port/cable_config.h"
#include "port/parallel_port.h"

namespace pravix {

namespace {

// Without these outputs, and MISO, no chip enters programming mode or answers; the
// cable's own lines (latch, buffer, spares) may be missing.
bool IsProgrammingLine(CableLine line) {
    return line == CableLine::Mosi || line == CableLine::Sck || line == CableLine::Rst;
}

bool GivesAnyValue(const ProfileFile& file) {
    for (const char* section : {kPinSection, kGpioSection, kFtdiSection}) {
        if (file.HasKey(section, "MISO")) return true;
        for (const CableLine line : kCableLines) {
            if (file.HasKey(section, LineKey(line))) return true;
        }
    }
    for (const char* section : {kLatchSection, kOutputSection}) {
        if (file.HasKey(section, "Enable") || file.HasKey(section, "Disable")) return true;
    }
    return false;
}

CableError Fault(CableFault fault, const char* section, const char* key, int value, bool mayBeUnwired) {
    CableError error;
    error.fault = fault;
    error.section = section;
    error.key = key;
    error.value = value;
    error.mayBeUnwired = mayBeUnwired;
    return error;
}

CableError CheckPin(const char* key, int pin, bool output, bool mayBeUnwired) {
    if (pin == 0) {
        return mayBeUnwired ? CableError{} : Fault(CableFault::Unwired, kPinSection, key, pin, false);
    }
    if (!IsSignalPin(pin)) return Fault(CableFault::NotAPin, kPinSection, key, pin, mayBeUnwired);
    if (output && !IsOutputPin(pin)) return Fault(CableFault::NotAnOutput, kPinSection, key, pin, mayBeUnwired);
    return CableError{};
}

CableError CheckPins(const CableConfig& cable) {
    // MISO is the one input: any signal pin can carry it, even an output, which then
    // reads what the port drives there.
    if (CableError e = CheckPin("MISO", cable.miso, false, false); e.fault != CableFault::None) return e;
    for (const CableLine line : kCableLines) {
        const CableError e = CheckPin(LineKey(line), PinOf(cable, line), true, !IsProgrammingLine(line));
        if (e.fault != CableFault::None) return e;
    }
    return CableError{};
}

// A slip such as "MOSI=1O" reads as the key's default: the file would seem to work,
// on a line the user never chose.
CableError CheckNumber(const ProfileFile& file, const char* section, const char* key, bool mayBeUnwired = false) {
    std::vector<IniBadNumber> bad;
    file.GetCheckedInt(section, key, 0, IniRange{}, &bad);
    if (bad.empty()) return CableError{};
    CableError error = Fault(CableFault::NotANumber, section, key, 0, mayBeUnwired);
    error.given = std::move(bad.front().value);
    return error;
}

// The numbers a line map in `lineSection` is read from, with the latch's and the
// buffer's levels that every kind of line drives.
CableError CheckNumbers(const ProfileFile& file, const char* lineSection) {
    if (CableError e = CheckNumber(file, lineSection, "MISO"); e.fault != CableFault::None) return e;
    for (const CableLine line : kCableLines) {
        const CableError e = CheckNumber(file, lineSection, LineKey(line), !IsProgrammingLine(line));
        if (e.fault != CableFault::None) return e;
    }
    for (const char* section : {kLatchSection, kOutputSection}) {
        for (const char* key : {"Enable", "Disable"}) {
            if (CableError e = CheckNumber(file, section, key); e.fault != CableFault::None) return e;
        }
    }
    return CableError{};
}

// The backends check the numbers against the chip they open; only what no chip can
// make up for is found here.
CableError CheckLineMap(const LineMap& map, const char* section) {
    if (map.miso == kLineNotWired) return Fault(CableFault::Unwired, section, "MISO", map.miso, false);
    for (const CableLine line : kCableLines) {
        if (IsProgrammingLine(line) && LineOf(map, line) == kLineNotWired) {
            return Fault(CableFault::Unwired, section, LineKey(line), kLineNotWired, false);
        }
    }
    return CableError{};
}

}  // namespace

CableError CheckCableFile(const std::string& path, PortKind kind) {
    // The Arduino's sketch and the USBasp have their own wiring: no line of the file
    // reaches them.
    if (kind == PortKind::Arduino || kind == PortKind::Usbasp) return CableError{};
    // A file that cannot be read at all is the caller's to report (CheckProfileFile).
    const std::optional<std::string> bytes = ReadWholeFile(path, kIniFileLimit);
    if (!bytes) return CableError{};
    if (const IniTextError t = CheckIniText(*bytes, true); t.fault != IniTextFault::None) {
        CableError error;
        error.fault = t.fault == IniTextFault::BadLine ? CableFault::BadLine : CableFault::NotText;
        error.text = t.fault;
        error.line = t.line;
        return error;
    }
    // The bytes checked are the bytes loaded: one read serves the text check, the
    // look for keys and the load.
    const ProfileFile file = ProfileFile::FromBytes(*bytes);
    // The SPI controller takes one line of the file, the GPIO line RST is on.
    if (kind == PortKind::Spi) {
        if (CableError e = CheckNumber(file, kSpiSection, "RST"); e.fault != CableFault::None) return e;
        const CableConfig cable = ReadCableConfig(file);
        return cable.spi.rst >= 0 ? CableError{} : Fault(CableFault::Unwired, kSpiSection, "RST", cable.spi.rst, false);
    }
    if (!GivesAnyValue(file)) {
        CableError error;
        error.fault = CableFault::NoEntries;
        return error;
    }
    const char* lineSection = kind == PortKind::Gpio   ? kGpioSection
                              : kind == PortKind::Ftdi ? kFtdiSection
                                                       : kPinSection;
    if (CableError e = CheckNumbers(file, lineSection); e.fault != CableFault::None) return e;
    const CableConfig cable = ReadCableConfig(file);
    switch (kind) {
        case PortKind::Gpio: return CheckLineMap(cable.gpio, kGpioSection);
        case PortKind::Ftdi: return CheckLineMap(cable.ftdi, kFtdiSection);
        case PortKind::Ppdev:
        case PortKind::DirectIo:
        case PortKind::Simulated: return CheckPins(cable);
        case PortKind::Spi:
        case PortKind::Arduino:
        case PortKind::Usbasp:
        case PortKind::None: break;
    }
    return CableError{};
}

}  // namespace pravix
