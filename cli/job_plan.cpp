#include "cli/job_plan.h"

#include "algorithms/settings_values.h"
#include "cli/eeprom_merge.h"
#include "cli/wording.h"
#include "library/avr_part_facts.h"
#include "library/device_options.h"
#include "library/lockout_guard.h"
#include "platform/text_codec.h"
#include "settings/auto_sequence.h"

namespace pravix::cli {

namespace {

constexpr std::uint32_t kEepromSteps = JOB_ERASE_EEPROM | JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM;

const DeviceRecord* FindDevice(const DeviceLibrary& library, std::string_view name) {
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord* d = library.GetAt(i);
        if (EqualIgnoringAsciiCase(GbkToUtf8(d->name), name)) return d;
    }
    // A variant's other name ("ATmega8A") stands for the part's entry.
    const AvrPartFacts* part = FindAvrPart(name);
    if (part == nullptr || EqualIgnoringAsciiCase(part->name, name)) return nullptr;
    return FindDevice(library, part->name);
}

std::optional<Failure> CheckSizesFit(const DeviceRecord& device) {
    const auto fits = [](std::int32_t size) { return size >= 0 && static_cast<std::size_t>(size) <= kImageSize; };
    if (fits(device.flashSize) && fits(device.eepromSize)) return std::nullopt;
    return Failure{kExitUsage, "the library gives " + GbkToUtf8(device.name) + " " + std::to_string(device.flashSize) +
                                   " bytes of Flash and " + std::to_string(device.eepromSize) +
                                   " of EEPROM, more than the programmer can address (" + std::to_string(kImageSize) +
                                   " each); correct the library"};
}

// The steps of setting.ini's [PROG] section added to the plan's.
std::optional<Failure> AddAutoSequence(const CommandLine& c, const Settings& settings, const DeviceRecord& device,
                                       JobPlan& plan) {
    const AutoSequencePlan sequence = PlanAutoSequence(settings, device.flashSize, device.eepromSize);
    // The command line holds no image from an earlier load: whatever the "open"
    // settings say, a memory that the cycle writes or verifies needs its file.
    if ((sequence.jobBits & (JOB_WRITE_FLASH | JOB_VERIFY_FLASH)) != 0 && c.flashInput.empty()) {
        return Failure{kExitUsage, "auto writes or verifies the Flash (setting.ini's [PROG] section): give the file "
                                   "with --flash FILE"};
    }
    if ((sequence.jobBits & (JOB_WRITE_EEPROM | JOB_VERIFY_EEPROM)) != 0 && c.eepromInput.empty()) {
        return Failure{kExitUsage, "auto writes or verifies the EEPROM (setting.ini's [PROG] section): give the file "
                                   "with --eeprom FILE"};
    }
    // Without a settings panel, the marks are the library's defaults for the device.
    if (sequence.writeSettings && !c.settingsValue) {
        plan.settingsValue = OptionsMask(SplitDeviceOptions(device.options));
    }
    plan.steps |= sequence.jobBits;
    if (plan.steps != 0) return std::nullopt;
    return Failure{kExitUsage, "auto has nothing to do: every step of setting.ini's [PROG] section is off for " +
                                   GbkToUtf8(device.name) + "; switch some on or give commands"};
}

std::uint32_t WithReadBacks(const CommandLine& c, std::uint32_t steps) {
    // A page write is never read back by the engine: only a verify shows that the
    // chip holds the data.
    if (!c.noVerify) {
        if (steps & JOB_WRITE_FLASH) steps |= JOB_READ_FLASH | JOB_VERIFY_FLASH;
        if (steps & JOB_WRITE_EEPROM) steps |= JOB_READ_EEPROM | JOB_VERIFY_EEPROM;
    }
    // Read back behind a settings write, so that what is shown was read.
    if (steps & JOB_WRITE_SETTINGS) steps |= JOB_READ_SETTINGS;
    return steps;
}

// The engine bounds every transfer by the device's size, so data past it would be
// left out without a word while the rest verifies.
std::optional<Failure> CheckImagesFit(const CommandLine& c, const DeviceRecord& device, const JobInputs& inputs,
                                      std::uint32_t steps) {
    const struct {
        const std::string& path;
        std::uint64_t extent;
        std::int32_t size;
        std::uint32_t uses;
        const char* name;
    } files[] = {{c.flashInput, inputs.flash.extent, device.flashSize, JOB_WRITE_FLASH | JOB_VERIFY_FLASH, "Flash"},
                 {c.eepromInput, inputs.eeprom.extent, device.eepromSize, JOB_WRITE_EEPROM | JOB_VERIFY_EEPROM,
                  "EEPROM"}};
    for (const auto& file : files) {
        if (file.path.empty() || (steps & file.uses) == 0) continue;
        const auto size = static_cast<std::uint64_t>(file.size);
        if (file.extent <= size) continue;
        return Failure{kExitUsage, "the " + std::string(file.name) + " file \"" + file.path +
                                       "\" has data up to address " + Hex(file.extent - 1, 4) + ", past the " +
                                       std::to_string(size) + " bytes (" + Hex(0, 4) + "-" +
                                       Hex(size == 0 ? 0 : size - 1, 4) + ") of " + GbkToUtf8(device.name) + "'s " +
                                       file.name + "; nothing was programmed"};
    }
    return std::nullopt;
}

std::optional<Failure> CheckSettingsValue(const DeviceRecord& device, std::uint32_t value) {
    const std::size_t optionCount = SplitDeviceOptions(device.options).size();
    const SettingsValues values = SettingsValuesOf(device.fid, optionCount);
    if (values.Accepts(value)) return std::nullopt;
    std::string valid;
    if (!values.modes.empty()) {
        std::vector<std::string> modes;
        for (std::uint32_t mode : values.modes) modes.push_back(std::to_string(mode));
        valid = "its lock modes build on each other, so give " + JoinedList(modes, " or ");
    } else {
        valid = "it has " + std::to_string(optionCount) + " options, so give a value from 0 to " + Hex(values.mask, 8);
    }
    return Failure{kExitUsage, "the settings value " + Hex(value, 8) + " is not one " + GbkToUtf8(device.name) +
                                   " can take: " + valid + "; nothing was written"};
}

// Every reason the device refuses the plan's steps.
std::optional<Failure> CheckDeviceTakes(const CommandLine& c, const DeviceRecord& device, const JobInputs& inputs,
                                        const JobPlan& plan) {
    if ((plan.steps & kEepromSteps) != 0 && device.eepromSize == 0) {
        return Failure{kExitUsage, "the device " + GbkToUtf8(device.name) + " has no EEPROM; drop the EEPROM commands"};
    }
    if (auto failure = CheckImagesFit(c, device, inputs, plan.steps)) return failure;
    if ((plan.steps & JOB_WRITE_SETTINGS) != 0) return CheckSettingsValue(device, plan.settingsValue);
    return std::nullopt;
}

// The plan's steps as engine jobs.
void SplitIntoJobs(const CommandLine& c, const DeviceRecord& device, const JobInputs& inputs, JobPlan& plan) {
    // The engine reads only the written length behind a Flash write; a read file
    // holds the whole memory, so it comes from a read of its own after the job.
    const bool readFlashAfter = !c.flashOutput.empty() && (plan.steps & JOB_WRITE_FLASH) != 0;
    if (readFlashAfter && (plan.steps & JOB_VERIFY_FLASH) == 0) plan.steps &= ~JOB_READ_FLASH;
    const auto eepromSize = static_cast<std::size_t>(device.eepromSize);
    if (!c.eepromInput.empty() && (plan.steps & (JOB_WRITE_EEPROM | JOB_VERIFY_EEPROM)) != 0) {
        plan.eepromDefined = CountDefined(inputs.eeprom.defined, eepromSize);
    }
    if (plan.eepromDefined && *plan.eepromDefined < eepromSize) {
        const SplitJob split = SplitAroundEepromRead(plan.steps);
        // Each job compares with what it read itself: a verify behind the merge reads
        // the EEPROM again.
        const std::uint32_t rest = (split.second & JOB_VERIFY_EEPROM) != 0 ? split.second | JOB_READ_EEPROM
                                                                             : split.second;
        plan.jobs = {{split.first, false}, {rest, true}};
    } else {
        plan.jobs = {{plan.steps, false}};
    }
    if (!readFlashAfter) return;
    // A settings write may lock the chip against reading: the read the user asked
    // for comes before it, as the last chance to read the chip.
    constexpr std::uint32_t kSettingsSteps = JOB_WRITE_SETTINGS | JOB_READ_SETTINGS;
    const std::uint32_t settings = plan.steps & kSettingsSteps;
    for (PlannedJob& job : plan.jobs) job.steps &= ~kSettingsSteps;
    std::erase_if(plan.jobs, [](const PlannedJob& job) { return job.steps == 0; });
    plan.jobs.push_back({JOB_READ_FLASH, false});
    if (settings != 0) plan.jobs.push_back({settings, false});
}

}  // namespace

