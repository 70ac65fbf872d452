#include "cli/job_runner.h"

#include <span>
#include <utility>

#include "cli/eeprom_merge.h"
#include "cli/wording.h"
#include "library/lockout_guard.h"
#include "platform/ini_profile.h"
#include "platform/text_codec.h"
#include "port/arduino/arduino_isp.h"
#include "port/usbasp/usbasp_programmer.h"
#include "port/cable_check.h"
#include "port/cable_config.h"
#include "port/ftdi/ftdi_cable.h"
#include "port/spi/spidev_programmer.h"
#include "port/gpio/gpio_cable.h"

namespace pravix::cli {

namespace {

// What each kind of cable takes for a line, for the message that names a wrong one.
std::string ValidValues(const CableError& error) {
    const std::string section = error.section;
    if (section == kGpioSection) return "a line number of the GPIO chip";
    if (section == kFtdiSection) return "a bit from 0 to 7";
    if (section == kSpiSection) return "a line number of the GPIO chip that CHIP names";
    if (section == kLatchSection || section == kOutputSection) return "0 (low) or 1 (high)";
    const std::string key = error.key;
    if (key == "MISO") return "a pin from 1 to 17";
    return std::string(error.mayBeUnwired ? "0 (not wired) or " : "") + "an output pin: 1 to 9, 14, 16 or 17";
}

}  // namespace

std::string CableFileProblem(const std::string& path, const CableError& error) {
    const std::string file = "the cable file " + Quoted(path);
    const std::string fix = "; correct it, or name another with -c";
    const std::string where = std::string(error.key) + " in section [" + error.section + "]";
    const std::string given = std::string(error.key) + "=" + std::to_string(error.value) + " in section [" +
                              error.section + "]";
    const std::string takes = "; " + std::string(error.key) + " takes " + ValidValues(error);
    switch (error.fault) {
        case CableFault::NotText:
        case CableFault::BadLine: return "cannot use " + file + ": " + DescribeIniText({error.text, error.line}) + fix;
        case CableFault::NoEntries:
            return "cannot use " + file + ": it gives no value of the cable map (empty, or cut off before its first "
                                          "key); remove it to use the default cable, or name another with -c";
        case CableFault::Unwired: return file + " leaves " + where + " unwired" + takes;
        case CableFault::NotAPin:
            return file + " gives " + given + ", which is no pin of the port" + takes;
        case CableFault::NotAnOutput:
            return file + " gives " + given + ", an input pin the port cannot drive" + takes;
        case CableFault::NotANumber:
            return file + " gives " + std::string(error.key) + "=" + error.given + " in section [" + error.section +
                   "], which is no number" + takes;
        case CableFault::None: break;
    }
    return std::string();
}

JobResult Folded(JobResult earlier, JobResult later) {
    if (!later.Done(JOB_READ_FLASH)) later.flashRead = std::move(earlier.flashRead);
    if (!later.Done(JOB_READ_EEPROM)) later.eepromRead = std::move(earlier.eepromRead);
    if (!later.settingsRead) {
        later.settingsRead = earlier.settingsRead;
        later.settingsReadInSession = earlier.settingsReadInSession;
    }
    later.blankOrAbsent = later.blankOrAbsent || earlier.blankOrAbsent;
    if (later.device == nullptr) later.device = earlier.device;
    later.signatureUnchecked = later.signatureUnchecked || earlier.signatureUnchecked;
    earlier.stages.insert(earlier.stages.end(), later.stages.begin(), later.stages.end());
    later.stages = std::move(earlier.stages);
    return later;
}

JobRunner::JobRunner(Clock& clock, MessageCollector& messages, SpidevCalls& spidev)
    : messages_(messages), engine_(clock) {
    RegisterGpioCable(opener_);
    RegisterFtdiCable(opener_);
    RegisterSpidevProgrammer(opener_, spidev);
    RegisterArduinoIsp(opener_);
    RegisterUsbasp(opener_);
    engine_.SetPortOpener(opener_);
    engine_.UseMessageSink(messages_);
}

std::optional<Failure> JobRunner::OpenPort(const CommandLine& c, const Settings& settings,
                                           const DeviceLibrary& library, const FileLocations& files,
                                           bool virtualTime) {
    const std::string spec = c.port.value_or(settings.device);
    simState_ = c.simState;
    // The state file goes to the simulator as a path of its own, never into the
    // port's option text, where a comma in it would start another option.
    if (!c.simState.empty() && spec.rfind("sim:", 0) != 0) {
        return Failure{kExitUsage, "--sim-state needs the simulated port: add -P sim:NAME"};
    }
    // Virtual time skips every programming wait: a real chip would be written far
    // faster than it can take. Found before the port is opened, since opening one
    // already drives its lines.
    const PortKind kind = opener_.KindOf(spec);
    if (virtualTime && kind != PortKind::Simulated && kind != PortKind::None) {
        return Failure{kExitUsage, "PRAVIX_VIRTUAL_TIME is for the simulated port only: unset it or use -P sim:NAME; "
                                   "nothing was done"};
    }
    std::string cableFile;
    if (auto failure = ConfigureEngine(c, settings, files, cableFile)) return failure;
    if (const CableError error = CheckCableFile(cableFile, kind); error.fault != CableFault::None) {
        return Failure{kExitUsage, CableFileProblem(cableFile, error)};
    }
    engine_.SetLibrary(&library);
    if (!PortAddressValid(settings.port)) {
        return Failure{kExitUsage, "setting.ini gives port=" + std::to_string(settings.port) +
                                       ", which is no I/O address (0 to 65535); correct it in section [ISP]"};
    }
    PortChoice port = PortChoiceOf(settings, spec);
    port.cableFile = cableFile;
    if (!engine_.Initialize(nullptr, port)) {
        messages_.Take();
        const std::string shown = spec.empty() ? "the automatic port" : "the port \"" + spec + "\"";
        return Failure{kExitUsage, "cannot open " + shown + ": " + engine_.Line().OpenError() +
                                       "; choose another with -P or the \"device\" setting"};
    }
    return AttachSimState(spec);
}

// The line options, and the cable file to open the port with.
std::optional<Failure> JobRunner::ConfigureEngine(const CommandLine& c, const Settings& settings,
                                                  const FileLocations& files, std::string& cableFile) {
    cableFile = settings.config;
    if (c.cable) {
        if (const ReadError error = CheckProfileFile(*c.cable); error.fault != ReadFault::None) {
            return Failure{kExitUsage, "cannot read the cable file: " + DescribeReadError(*c.cable, error) +
                                           "; name a readable one with -c"};
        }
        cableFile = *c.cable;
    }
    if (cableFile.empty()) cableFile = DefaultCableFile(files);
    // A missing cable file means the default wiring; one that is there must be read.
    if (const ReadError error = CheckProfileFile(cableFile); IsRefusal(error)) {
        return Failure{kExitUsage, "cannot read the cable file: " + DescribeReadError(cableFile, error) +
                                       "; fix the \"config\" setting or name another with -c"};
    }
    EngineOptions options = EngineOptionsOf(settings);
    if (c.speed) options.lineDelayUs = DelayForSpeed(*c.speed);
    if (c.noDetail) options.detailReport = false;
    engine_.Configure(options);
    return std::nullopt;
}

std::optional<Failure> JobRunner::AttachSimState(const std::string& port) {
    if (simState_.empty()) return std::nullopt;
    sim::SimCable* cable = simulator_.CableOf(engine_.Line().Io());
    std::string error;
    if (cable == nullptr || sim::AttachStateFile(*cable, simState_, engine_.clock(), error)) return std::nullopt;
    return Failure{kExitUsage,
                   "cannot open the port \"" + port + "\" with the chip state \"" + simState_ + "\": " + error};
}

std::vector<std::string> JobRunner::SignaturelessDevices(const DeviceLibrary& library, bool withoutEepromOnly) const {
    std::vector<std::string> names;
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord& d = *library.GetAt(i);
        if (withoutEepromOnly && d.eepromSize != 0) continue;
        if (Programs(d) && Signatureless(d)) names.push_back(GbkToUtf8(d.name));
    }
    return names;
}

