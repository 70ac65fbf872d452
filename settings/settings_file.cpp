#include "settings/settings_file.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/ini_profile.h"

namespace pravix {

namespace {

// One setting of the file. `text` names a string field, `number` an integer field;
// exactly one of them is set. `range` is what a number key takes. The table's order
// is the file's order.
struct SettingKey {
    std::string_view section;
    std::string_view key;
    std::string Settings::*text;
    int Settings::*number;
    IniRange range;
};

constexpr SettingKey Text(std::string_view section, std::string_view key,
                          std::string Settings::*field) {
    return {section, key, field, nullptr, {}};
}
constexpr SettingKey Number(std::string_view section, std::string_view key,
                            int Settings::*field, IniRange range = {}) {
    return {section, key, nullptr, field, range};
}

constexpr std::string_view kPortKey = "port";

constexpr SettingKey kKeys[] = {
    Text("ISP", "config", &Settings::config),
    Number("ISP", kPortKey, &Settings::port, {0, kLastPortAddress}),
    Number("ISP", "speed", &Settings::speed, {kMinSpeed, kMaxSpeed}),
    Text("ISP", "device", &Settings::device),
    Text("ISP", "language", &Settings::language),
    Number("PROG", "detect", &Settings::detect),
    Number("PROG", "detect detail", &Settings::detectDetail),
    Number("PROG", "open eeprom", &Settings::openEeprom),
    Number("PROG", "open flash", &Settings::openFlash),
    Number("PROG", "erase eeprom", &Settings::eraseEeprom),
    Number("PROG", "erase flash", &Settings::eraseFlash),
    Number("PROG", "write eeprom", &Settings::writeEeprom),
    Number("PROG", "write flash", &Settings::writeFlash),
    Number("PROG", "write op", &Settings::writeOp),
    Number("PROG", "check eeprom", &Settings::checkEeprom),
    Number("PROG", "check flash", &Settings::checkFlash),
    Number("PROG", "check detail", &Settings::checkDetail),
    Number("PROG", "verify after write", &Settings::verifyAfterWrite),
    Number("PROG", "chip select", &Settings::chipSelect),
    Number("HOTKEY", "key", &Settings::hotkeyKey),
    Number("HOTKEY", "alt", &Settings::hotkeyAlt),
    Number("HOTKEY", "ctrl", &Settings::hotkeyCtrl),
    Number("HOTKEY", "shift", &Settings::hotkeyShift),
    Number("HOTKEY", "enable", &Settings::hotkeyEnable),
    Number("SOUND", "enable", &Settings::soundEnable),
};

int ReadNumber(const ProfileFile& file, const SettingKey& k, int defaultValue,
               std::vector<SettingOutOfRange>* outOfRange) {
    // A port address outside the I/O space is kept as the file has it: the programs
    // refuse it where they open the port, and the file keeps it for the user to
    // correct. Text that is no number has no value to keep.
    const IniRange accepted = k.key == kPortKey ? IniRange{} : k.range;
    std::vector<SettingOutOfRange> found;
    const int value = file.GetCheckedInt(k.section, k.key, defaultValue, accepted, &found);
    if (outOfRange != nullptr) {
        for (SettingOutOfRange& bad : found) {
            bad.min = k.range.min;
            bad.max = k.range.max;
            outOfRange->push_back(std::move(bad));
        }
    }
    return value;
}

Settings LoadFrom(const ProfileFile& file, std::vector<SettingOutOfRange>* outOfRange) {
    const Settings defaults;
    Settings settings;
    for (const SettingKey& k : kKeys) {
        if (k.text != nullptr) {
            settings.*k.text = file.GetString(k.section, k.key, defaults.*k.text);
        } else {
            // A speed outside the slider's range would make the line delay negative
            // or far too long, and a number too long for its field would wrap to
            // some other value. Neither is a safe guess at what was meant, so the
            // default stands in, and the caller says so.
            settings.*k.number = ReadNumber(file, k, defaults.*k.number, outOfRange);
        }
    }
    // A newer key, kept as 1 or 0 from the start, unlike the flags the file has
    // always had.
    settings.verifyAfterWrite = settings.verifyAfterWrite != 0 ? 1 : 0;
    return settings;
}

}  // namespace

Settings LoadSettings(const std::string& path, std::vector<SettingOutOfRange>* outOfRange) {
    return LoadFrom(ProfileFile(path), outOfRange);
}

SettingsRead ReadSettingsFile(const std::string& path) {
    SettingsRead read;
    const std::optional<std::string> bytes = ReadWholeFile(path, kIniFileLimit, &read.readError);
    if (!bytes) return read;
    read.notText = CheckIniText(*bytes, false);
    if (read.notText.fault != IniTextFault::None) return read;
    read.settings = LoadFrom(ProfileFile::FromBytes(*bytes), &read.outOfRange);
    return read;
}

bool SaveSettings(const std::string& path, const Settings& settings, ReplaceError* error) {
    std::vector<std::string> values;
    values.reserve(std::size(kKeys));
    for (const SettingKey& k : kKeys) {
        values.push_back(k.text != nullptr ? settings.*k.text : std::to_string(settings.*k.number));
    }
    std::vector<ProfileEntry> entries;
    entries.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        entries.push_back({kKeys[i].section, kKeys[i].key, values[i]});
    }
    return WriteProfileStrings(path, entries, error);
}

}  // namespace pravix
