#include <algorithm>
#include <span>
#include <string>

#include "engine/log_format.h"
#include "engine/programmer.h"
#include "library/avr_part_facts.h"
#include "library/device_options.h"
#include "platform/text_codec.h"
#include "platform/trimmed_length.h"

namespace pravix {

namespace {

// A write step that reads back wrong is tried again after re-entering programming
// mode: a glitch on the cable often leaves the device out of step with the frames.
constexpr int kFlashWriteRetries = 5;

bool SizeFitsImage(std::int32_t size) {
    return size >= 0 && size <= static_cast<std::int32_t>(kImageSize);
}

}  // namespace

void Programmer::RunAccepted() {
    jobEndSent_ = false;
    writtenFlashLength_ = 0;
    chipAnswered_ = false;
    position_ = 0;
    length_ = 0;
    failuresAtJobStart_ = line_.FailedAccesses();
    portFailureReported_ = false;
    Notify(NOTE_JOB_BEGIN);
    if (DeviceFitsImages() && LineHoldsFamily() && !StopIfCancelled(false)) {
        BeginJob();
        RunStage(JOB_DETECT, &Programmer::DetectStage);
        CheckNamedDevice();
        ProbeForOtherChips();
        RunStage(JOB_ERASE_FLASH | JOB_ERASE_EEPROM, &Programmer::EraseStage);
        RunStage(JOB_WRITE_FLASH, &Programmer::WriteFlashStage);
        if (WriteCheckDue(JOB_WRITE_FLASH, JOB_VERIFY_FLASH)) {
            RunStage(JOB_WRITE_FLASH, &Programmer::CheckFlashWrite, JOB_VERIFY_FLASH);
        }
        RunStage(JOB_READ_FLASH, &Programmer::ReadFlashStage);
        RunStage(JOB_VERIFY_FLASH, &Programmer::VerifyFlashStage);
        RunStage(JOB_WRITE_EEPROM, &Programmer::WriteEepromStage);
        if (WriteCheckDue(JOB_WRITE_EEPROM, JOB_VERIFY_EEPROM)) {
            RunStage(JOB_WRITE_EEPROM, &Programmer::CheckEepromWrite, JOB_VERIFY_EEPROM);
        }
        RunStage(JOB_READ_EEPROM, &Programmer::ReadEepromStage);
        RunStage(JOB_VERIFY_EEPROM, &Programmer::VerifyEepromStage);
        RunStage(JOB_WRITE_SETTINGS, &Programmer::WriteSettingsStage);
        RunStage(JOB_READ_SETTINGS, &Programmer::ReadSettingsStage);
    } else {
        if (result_.fault == JobFault::None) result_.fault = JobFault::Refused;
        jobBits_ = 0;
    }
    EndJob();
}

void Programmer::RunStage(std::uint32_t bits, void (Programmer::*stage)(), std::uint32_t recordAs) {
    if (!StageDue(bits)) return;
    const std::uint32_t step = recordAs != 0 ? recordAs : jobBits_ & bits;
    stageProof_ = Proof::None;
    stageBytes_ = 0;
    stageMismatches_ = 0;
    stageAddress_ = -1;
    LogLinkNotices();
    (this->*stage)();
    StageEnd end = StageEnd::Done;
    if (result_.fault == JobFault::Cancelled) {
        end = StageEnd::Cancelled;
    } else if (jobBits_ == 0) {
        end = StageEnd::Failed;
    }
    result_.stages.push_back({step, end, end == StageEnd::Done ? stageProof_ : Proof::None, stageBytes_,
                              stageMismatches_, stageAddress_});
}

bool Programmer::StageDue(std::uint32_t bits) { return (jobBits_ & bits) != 0 && !StopIfCancelled(false); }

// Checked only between steps: a frame cut short or a write abandoned during its
// wait would leave the chip in a state nobody asked for.
bool Programmer::StopIfCancelled(bool midStage) {
    if (!cancelRequested_.load(std::memory_order_relaxed)) return false;
    // A stage's title waits on its line for the word that ends it; a cancel is not
    // one of those, so it starts a line of its own.
    Log(midStage ? "\r\n" + std::string(Text(LogText::Cancelled)) : std::string(Text(LogText::Cancelled)));
    result_.fault = JobFault::Cancelled;
    jobBits_ = 0;
    return true;
}

// Every stage addresses the images with the device's sizes, so a device whose sizes
// do not fit (a library edited by hand can hold negative or huge ones) is refused
// before anything touches it.
bool Programmer::DeviceFitsImages() {
    if (device_ == nullptr || algorithm_ == nullptr) return false;
    if (SizeFitsImage(device_->flashSize) && SizeFitsImage(device_->eepromSize)) return true;
    Log(Say(LogText::DeviceSizesOutOfRange,
                  GbkToUtf8(device_->name).c_str(), device_->flashSize, device_->eepromSize,
                  static_cast<int>(kImageSize)));
    return false;
}

// A programmer that holds RST at one level only would leave a chip of the other kind
// running its program while it is sent frames, and one that sends frames of one
// length only would send a family of another length garbage: refused before
// anything goes out.
bool Programmer::LineHoldsFamily() {
    if (!line_.HoldsReset(algorithm_->resetActiveHigh)) {
        Log(Say(LogText::ResetLevelUnheld, FamilyKind(algorithm_->familyId)));
        return false;
    }
    if (!line_.TakesFrameBytes(algorithm_->frameBytes)) {
        Log(Say(LogText::FrameLengthUntaken, algorithm_->frameBytes));
        return false;
    }
    return true;
}

void Programmer::BeginJob() {
    algorithm_->LeaveProgramming();
    line_.EnableLatches();
    line_.SetCableLine(CableLine::Oe, line_.cable.oeEnable);
    line_.SetCableLine(CableLine::Oe2, line_.cable.oeEnable);
    algorithm_->EnterProgramming();
    LogLinkNotices();
}

void Programmer::ReenterProgramming() {
    algorithm_->LeaveProgramming();
    algorithm_->EnterProgramming();
}

void Programmer::EraseStage() {
    Log(Text(LogText::EraseTitle));
    if (!ChipPresent(Text(LogText::Error))) return;
    const bool chip = (jobBits_ & JOB_ERASE_FLASH) != 0;
    if (chip) algorithm_->EraseChip();
    const bool eeprom = (jobBits_ & JOB_ERASE_EEPROM) != 0 && algorithm_->EraseEeprom();
    // A family without an EEPROM erase sends nothing: a stage that erased nothing
    // must not say it did.
    if (!chip && !eeprom) {
        Log(Text(LogText::Failed));
        jobBits_ = 0;
        return;
    }
    if (!StageHolds(Text(LogText::Error), false)) return;
    // The chip erase clears the lock bits with the memory.
    if (chip) knownSettings_.reset();
    Log(Text(LogText::Done));
}

bool Programmer::StageHolds(const char* failure, bool afterRead) {
    std::string signature;
    const bool answers = !afterRead || ChipStillAnswers(signature);
    const bool portHeld = line_.FailedAccesses() == failuresAtJobStart_;
    if (portHeld && answers) {
        // A read is confirmed only by a chip that could say who it is.
        if (afterRead && !signature.empty()) stageProof_ = Proof::Answered;
        return true;
    }
    if (failure != nullptr) Log(failure);
    if (!portHeld) {
        ReportPortFailure();
    } else {
        RefuseChip(signature, *device_);
    }
    return false;
}

void Programmer::WarnIfBeyondDevice(const Image& image, std::int32_t size) {
    const auto used = static_cast<std::int32_t>(TrimmedLength(image));
    if (used <= size) return;
    Log(Say(LogText::DataBeyondDevice, AddressDigits(used), static_cast<unsigned>(used - 1), size));
}

bool Programmer::WritesOnlyDefinedFlash() const {
    return algorithm_->flashWriteReplaces && algorithm_->flashStep == 1 && !job_.flashDefined.empty();
}

void Programmer::WriteFlashStage() {
    WarnIfBeyondDevice(job_.flash, device_->flashSize);
    const auto size = static_cast<std::size_t>(device_->flashSize);
    const auto deviceFlash = std::span(job_.flash).first(size);
    // Where a byte write replaces the byte, the bytes the file leaves out must not be
    // written at all: as 0xFF they would wipe what the chip holds there.
    const bool definedOnly = WritesOnlyDefinedFlash();
    const auto defined = definedOnly ? job_.flashDefined.begin() : job_.flashDefined.end();
    if (definedOnly) {
        const auto last = std::find(std::make_reverse_iterator(defined + static_cast<std::ptrdiff_t>(size)),
                                    std::make_reverse_iterator(defined), true);
        length_ = static_cast<std::int32_t>(std::make_reverse_iterator(defined) - last);
        stageBytes_ = static_cast<std::int32_t>(std::count(defined, defined + static_cast<std::ptrdiff_t>(size), true));
        Log(Say(LogText::WriteFlashDefinedTitle, stageBytes_));
    } else {
        length_ = static_cast<std::int32_t>(TrimmedLength(deviceFlash));
        stageBytes_ = length_;
        Log(Say(LogText::WriteFlashTitle, length_));
    }
    writtenFlashLength_ = length_;
    if (!ChipPresent(Text(LogText::Error))) return;
    TellPartFacts();
    Notify(NOTE_FLASH_WRITE_BEGIN);
    ReenterProgramming();
    for (position_ = 0; position_ < length_; position_ += algorithm_->flashStep) {
        if (definedOnly && !job_.flashDefined[static_cast<std::size_t>(position_)]) continue;
        if (StopIfCancelled(true)) return;
        Notify(NOTE_FLASH_WRITE_STEP);
        bool done = algorithm_->WriteFlashByte(&job_.flash[position_], position_);
        for (int retry = 0; !done; ++retry) {
            if (retry == kFlashWriteRetries) {
                stageAddress_ = position_;
                Log(Text(LogText::Error));
                Notify(NOTE_FLASH_WRITE_ERROR);
                jobBits_ = 0;
                return;
            }
            ReenterProgramming();
            done = algorithm_->WriteFlashByte(&job_.flash[position_], position_);
        }
    }
    if (!StageHolds(Text(LogText::Error), false)) return;
    Log(Text(LogText::Done));
    Notify(NOTE_FLASH_WRITE_END);
}

void Programmer::WarnIfUniform(const Image& image, std::int32_t count) {
    const std::uint8_t first = image[0];
    const auto end = image.begin() + std::max<std::int32_t>(count, 0);
    if (std::all_of(image.begin(), end, [first](std::uint8_t b) { return b == first; })) {
        Log(Say(LogText::AllBytesEqual, first));
    }
}

void Programmer::ReadFlashStage() {
    // After a write in the same job only the written part needs reading: the rest of
    // the image is 0xFF on both sides and verifies anyway.
    length_ = (jobBits_ & JOB_WRITE_FLASH) ? writtenFlashLength_ : device_->flashSize;
    Log(Say(LogText::ReadFlashTitle, length_));
    if (!ChipPresent(Text(LogText::Error))) return;
    std::fill_n(result_.flashRead.begin(), device_->flashSize, 0xFF);
    Notify(NOTE_FLASH_READ_BEGIN);
    ReenterProgramming();
    if (ReadForbiddenByLocks()) return;
    stageBytes_ = length_;
    if (!ReadInTransfers(result_.flashRead, NOTE_FLASH_READ_STEP, &DeviceAlgorithm::ReadFlashBytes)) return;
    if (!StageHolds(Text(LogText::Error), true)) return;
    if (!ReadCameFromAChip(result_.flashRead, job_.flash, true)) return;
    Log(Text(LogText::Done));
    NotifyReadEnd(NOTE_FLASH_READ_END, result_.flashRead, device_->flashSize);
    WarnIfUniform(result_.flashRead, length_);
    WarnIfBlankOrAbsent(result_.flashRead);
}

// Bytes 0 to length_-1 of `image`, as many per transfer as the line takes: on a USB
// cable a round trip costs more than the frames it carries. Every byte still has its
// step note; a stop is honoured between transfers. False when stopped.
bool Programmer::ReadInTransfers(Image& image, int stepNote,
                                 void (DeviceAlgorithm::*read)(std::int32_t, std::span<std::uint8_t>)) {
    const std::int32_t perTransfer = algorithm_->BytesPerRead();
    for (position_ = 0; position_ < length_;) {
        if (StopIfCancelled(true)) return false;
        const std::int32_t first = position_;
        const std::int32_t count = std::min(perTransfer, length_ - first);
        for (; position_ < first + count; ++position_) Notify(stepNote);
        (algorithm_->*read)(first, std::span(image).subspan(static_cast<std::size_t>(first),
                                                                    static_cast<std::size_t>(count)));
    }
    return true;
}

void Programmer::VerifyStage(const Image& written,
                             const Image& read, std::int32_t size,
                             const char* title, const char* summaryFormat, const DefinedBytes* only) {
    Log(title);
    length_ = size;
    stageBytes_ = only != nullptr ? static_cast<std::int32_t>(std::count(only->begin(), only->begin() + size, true))
                                  : size;
    CompareImages(written, read, size, summaryFormat, only);
}

const DefinedBytes* Programmer::FlashBytesMeant() const {
    return WritesOnlyDefinedFlash() ? &job_.flashDefined : nullptr;
}

bool Programmer::CompareImages(const Image& written, const Image& read, std::int32_t size,
                               const char* summaryFormat, const DefinedBytes* only) {
    // Built in memory and handed over as one piece: a log line per byte would cost a
    // hand-over to the window each.
    std::string report = "\r\n";
    int count = 0;
    const bool detail = DetailReport();
    for (std::int32_t a = 0; a < size; ++a) {
        if (written[a] == read[a]) continue;
        if (only != nullptr && !(*only)[static_cast<std::size_t>(a)]) continue;
        if (count == 0) stageAddress_ = a;
        ++count;
        if (detail) {
            report += Say(LogText::VerifyMismatch, count, AddressDigits(size), static_cast<unsigned>(a), written[a],
                          read[a]);
        }
    }
    stageMismatches_ = count;
    if (count == 0) {
        stageProof_ = Proof::Matched;
        Log(Text(LogText::Ok));
        return true;
    }
    report += FormatCatalogText(summaryFormat, count);
    Log(report);
    jobBits_ = 0;
    return false;
}

void Programmer::VerifyFlashStage() {
    // Bytes the file leaves out were not written, so the chip's own are not wrong.
    VerifyStage(job_.flash, result_.flashRead, device_->flashSize, Text(LogText::VerifyFlashTitle),
                Text(LogText::FlashMismatches), FlashBytesMeant());
}

void Programmer::VerifyEepromStage() {
    VerifyStage(job_.eeprom, result_.eepromRead, device_->eepromSize, Text(LogText::VerifyEepromTitle),
                Text(LogText::EepromMismatches));
}

void Programmer::WriteEepromStage() {
    WarnOfLookAlikesWithoutEeprom();
    WarnIfBeyondDevice(job_.eeprom, device_->eepromSize);
    length_ = device_->eepromSize;
    stageBytes_ = length_;
    Log(Say(LogText::WriteEepromTitle, length_));
    if (!ChipPresent(Text(LogText::Error))) return;
    TellPartFacts();
    Notify(NOTE_EEPROM_WRITE_BEGIN);
    ReenterProgramming();
    position_ = 0;
    while (position_ < length_) {
        if (StopIfCancelled(true)) return;
        Notify(NOTE_EEPROM_WRITE_STEP);
        // No retry here, unlike the Flash: an EEPROM cell that fails once is worn.
        if (!algorithm_->WriteEepromByte(&job_.eeprom[position_], position_)) {
            // A page fails where its byte failed, as the same byte written alone would.
            position_ += algorithm_->eepromFailedOffset;
            stageAddress_ = position_;
            Log(Text(LogText::Error));
            Notify(NOTE_EEPROM_WRITE_ERROR);
            jobBits_ = 0;
            return;
        }
        position_ += algorithm_->eepromStep;
    }
    // A device without EEPROM ends here too, so that its line in the log is complete.
    if (!StageHolds(Text(LogText::Error), false)) return;
    Log(Text(LogText::Done));
    Notify(NOTE_EEPROM_WRITE_END);
}

void Programmer::ReadEepromStage() {
    length_ = device_->eepromSize;
    Log(Say(LogText::ReadEepromTitle, length_));
    if (!ChipPresent(Text(LogText::Error))) return;
    std::fill_n(result_.eepromRead.begin(), device_->eepromSize, 0xFF);
    Notify(NOTE_EEPROM_READ_BEGIN);
    ReenterProgramming();
    if (ReadForbiddenByLocks()) return;
    stageBytes_ = length_;
    if (!ReadInTransfers(result_.eepromRead, NOTE_EEPROM_READ_STEP, &DeviceAlgorithm::ReadEepromBytes)) return;
    if (!StageHolds(Text(LogText::Error), true)) return;
    if (!ReadCameFromAChip(result_.eepromRead, job_.eeprom, false)) return;
    Log(Text(LogText::Done));
    NotifyReadEnd(NOTE_EEPROM_READ_END, result_.eepromRead, device_->eepromSize);
    WarnIfUniform(result_.eepromRead, length_);
    WarnIfBlankOrAbsent(result_.eepromRead);
}

// A device of the library that is a part with facts is written with its own EEPROM
// page and write times; one a user added or changed gets its family's defaults. A
// page is written only where the device's EEPROM is made of whole pages.
void Programmer::TellPartFacts() {
    PartWriteFacts facts;
    facts.eepromBytes = device_->eepromSize;
    if (const AvrPartFacts* part = FactsOfDevice(device_->name, device_->signature)) {
        facts.flashWriteUs = part->times.flashUs;
        facts.eepromWriteUs = part->times.eepromUs;
        const std::int32_t page = part->eepromPageBytes;
        if (page > 0 && device_->eepromSize % page == 0) facts.eepromPageBytes = page;
    }
    algorithm_->TellPart(facts);
}

// The settings value means what the device's options list says, and a family may
// reach more of the chip for a longer list; detection may have changed the device.
void Programmer::TellSettingsEntries() {
    algorithm_->settingsEntries = SplitDeviceOptions(device_->options).size();
}

void Programmer::WriteSettingsStage() {
    Log(Text(LogText::WriteSettingsTitle));
    if (!ChipPresent(Text(LogText::Error))) return;
    TellSettingsEntries();
    ReenterProgramming();
    if (job_.lockoutBits != 0 && algorithm_->WriteSettingsInSession(job_.settingsValue, job_.lockoutBits)) {
        WriteSettingsInOneSession();
        return;
    }
    algorithm_->WriteSettings(job_.settingsValue);
    algorithm_->LeaveProgramming();
    RememberSettings(job_.settingsValue, true);
    if (!StageHolds(Text(LogText::Error), false)) return;
    if ((jobBits_ & JOB_READ_SETTINGS) == 0) {
        Log(Text(LogText::Done));
        return;
    }
    ReadBackSettings();
}

// The write's line waits for the read-back before it ends: "完成" only for settings
// the chip holds (or, unproven, on a family with no command that reads them), "出错"
// with the bits that differ. The read-back is a session of its own, as a separate
// read of the settings would be, and takes the place of that read.
void Programmer::ReadBackSettings() {
    jobBits_ &= ~JOB_READ_SETTINGS;
    ReenterProgramming();
    std::uint32_t value = 0;
    if (!algorithm_->ReadSettings(value)) {
        Log(Text(LogText::Done));
        return;
    }
    if (!StageHolds(Text(LogText::Error), true)) return;
    EndSettingsWrite(value);
}

// The write's line ends on what the chip read back; true when it holds the value.
bool Programmer::EndSettingsWrite(std::uint32_t read) {
    result_.settingsRead = read;
    RememberSettings(read, false);
    const bool held = SettingsAsAsked(read);
    Log(Text(held ? LogText::Done : LogText::Error));
    NotifySettingsRead(read);
    if (!held) {
        RefuseSettingsWrite(read);
        return false;
    }
    stageProof_ = Proof::Matched;
    return true;
}

// The settings may take the reset pin or the clock away at the next reset: they are
// read back before it, in the session that wrote them, as after it the chip may
// never answer again. The usual read-back stage, which would start a new session,
// does not run.
void Programmer::WriteSettingsInOneSession() {
    std::uint32_t value = 0;
    const bool read = algorithm_->ReadSettings(value);
    algorithm_->LeaveProgramming();
    jobBits_ &= ~JOB_READ_SETTINGS;
    if (!StageHolds(Text(LogText::Error), false)) return;
    // This read is the write's only proof: no later session may reach the chip.
    if (!read) {
        Log(Text(LogText::Error));
        Log(Text(LogText::SettingsUnreadBeforeReset));
        jobBits_ = 0;
        return;
    }
    result_.settingsReadInSession = true;
    if (EndSettingsWrite(value)) Log(Text(LogText::SettingsReadBeforeReset));
}

void Programmer::ReadSettingsStage() {
    TellSettingsEntries();
    ReenterProgramming();
    Log(Text(LogText::ReadSettingsTitle));
    if (!ChipPresent(Text(LogText::Failed))) return;
    std::uint32_t value = 0;
    if (algorithm_->ReadSettings(value)) {
        if (!StageHolds(Text(LogText::Failed), true)) return;
        result_.settingsRead = value;
        RememberSettings(value, false);
        NotifySettingsRead(value);
        Log(Text(LogText::Done));
        return;
    }
    jobBits_ = 0;
    Log(Text(LogText::Failed));
    // Nothing went wrong on the cable: the family has no command that reads them.
    Log(Text(LogText::SettingsUnreadable));
}

// A port that refuses accesses (a ppdev port taken away) reads as idle lines, so
// whatever the job saw since then proves nothing. Told once per job.
bool Programmer::ReportPortFailure() {
    const std::uint64_t refused = line_.FailedAccesses() - failuresAtJobStart_;
    if (refused == 0) return false;
    jobBits_ = 0;
    if (portFailureReported_) return true;
    portFailureReported_ = true;
    result_.refusedAccesses = refused;
    result_.fault = JobFault::PortFailed;
    // A cable or a programmer that stops answering is no parallel port, and was
    // most likely pulled out rather than taken by another program.
    const PortHardware hardware = HardwareOf(line_.OpenedKind());
    const LogText text = hardware == PortHardware::Programmer      ? LogText::ProgrammerRefused
                         : hardware == PortHardware::DownloadCable ? LogText::CableRefused
                                                                   : LogText::PortRefused;
    Log(Say(text, static_cast<unsigned long long>(refused)));
    return true;
}

bool Programmer::EndJob() {
    ReportPortFailure();
    if (algorithm_ != nullptr) algorithm_->LeaveProgramming();
    line_.SetCableLine(CableLine::Oe, line_.cable.oeDisable);
    line_.SetCableLine(CableLine::Oe2, line_.cable.oeDisable);
    line_.SetMOSI(0);
    line_.SetSCK(0);
    line_.SetCableLine(CableLine::R1, 0);
    line_.SetCableLine(CableLine::R2, 0);
    const bool success = jobBits_ != 0;
    // Once the log has told the count, the result keeps it, so that a report beside
    // the log names the same number; the lines released above may add refusals.
    if (!portFailureReported_) result_.refusedAccesses = line_.FailedAccesses() - failuresAtJobStart_;
    result_.ok = success;
    result_.device = device_;
    SignalResult(success);
    jobEndSent_ = true;
    Note note;
    note.code = NOTE_JOB_END;
    note.position = position_;
    note.length = length_;
    note.result = &result_;
    Notify(note);
    jobBits_ = 0;
    return success;
}

void Programmer::NotifyReadEnd(int code, const Image& image, std::int32_t size) {
    Note note;
    note.code = code;
    note.position = position_;
    note.length = length_;
    note.bytes = std::span(image).first(static_cast<std::size_t>(size));
    Notify(note);
}

void Programmer::NotifySettingsRead(std::uint32_t value) {
    Note note;
    note.code = NOTE_SETTINGS_READ;
    note.settings = value;
    Notify(note);
}

bool Programmer::SettingsAsAsked(std::uint32_t read) const {
    return DifferingSettingsBits(SplitDeviceOptions(device_->options).size(), job_.settingsValue, read).empty();
}

// Names the bits the chip did not take, and fails the job: its settings are not
// what was asked.
void Programmer::RefuseSettingsWrite(std::uint32_t read) {
    const std::vector<DeviceOption> options = SplitDeviceOptions(device_->options);
    std::string bits;
    for (const int bit : DifferingSettingsBits(options.size(), job_.settingsValue, read)) {
        if (!bits.empty()) bits += ", ";
        bits += Say(LogText::SettingsBit, bit, GbkToUtf8(options[static_cast<std::size_t>(bit)].text).c_str());
    }
    Log(Say(LogText::SettingsReadBackDiffers, bits.c_str()));
    result_.fault = JobFault::SettingsDiffer;
    jobBits_ = 0;
}

}  // namespace pravix