std::optional<std::string> JobRunner::CannotDrive(const DeviceRecord& device) const {
    const std::string nothingDone = "; nothing was done (choose a programmer or cable that can, with -P)";
    if (!engine_.LineHoldsResetOf(device.fid)) {
        return "this programmer cannot hold RST at the level " + std::string(FamilyKind(device.fid)) +
               " parts need, so it cannot program " + GbkToUtf8(device.name) + nothingDone;
    }
    if (!engine_.LineTakesFramesOf(device.fid)) {
        return "this programmer cannot send the " + std::to_string(engine_.FrameBytes(device.fid)) +
               "-byte commands of " + GbkToUtf8(device.name) + nothingDone;
    }
    return std::nullopt;
}

// The engine detects with the algorithm of the device it starts from: one attempt
// per kind of chip.
Detection JobRunner::DetectAnyDevice(JobOutput& output) {
    Detection found;
    for (const std::uint32_t fid : DetectionProbes()) {
        if (!engine_.HasFamily(fid)) continue;
        DeviceRecord record;
        record.name = FamilyKind(fid);
        record.fid = fid;
        JobRequest request;
        request.device = &record;
        request.steps = JOB_DETECT;
        output.SetEcho(false);
        const JobResult result = RunEngine(std::move(request));
        output.FinishLine();
        output.SetEcho(true);
        found.cancelled = result.fault == JobFault::Cancelled;
        if (found.cancelled) return found;
        found.device = result.ok && result.device != &record ? result.device : nullptr;
        if (found.device != nullptr) return found;
        if (!found.signatures.empty()) found.signatures += ", ";
        const std::string& read = result.signature;
        found.signatures += std::string(FamilyKind(fid)) + " read " + (read.empty() ? "none" : read);
    }
    return found;
}

