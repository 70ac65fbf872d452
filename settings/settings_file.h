#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/job_request.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/ini_profile.h"
#include "platform/program_dir.h"  // kSettingsFileName

namespace pravix {

// Pravix's settings as "setting.ini" holds them. The flags are kept as the integers
// read (0 off, anything else on) so that a value edited by hand is written back as it
// was; only "speed" must lie in its range.
struct Settings {
    // [ISP]
    std::string config;  // cable configuration file; empty: the default "ispconfig.ini"
    int port = 0x378;    // I/O base address of the parallel port
    int speed = 0;       // 0 (slowest) to 100
    std::string device;  // empty: choose a port; "/dev/parportN"; "io"; "sim:NAME"
    std::string language;  // empty: follow the system; "zh" or "en" (ParseLanguageChoice)
    // [PROG]: the steps of the automatic sequence
    int detect = 1;
    int detectDetail = 1;  // unused; kept for the file's sake
    int openEeprom = 1;
    int openFlash = 1;
    int eraseEeprom = 1;
    int eraseFlash = 1;
    int writeEeprom = 1;
    int writeFlash = 1;
    int writeOp = 0;
    int checkEeprom = 1;
    int checkFlash = 1;
    int checkDetail = 1;  // verify reports list every differing byte
    // The window reads back and compares what each write wrote; 1 or 0. The command
    // line verifies by its own option and never reads it.
    int verifyAfterWrite = 1;
    int chipSelect = 0;   // index of the selected device in the library
    // [HOTKEY]
    int hotkeyKey = 0x50;  // key code (HotkeyService::AddHotkey); only its low byte counts
    int hotkeyAlt = 0;
    int hotkeyCtrl = 1;
    int hotkeyShift = 0;
    int hotkeyEnable = 0;
    // [SOUND]
    int soundEnable = 1;

    bool operator==(const Settings&) const = default;
};

// The port registers are reached through the 16-bit I/O space; a value outside it
// would be cut down to some other port's address when the port is opened.
inline constexpr int kLastPortAddress = 0xFFFF;
inline bool PortAddressValid(int port) { return port >= 0 && port <= kLastPortAddress; }

inline constexpr int kMinSpeed = 0;
inline constexpr int kMaxSpeed = 100;

// A value the file gives that its key cannot take (no number, or one outside the
// key's range), which the load replaced by the key's default.
using SettingOutOfRange = IniBadNumber;

// Missing file, section or key: the default. Never fails; a value its key cannot take
// reads as the default too, and is listed in *outOfRange (when given) so that the
// program can say so.
Settings LoadSettings(const std::string& path, std::vector<SettingOutOfRange>* outOfRange = nullptr);

// What a program needs to know of its settings file at start-up, from one read of it.
struct SettingsRead {
    Settings settings;  // the defaults for what the file does not give
    // Why the file could not be read (Missing: a first run); its settings are then
    // the defaults.
    ReadError readError;
    // The file is no text: the profile reader would find noise in it, so it was not
    // loaded, and writing the settings into it would mix them with that noise.
    IniTextError notText;
    std::vector<SettingOutOfRange> outOfRange;
};
// Reads, checks and loads the file once, for everyone at start-up who needs it.
SettingsRead ReadSettingsFile(const std::string& path);

// Writes every key; false when some could not be written, with *error (when given)
// saying why the file was refused.
bool SaveSettings(const std::string& path, const Settings& settings, ReplaceError* error = nullptr);

// The line delay in microseconds that a speed position stands for.
inline int DelayForSpeed(int speed) { return kMaxSpeed - speed; }

// The engine options the settings stand for.
inline EngineOptions EngineOptionsOf(const Settings& settings) {
    return {DelayForSpeed(settings.speed), settings.checkDetail != 0, settings.soundEnable != 0};
}

// The port the settings choose, with the cable file they name ("" = the default).
// Only for settings whose port passed PortAddressValid.
inline PortChoice PortChoiceOf(const Settings& settings, std::string device) {
    return {std::move(device), static_cast<std::uint16_t>(settings.port), settings.config};
}

}  // namespace pravix
