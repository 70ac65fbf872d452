// The chip state file, a line-oriented text file:
//
//   pravix-sim-chip 1
//   device ATmega8
//   lock FF
//   fuse-low E1
//   fuse-high D9
//   fuse-extended FF
//   flash 0000 0C94340C9451...
//   eeprom 0010 01020304
//
// The first line names the format and its version. `flash` and `eeprom` lines give a
// hexadecimal start address and up to 32 data bytes as hexadecimal pairs; locations that
// no line mentions are erased (0xFF), so a blank chip is a few lines long. Blank lines
// and lines starting with '#' are ignored. The file is written to a temporary name in
// the same folder and renamed over the old one, so a crash never leaves half a file.

#include <cstdio>
#include <optional>
#include <sstream>

#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/hex_digit.h"

#include "sim/sim_chip.h"

namespace pravix::sim {

namespace {

constexpr const char* kMagic = "pravix-sim-chip";
constexpr int kVersion = 1;
constexpr std::size_t kBytesPerLine = 32;

void WriteHexByte(std::ostream& out, std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out << kDigits[value >> 4] << kDigits[value & 0x0F];
}

void WriteMemory(std::ostream& out, const char* key, const std::vector<std::uint8_t>& cells) {
    for (std::size_t start = 0; start < cells.size(); start += kBytesPerLine) {
        const std::size_t end = std::min(cells.size(), start + kBytesPerLine);
        bool blank = true;
        for (std::size_t i = start; i < end; ++i) blank = blank && cells[i] == 0xFF;
        if (blank) continue;
        char address[24];
        std::snprintf(address, sizeof address, "%04zX", start);
        out << key << ' ' << address << ' ';
        for (std::size_t i = start; i < end; ++i) WriteHexByte(out, cells[i]);
        out << '\n';
    }
}

bool ParseHex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return true;
}

bool ParseByte(const std::string& text, std::uint8_t& value) {
    unsigned long parsed = 0;
    if (text.size() != 2 || !ParseHex(text, parsed)) return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

bool ParseMemoryLine(std::istringstream& fields, std::vector<std::uint8_t>& cells) {
    std::string addressText, data, extra;
    unsigned long address = 0;
    if (!(fields >> addressText >> data) || (fields >> extra)) return false;
    if (!ParseHex(addressText, address) || data.size() % 2 != 0) return false;
    const std::size_t count = data.size() / 2;
    if (address > cells.size() || count > cells.size() - address) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ParseByte(data.substr(2 * i, 2), cells[address + i])) return false;
    }
    return true;
}

}  // namespace

bool SimChip::SaveState(const std::string& path, std::string& error) const {
    std::ostringstream text;
    text << kMagic << ' ' << kVersion << '\n' << "device " << spec_.name << '\n';
    text << "lock ";
    WriteHexByte(text, lockBits_);
    text << "\nfuse-low ";
    WriteHexByte(text, fuseLow_);
    text << "\nfuse-high ";
    WriteHexByte(text, fuseHigh_);
    text << "\nfuse-extended ";
    WriteHexByte(text, fuseExtended_);
    text << '\n';
    WriteMemory(text, "flash", flash_);
    WriteMemory(text, "eeprom", eeprom_);

    ReplaceError replaceError;
    if (!ReplaceFileContents(path, text.str(), &replaceError)) {
        error = DescribeReplaceError(path, replaceError);
        return false;
    }
    return true;
}

bool SimChip::LoadState(const std::string& path, std::string& error) {
    ReadError readError;
    const std::optional<std::string> bytes = ReadWholeFile(path, kStateFileLimit, &readError);
    if (!bytes) {
        error = DescribeReadError(path, readError);
        return false;
    }
    std::istringstream in(*bytes);
    // Parse into copies, so that a bad file leaves the chip as it was.
    std::vector<std::uint8_t> flash(flash_.size(), 0xFF);
    std::vector<std::uint8_t> eeprom(eeprom_.size(), 0xFF);
    std::uint8_t lock = 0xFF, low = spec_.fuseLow, high = spec_.fuseHigh, extended = spec_.fuseExtended;
    std::string line;
    int lineNumber = 0;
    bool sawMagic = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, value, extra;
        fields >> key;
        bool ok = true;
        if (!sawMagic) {
            int version = 0;
            ok = key == kMagic && (fields >> version) && version == kVersion;
            sawMagic = ok;
        } else if (key == "device") {
            ok = (fields >> value) && !(fields >> extra) && FindChipSpec(value) == &spec_;
            if (!ok) {
                error = path + " holds another device (" + value + "), not " + std::string(spec_.name);
                return false;
            }
        } else if (key == "lock") {
            ok = (fields >> value) && ParseByte(value, lock);
        } else if (key == "fuse-low") {
            ok = (fields >> value) && ParseByte(value, low);
        } else if (key == "fuse-high") {
            ok = (fields >> value) && ParseByte(value, high);
        } else if (key == "fuse-extended") {
            ok = (fields >> value) && ParseByte(value, extended);
        } else if (key == "flash") {
            ok = ParseMemoryLine(fields, flash);
        } else if (key == "eeprom") {
            ok = ParseMemoryLine(fields, eeprom);
        } else {
            ok = false;
        }
        if (!ok) {
            error = path + ":" + std::to_string(lineNumber) + ": not a chip state line";
            return false;
        }
    }
    if (!sawMagic) {
        error = path + " is not a chip state file";
        return false;
    }
    flash_ = std::move(flash);
    eeprom_ = std::move(eeprom);
    lockBits_ = lock;
    SetFuses(low, high, extended);
    return true;
}

}  // namespace pravix::sim