std::optional<std::uint32_t> JobRunner::ReadCurrentSettings(const JobPlan& plan, JobOutput& output) {
    if (!FamilyReadsSettings(plan.device->fid)) return std::nullopt;
    output.SetEcho(false);
    const JobResult result = RunEngine(Request(plan, *plan.device, JOB_READ_SETTINGS));
    output.FinishLine();
    output.SetEcho(true);
    if (!result.ok) return std::nullopt;
    return result.settingsRead;
}

RunOutcome JobRunner::Run(const JobPlan& plan, const JobInputs& inputs, JobOutput& output) {
    RunOutcome outcome;
    outcome.result.ok = true;
    outcome.result.device = plan.device;
    Image eeprom = inputs.eeprom.image;
    for (const PlannedJob& job : plan.jobs) {
        const DeviceRecord& device = *outcome.result.device;
        // The engine refuses a settings write after detection switched device only
        // within one job.
        if (&device != plan.device && (job.steps & JOB_WRITE_SETTINGS) != 0) {
            const std::string name = GbkToUtf8(plan.device->name);
            outcome.result.ok = false;
            outcome.stopped = Failure{kExitJobFailed, "the chip is not " + name +
                                                          ", and the settings value was made for " + name +
                                                          "; nothing more was written"};
            break;
        }
        if (job.mergeEeprom) {
            const auto size = static_cast<std::size_t>(device.eepromSize);
            MergeUndefined(std::span<std::uint8_t>(eeprom).first(size),
                           std::span<const std::uint8_t>(outcome.result.eepromRead).first(size),
                           inputs.eeprom.defined);
        }
        JobRequest request = Request(plan, device, job.steps);
        request.flash = inputs.flash.image;
        request.flashDefined = inputs.flash.defined;
        request.eeprom = eeprom;
        outcome.result = Folded(std::move(outcome.result), RunEngine(std::move(request)));
        output.FinishLine();
        if (!outcome.result.ok) break;
    }
    return outcome;
}

JobResult JobRunner::RunEngine(JobRequest request) {
    JobResult result = engine_.Run(std::move(request));
    for (const LogText warning : result.warnings) {
        std::string text = LogTextIn(Language::English, warning);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        Warn(text);
    }
    return result;
}

JobRequest JobRunner::Request(const JobPlan& plan, const DeviceRecord& device, std::uint32_t steps) const {
    JobRequest request;
    request.device = &device;
    request.steps = steps;
    request.settingsValue = plan.settingsValue;
    request.requireNamedDevice = plan.requireNamedDevice;
    request.forceDevice = plan.forceDevice;
    if ((steps & JOB_WRITE_SETTINGS) != 0) request.lockoutBits = plan.lockoutBits;
    return request;
}

std::optional<Failure> JobRunner::SaveSimState() {
    if (simState_.empty()) return std::nullopt;
    sim::SimCable* cable = simulator_.CableOf(engine_.Line().Io());
    if (cable == nullptr || cable->Chip() == nullptr) return std::nullopt;
    cable->SetStatePath(std::string());
    std::string error;
    if (cable->Chip()->SaveState(simState_, error)) return std::nullopt;
    return Failure{kExitUsage, WithReason("cannot save the simulated chip to " + Quoted(simState_), error)};
}

}  // namespace pravix::cli
