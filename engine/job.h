#pragma once

#include <cstdint>

// The words the engine and whoever starts its jobs share, kept apart from the engine
// so that the settings and the front ends can plan a job without it.
namespace pravix {

// Operations of a job. The stages always run in the order of the list below,
// whatever the order in which the bits were set.
inline constexpr std::uint32_t JOB_DETECT = 0x001;
inline constexpr std::uint32_t JOB_ERASE_FLASH = 0x002;
inline constexpr std::uint32_t JOB_ERASE_EEPROM = 0x020;
inline constexpr std::uint32_t JOB_WRITE_FLASH = 0x004;
inline constexpr std::uint32_t JOB_READ_FLASH = 0x008;
inline constexpr std::uint32_t JOB_VERIFY_FLASH = 0x010;
inline constexpr std::uint32_t JOB_WRITE_EEPROM = 0x040;
inline constexpr std::uint32_t JOB_READ_EEPROM = 0x080;
inline constexpr std::uint32_t JOB_VERIFY_EEPROM = 0x100;
inline constexpr std::uint32_t JOB_WRITE_SETTINGS = 0x200;
inline constexpr std::uint32_t JOB_READ_SETTINGS = 0x400;

// Codes handed to the NotificationTarget. The stage codes come in groups of four:
// begin, before each step, end, and (write stages only) a write that failed for good.
inline constexpr int NOTE_PORT_FAILED = 1;
inline constexpr int NOTE_PORT_READY = 4;
inline constexpr int NOTE_FLASH_WRITE_BEGIN = 10;
inline constexpr int NOTE_FLASH_WRITE_STEP = 11;
inline constexpr int NOTE_FLASH_WRITE_END = 12;
inline constexpr int NOTE_FLASH_WRITE_ERROR = 13;
inline constexpr int NOTE_FLASH_READ_BEGIN = 14;
inline constexpr int NOTE_FLASH_READ_STEP = 15;
inline constexpr int NOTE_FLASH_READ_END = 16;
inline constexpr int NOTE_EEPROM_WRITE_BEGIN = 18;
inline constexpr int NOTE_EEPROM_WRITE_STEP = 19;
inline constexpr int NOTE_EEPROM_WRITE_END = 20;
inline constexpr int NOTE_EEPROM_WRITE_ERROR = 21;
inline constexpr int NOTE_EEPROM_READ_BEGIN = 22;
inline constexpr int NOTE_EEPROM_READ_STEP = 23;
inline constexpr int NOTE_EEPROM_READ_END = 24;
inline constexpr int NOTE_LOG = 29;
inline constexpr int NOTE_SETTINGS_READ = 30;
inline constexpr int NOTE_JOB_BEGIN = 31;
inline constexpr int NOTE_JOB_END = 32;

}  // namespace pravix