bool ChangesTheChip(std::uint32_t steps) {
    return (steps & (JOB_ERASE_FLASH | JOB_ERASE_EEPROM | JOB_WRITE_FLASH | JOB_WRITE_EEPROM | JOB_WRITE_SETTINGS)) !=
           0;
}

std::variant<const DeviceRecord*, Failure> ChooseDevice(const CommandLine& c, const Settings& settings,
                                                        const DeviceLibrary& library) {
    if (c.device) {
        if (const DeviceRecord* device = FindDevice(library, *c.device)) return device;
        return Failure{kExitUsage, "no device \"" + *c.device +
                                       "\" in the library; \"pravix-cli devices\" lists them, -p auto detects"};
    }
    if (settings.chipSelect < 0 || settings.chipSelect >= library.GetCount()) {
        return Failure{kExitUsage, "setting.ini selects device " + std::to_string(settings.chipSelect) +
                                       ", which the library does not have; choose one with -p NAME"};
    }
    return library.GetAt(settings.chipSelect);
}

std::variant<JobPlan, Failure> PlanJob(const CommandLine& c, const Settings& settings, const DeviceRecord& device,
                                       const JobInputs& inputs, bool keepsUndefinedFlash) {
    if (auto failure = CheckSizesFit(device)) return *failure;
    JobPlan plan;
    plan.device = &device;
    plan.steps = c.jobBits;
    plan.settingsValue = c.settingsValue.value_or(0);
    if (c.autoSequence) {
        if (auto failure = AddAutoSequence(c, settings, device, plan)) return *failure;
    }
    plan.steps = WithReadBacks(c, plan.steps);
    if (auto failure = CheckDeviceTakes(c, device, inputs, plan)) return *failure;
    SplitIntoJobs(c, device, inputs, plan);
    // A device named is a promise about the chip; one found by "auto" is whatever
    // answered.
    plan.requireNamedDevice = !c.AutoDetect() && !c.force;
    plan.signatureIgnored = !c.AutoDetect() && c.force;
    plan.forceDevice = c.force;
    if (keepsUndefinedFlash && !c.flashInput.empty() && (plan.steps & (JOB_WRITE_FLASH | JOB_VERIFY_FLASH)) != 0) {
        plan.flashDefined = CountDefined(inputs.flash.defined, static_cast<std::size_t>(device.flashSize));
    }
    plan.allowLockout = c.allowLockout;
    plan.showSettings = c.printSettings;
    return plan;
}

