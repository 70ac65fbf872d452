#include "cli/job_report.h"

#include <cstdio>
#include <cstring>

#include "algorithms/settings_values.h"
#include "cli/wording.h"
#include "library/avr_part_facts.h"
#include "library/device_options.h"
#include "library/lockout_guard.h"
#include "platform/text_codec.h"

namespace pravix::cli {

namespace {

std::string NameOf(const DeviceRecord& device) { return GbkToUtf8(device.name); }

// The bits the engine found the chip did not take, and which way each stayed.
std::string SettingsRefused(const std::vector<DeviceOption>& options, std::uint32_t written, std::uint32_t read) {
    std::vector<std::string> refused;
    for (const int bit : DifferingSettingsBits(options.size(), written, read)) {
        refused.push_back("bit " + std::to_string(bit) + " " + GbkToUtf8(options[static_cast<std::size_t>(bit)].text) +
                          (((written >> bit) & 1U) ? " (not programmed)" : " (still programmed)"));
    }
    return "the chip holds the settings value " + Hex(read, 8) + ", not the " + Hex(written, 8) +
           " written: " + JoinedList(refused);
}

// What the user calls each stage.
struct StageName {
    std::uint32_t step;
    const char* name;
};
constexpr StageName kStageNames[] = {
    {JOB_DETECT, "detection"},
    {JOB_ERASE_FLASH | JOB_ERASE_EEPROM, "the erase"},
    {JOB_WRITE_FLASH, "the Flash write"},
    {JOB_READ_FLASH, "the Flash read"},
    {JOB_VERIFY_FLASH, "the Flash verify"},
    {JOB_WRITE_EEPROM, "the EEPROM write"},
    {JOB_READ_EEPROM, "the EEPROM read"},
    {JOB_VERIFY_EEPROM, "the EEPROM verify"},
    {JOB_WRITE_SETTINGS, "the settings write"},
    {JOB_READ_SETTINGS, "the settings read"},
};

std::string NameOfStage(const StageResult& stage) {
    for (const StageName& s : kStageNames) {
        if ((stage.step & s.step) != 0) return s.name;
    }
    return "a stage";
}

const StageResult* FailedStage(const JobResult& result) {
    for (const StageResult& stage : result.stages) {
        if (stage.end == StageEnd::Failed) return &stage;
    }
    return nullptr;
}

bool ChangedTheChip(const JobResult& result) {
    for (const StageResult& stage : result.stages) {
        if (stage.end == StageEnd::Done && ChangesTheChip(stage.step)) return true;
    }
    return false;
}

// Why a stage failed that no fault of the result explains: what the engine's log
// says in its own words, with the address where there is one.
std::string StageFault(const StageResult& stage, const JobResult& result, const DeviceRecord& ended) {
    const std::string address = stage.address >= 0 ? Hex(static_cast<std::uint64_t>(stage.address), 4) : "";
    if ((stage.step & (JOB_VERIFY_FLASH | JOB_VERIFY_EEPROM)) != 0) {
        const std::string count = std::to_string(stage.mismatches);
        return "found " + count + (stage.mismatches == 1 ? " byte that differs" : " bytes that differ") +
               " from the file, the first at address " + address;
    }
    if ((stage.step & (JOB_WRITE_FLASH | JOB_WRITE_EEPROM)) != 0 && !address.empty()) {
        // Only a Flash step is tried again: an EEPROM cell that fails once is worn.
        const bool retried = (stage.step & JOB_WRITE_FLASH) != 0;
        return "the chip did not take the write at address " + address +
               (retried ? ", even after re-entering programming mode" : "") + "; nothing from there on was written";
    }
    if ((stage.step & (JOB_ERASE_FLASH | JOB_ERASE_EEPROM)) != 0) {
        return NameOf(ended) + " has no EEPROM erase of its own: erase the chip with erase";
    }
    if ((stage.step & JOB_WRITE_SETTINGS) != 0 && !result.settingsRead) {
        return "the settings could not be read back before the chip left programming mode, so what it holds is "
               "not known";
    }
    if ((stage.step & JOB_READ_SETTINGS) != 0 && !FamilyReadsSettings(ended.fid)) {
        return NameOf(ended) + " does not read its settings in serial programming mode";
    }
    if ((stage.step & JOB_DETECT) != 0 && !result.signature.empty()) {
        return "the signature " + result.signature + " is no device of the library";
    }
    return "see the log above";
}

// Why a run whose jobs failed failed, in one line that names the stage it failed in.
std::string FailureReason(const JobPlan& plan, const JobResult& result, const DeviceRecord& ended,
                          const DeviceRecord* answering) {
    const StageResult* stage = FailedStage(result);
    std::optional<std::string> reason = ExplainFault(result, *plan.device, answering);
    if (reason && result.fault == JobFault::WrongDevice && ChangedTheChip(result)) {
        // Found at the end of a read: the stages before it did change the chip.
        reason = "signature " + result.signature + " is not the one the chip answered at the start of the job";
    }
    if (!reason && stage != nullptr) reason = StageFault(*stage, result, ended);
    if (!reason) return "the job could not run on " + NameOf(ended) + "; see the log above";
    if (stage == nullptr) return *reason;
    return NameOfStage(*stage) + " failed: " + *reason;
}

// The read-back of the settings, and the listing of them, in a run whose jobs succeeded.
void JudgeSettings(const JobPlan& plan, const JobResult& result, const DeviceRecord& ended, Verdict& verdict) {
    const bool written = (plan.steps & JOB_WRITE_SETTINGS) != 0;
    if (!result.settingsRead) {
        verdict.settingsUnread = written;
        if (written) {
            verdict.notice = NameOf(ended) + " cannot read its settings back: the value written is not checked";
        }
        if (plan.showSettings) verdict.error = NameOf(ended) + " cannot read its settings: drop read-settings";
        verdict.ok = !plan.showSettings;
        return;
    }
    const std::vector<DeviceOption> options = SplitDeviceOptions(ended.options);
    // Bits no option names are not the chip's to report (a family may read them as
    // set): listing them would give a value write-settings refuses.
    const std::uint32_t read = *result.settingsRead & SettingsValuesOf(ended.fid, options.size()).mask;
    // A value written with --allow-lockout may itself unprogram SPIEN: read back in
    // the session that wrote it, that is what the chip holds, not an idle line.
    const bool lockedOut = result.settingsReadInSession && written && read == plan.settingsValue;
    if (lockedOut) {
        verdict.notice = "the settings read back as written before the chip left programming mode; it will not "
                         "answer the programmer again (as --allow-lockout allowed)";
    } else if (!ReadFromAnsweringChip({ended.name, ended.fid, options}, read)) {
        verdict.error = "no chip answered the settings read (SPIEN reads unprogrammed, which a chip on the serial "
                        "link cannot hold); its settings may have locked it out";
    } else if (written && result.fault == JobFault::SettingsDiffer) {
        verdict.error = SettingsRefused(options, plan.settingsValue, read);
    }
    verdict.ok = result.ok && verdict.error.empty();
    if (verdict.ok && plan.showSettings) verdict.listed = read;
}

}  // namespace

std::string ResultLine(bool ok, std::uint32_t steps, bool settingsUnread, const std::string& lookAlikes,
                       const std::string& named) {
    const std::string line = ResultLine(ok, steps, settingsUnread);
    if (!ok || lookAlikes.empty()) return line;
    // What was proved still holds; it holds for either part.
    const std::string proved = line.substr(std::string_view("Result: OK").size());
    return "Result: OK, but an " + named + " cannot be told from an " + lookAlikes +
           ": no other kind of chip answered" + proved;
}

std::string ResultLine(bool ok, std::uint32_t steps, bool settingsUnread) {
    if (!ok) return "Result: FAILED";
    std::vector<std::string> notes;
    const struct {
        const char* name;
        std::uint32_t write;
        std::uint32_t verify;
    } memories[] = {{"Flash", JOB_WRITE_FLASH, JOB_VERIFY_FLASH}, {"EEPROM", JOB_WRITE_EEPROM, JOB_VERIFY_EEPROM}};
    for (const auto& m : memories) {
        if (steps & m.verify) {
            notes.push_back(std::string(m.name) + " verified");
        } else if (steps & m.write) {
            notes.push_back(std::string(m.name) + " not verified");
        }
    }
    if (settingsUnread) notes.emplace_back("settings not read back");
    if (notes.empty()) return "Result: OK";
    std::string line = "Result: OK (";
    for (std::size_t i = 0; i < notes.size(); ++i) line += (i > 0 ? ", " : "") + notes[i];
    return line + ")";
}

std::optional<std::string> ExplainFault(const JobResult& result, const DeviceRecord& named,
                                        const DeviceRecord* answering) {
    const std::string name = NameOf(named);
    const std::string& signature = result.signature;
    switch (result.fault) {
        case JobFault::WrongDevice: {
            const std::string what = answering != nullptr ? NameOf(*answering) : "no device of the library";
            return "signature " + signature + " is " + what + ", not " + name +
                   "; nothing was erased or written (name the chip with -p, or -F to program it anyway)";
        }
        case JobFault::NoChip:
            return "no chip answers (signature " + signature + "); check the cable, the power and the chip";
        case JobFault::DeviceSwitched:
            return "the chip is not " + name + ", and the settings value was made for " + name +
                   "; nothing was written";
        case JobFault::PortFailed:
            return "the port refused " + std::to_string(result.refusedAccesses) +
                   " accesses during the job; check that no other program holds it";
        case JobFault::ReadLocked:
            return "the chip's lock bits forbid reading it, so what it answers is not its content; nothing was "
                   "saved (an erase clears the lock bits with the memory)";
        case JobFault::ReadZeros:
            return "the read gave 00 at every address: no chip answers or MISO is held low; nothing was saved "
                   "(check the cable, the power and the chip)";
        case JobFault::ChipGone:
            return "a byte of the read no longer reads the same: the chip went away during the read (a loose or "
                   "pulled cable?); nothing was saved";
        case JobFault::SettingsDiffer:
        case JobFault::Cancelled:
        case JobFault::Refused:
        case JobFault::None: break;
    }
    return std::nullopt;
}

Verdict JudgeJobs(const JobPlan& plan, const JobResult& result, const DeviceRecord* answering, bool signatureless) {
    const DeviceRecord& named = *plan.device;
    const DeviceRecord& ended = result.device != nullptr ? *result.device : named;
    // Detection alone proves nothing on a family without a signature: not even that
    // a chip is on the cable.
    const bool undetectable = signatureless && plan.steps == JOB_DETECT;
    Verdict verdict;
    if (result.signatureUnchecked && !ChangesTheChip(plan.steps) && !undetectable) {
        verdict.warning = NameOf(named) + " answers no signature, so the chip cannot be checked against it";
    }
    // The engine judged the read-back; only the words for it are the command line's.
    if (result.fault == JobFault::SettingsDiffer && result.settingsRead) {
        JudgeSettings(plan, result, ended, verdict);
    }
    if (!result.ok) {
        if (verdict.error.empty()) verdict.error = FailureReason(plan, result, ended, answering);
    } else if (undetectable) {
        verdict.error = NameOf(named) + " cannot be detected: its family answers no signature in serial programming "
                                        "mode, so nothing shows that a chip is on the cable";
    } else {
        JudgeSettings(plan, result, ended, verdict);
    }
    return verdict;
}

void TellVerdict(JobOutput& output, const DeviceRecord& device, const Verdict& verdict) {
    if (!verdict.warning.empty()) Warn(verdict.warning);
    if (!verdict.notice.empty()) output.PrintLine(verdict.notice);
    if (!verdict.error.empty()) Tell({kExitJobFailed, verdict.error});
    if (!verdict.listed) return;
    for (const std::string& line : SettingsListing(device, *verdict.listed)) output.PrintLine(line);
}

std::vector<std::string> SettingsListing(const DeviceRecord& device, std::uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "Settings value: 0x%08X", value);
    std::vector<std::string> lines{line};
    const std::vector<DeviceOption> options = SplitDeviceOptions(device.options);
    // A part whose facts are known says what each bit does.
    const bool described = FactsOfDevice(device.name, device.signature) != nullptr;
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        std::snprintf(line, sizeof line, "  bit %2zu [%c] ", i, ((value >> i) & 1U) != 0 ? 'x' : ' ');
        std::string entry = line + GbkToUtf8(options[i].text);
        const std::string_view description = described ? AvrBitDescription(options[i].text) : std::string_view();
        if (!description.empty()) entry += std::string(entry.size() < 26 ? 26 - entry.size() : 1, ' ') + std::string(description);
        lines.push_back(entry);
    }
    const std::size_t listed = lines.size();
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        const std::string_view reason =
            LockoutReasonOfBit({device.name, device.fid, options}, value, static_cast<int>(i));
        if (reason.empty()) continue;
        if (lines.size() == listed) lines.emplace_back("Changing one of these bits alone could lock the chip out:");
        std::snprintf(line, sizeof line, "  bit %2zu ! ", i);
        lines.push_back(line + GbkToUtf8(options[i].text) + ": " + std::string(reason));
    }
    return lines;
}

