#pragma once

#include <span>

#include "platform/message_catalog.h"

namespace pravix {

// The engine's log: stage titles, the words that complete them on the same line,
// and the lines a job writes about the chip.
enum class LogText {
    Cancelled,
    DeviceSizesOutOfRange,  // %s device, %d Flash, %d EEPROM, %d most
    EraseTitle,
    Done,
    Error,
    Failed,
    Ok,
    DataBeyondDevice,  // %0*X digits and highest address, %d device size
    WriteFlashTitle,   // %d bytes
    ReadFlashTitle,    // %d bytes
    AllBytesEqual,     // %02X
    VerifyMismatch,    // %6d count, %0*X digits and address, %02X written, %02X read
    VerifyFlashTitle,
    FlashMismatches,  // %d bytes
    VerifyEepromTitle,
    EepromMismatches,  // %d bytes
    WriteEepromTitle,  // %d bytes
    ReadEepromTitle,   // %d bytes
    WriteSettingsTitle,
    ReadSettingsTitle,
    SettingsUnreadable,
    PortRefused,  // %llu accesses
    NoSignature,
    DeviceSwitched,  // %s found, %s started, %s started
    NobodyAnswers,   // %s signature
    WrongChip,       // %s signature, %s "(name)" or "", %s expected
    SignatureRead,   // %s signature
    DeviceDetected,  // %s name, %d Flash, %d EEPROM
    NoDeviceDetected,
    WriteFlashDefinedTitle,  // %d bytes the file defines
    ReadLocked,
    ReadAllZero,
    ChipGoneDuringRead,  // %0*X digits and address, %02X first, %02X again
    BlankReadsAsAbsent,
    LookAlikeWithoutEeprom,  // %s device, %s other, %s other
    SettingsReadBeforeReset,
    UnknownSignature,  // %s signature
    TryingFamily,      // %s family
    FamilySeparator,
    NoDeviceInFamilies,  // %s families
    ResetLevelUnheld,    // %s family
    FrameLengthUntaken,  // %d bytes
    SettingsReadBackDiffers,  // %s the bits (SettingsBit), joined
    SettingsBit,              // %d bit, %s entry
    SettingsUnreadBeforeReset,
    CableRefused,        // %llu accesses
    ProgrammerRefused,   // %llu requests
    ClockSetByJumper,
    kCount
};

std::span<const CatalogEntry<LogText>> LogTexts();

inline const char* LogTextIn(Language language, LogText id) { return CatalogText(LogTexts(), id, language); }

}  // namespace pravix