LockoutCheck CheckLockout(const JobPlan& plan, std::optional<std::uint32_t> current) {
    const DeviceRecord& device = *plan.device;
    const std::vector<DeviceOption> options = SplitDeviceOptions(device.options);
    const std::vector<LockoutDanger> dangers =
        FindLockoutDangers({device.name, device.fid, options}, current, plan.settingsValue);
    if (dangers.empty()) return {};
    std::string list;
    bool refuse = false;
    for (const LockoutDanger& danger : dangers) {
        list += "\n  " + GbkToUtf8(danger.option) + ": " + std::string(danger.reason);
        // Lock bits that the family cannot read back are only warned about: a chip
        // erase clears them.
        refuse = refuse || !danger.warnOnly;
    }
    const std::string what =
        "the settings value " + Hex(plan.settingsValue, 8) + " could lock the " + GbkToUtf8(device.name) + " out";
    if (refuse && !plan.allowLockout) {
        return {Failure{kExitUsage, what + "; nothing was programmed (--allow-lockout writes it anyway):" + list}, ""};
    }
    LockoutCheck check{std::nullopt, what + "; writing it" + (refuse ? " as --allow-lockout asks:" : ":") + list};
    if (refuse) check.lockoutBits = LockoutBits(options, dangers);
    return check;
}

}  // namespace pravix::cli