std::string FlashCoverageLine(const JobPlan& plan) {
    if (!plan.flashDefined) return std::string();
    const std::size_t count = *plan.flashDefined;
    return "Flash file: " + std::to_string(count) + " of " + std::to_string(plan.device->flashSize) +
           " bytes defined; only those are " +
           ((plan.steps & JOB_WRITE_FLASH) != 0 ? "written and compared, the others keep what the chip holds"
                                                : "compared");
}

std::string LookAlikeEepromWarning(const DeviceRecord& device, const std::vector<std::string>& withoutEeprom) {
    if (withoutEeprom.empty()) return std::string();
    const std::string others = JoinedList(withoutEeprom, " or ");
    return NameOf(device) + " cannot be told from " + others + ": if the chip is " + others +
           ", which has no EEPROM, the EEPROM write changes its Flash instead";
}

std::string BlankOrAbsentWarning(const DeviceRecord& device) {
    return "every byte read FF: a blank " + NameOf(device) +
           " and an empty socket read the same, and this part answers no signature to tell them apart";
}

std::string EepromCoverageLine(const JobPlan& plan) {
    if (!plan.eepromDefined) return std::string();
    const auto size = static_cast<std::size_t>(plan.device->eepromSize);
    const std::size_t count = *plan.eepromDefined;
    if (count == size) return "EEPROM file: all " + std::to_string(size) + " bytes defined";
    return "EEPROM file: " + std::to_string(count) + " of " + std::to_string(size) + " bytes defined; " +
           ((plan.steps & JOB_WRITE_EEPROM) != 0 ? "the others keep what the chip holds" : "only those are compared");
}

std::string UnconfirmedDeviceWarning(const DeviceRecord& device, const std::vector<std::string>& signatureless) {
    const std::string name = NameOf(device);
    std::vector<std::string> alike;
    for (const std::string& other : signatureless) {
        if (other != name) alike.push_back(other);
    }
    std::string warning = name + " answers no signature, so the chip cannot be checked against it: the job "
                                 "programs it as " + name + " although the chip cannot confirm that it is one";
    if (!alike.empty()) warning += " and not " + JoinedList(alike, " or ");
    return warning;
}

std::string NoDeviceFound(const std::string& signatures, const std::vector<std::string>& signatureless) {
    std::string text = "no device of the library found (" + signatures + "); check the cable, the power and the chip";
    if (signatureless.empty()) return text;
    const bool several = signatureless.size() > 1;
    return text + "; " + JoinedList(signatureless) + (several ? " answer" : " answers") +
           " no signature and cannot be detected: name " + (several ? "them" : "it") + " with -p";
}

std::string StoppedBy(int signal) {
    const char* name = signal != 0 ? ::sigabbrev_np(signal) : nullptr;
    return std::string("stopped by SIG") + (name != nullptr ? name : "?") +
           " before the job was done; the chip may hold part of it";
}

}  // namespace pravix::cli
