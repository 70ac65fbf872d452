#include "cli/cli_app.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/job_files.h"
#include "cli/job_output.h"
#include "cli/job_plan.h"
#include "cli/job_report.h"
#include "cli/job_runner.h"
#include "cli/message_collector.h"
#include "cli/stop_signals.h"
#include "cli/wording.h"
#include "library/device_library.h"
#include "platform/clock.h"
#include "library/avr_part_facts.h"
#include "platform/ini_profile.h"
#include "platform/text_codec.h"
#include "port/cable_config.h"
#include "settings/settings_file.h"

namespace pravix::cli {

namespace {

int ListDevices(const DeviceLibrary& library) {
    // The name column is as wide as the longest name, so that every row lines up.
    int nameWidth = 12;
    for (int i = 0; i < library.GetCount(); ++i) {
        nameWidth = std::max(nameWidth, static_cast<int>(GbkToUtf8(library.GetAt(i)->name).size()));
    }
    std::printf("%-*s %-10s %7s %7s  %-9s %s\n", nameWidth, "Device", "Family", "Flash", "EEPROM", "Signature",
                "Other names");
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord& d = *library.GetAt(i);
        const std::string family = std::to_string(d.fid) + " (" + FamilyKind(d.fid) + ")";
        // The variants -p also takes for this entry.
        const std::string title = DeviceTitle(d.name, d.signature);
        const std::string others = title.size() > d.name.size() ? title.substr(d.name.size() + 2, title.size() - d.name.size() - 3) : "";
        std::printf("%-*s %-10s %7d %7d  %-9s %s\n", nameWidth, GbkToUtf8(d.name).c_str(), family.c_str(),
                    d.flashSize, d.eepromSize, GbkToUtf8(d.signature).c_str(), others.c_str());
    }
    return kExitOk;
}

// The order in which the command line is served: what can be found wrong without the
// chip is found before the port is opened, and what is told of the run comes from the
// plan and the result of its jobs.
class App {
public:
    App(const CommandLine& c, Clock& clock, bool virtualTime)
        : c_(c), virtualTime_(virtualTime), runner_(clock, messages_) {
        // The log and the core's messages speak the user's language; the program's own
        // lines stay English, so that scripts can read them.
        LanguageChoice choice;
        choice.commandLine = c.language;
        const Language language = ChooseLanguage(choice);
        messages_.SpeakIn(language);
        runner_.SetLanguage(language);
    }

    int Run() {
        if (auto failure = LoadSettingsAndLibrary()) return Tell(*failure);
        if (c_.listDevices) return ListDevices(library_);
        if (auto failure = RefuseOutOfRange()) return Tell(*failure);
        const DeviceRecord* named = nullptr;
        if (!c_.AutoDetect()) {
            auto chosen = ChooseDevice(c_, settings_, library_);
            if (const auto* failure = std::get_if<Failure>(&chosen)) return Tell(*failure);
            named = std::get<const DeviceRecord*>(chosen);
        }
        // Everything that can be found wrong without the chip is found before it is
        // touched: the read files' folders, the input files, and what they ask of the
        // device named.
        if (auto failure = CheckOutputPaths(c_)) return Tell(*failure);
        JobOutput output(runner_.Engine(), !c_.quiet, !c_.quiet && ::isatty(STDERR_FILENO) == 1);
        if (auto failure = LoadInputFiles(output)) return Tell(*failure);
        std::optional<JobPlan> plan;
        if (named != nullptr) {
            auto planned = PlanJob(c_, settings_, *named, inputs_, runner_.KeepsUndefinedFlash(*named));
            if (const auto* failure = std::get_if<Failure>(&planned)) return Tell(*failure);
            plan = std::get<JobPlan>(std::move(planned));
        }
        if (auto failure = runner_.OpenPort(c_, settings_, library_, files_, virtualTime_)) return Tell(*failure);
        runner_.ReportTo(output);
        return plan ? RunPlan(output, *plan) : DetectAndRun(output);
    }

private:
    std::optional<Failure> LoadSettingsAndLibrary() {
        const std::string settingsPath = files_.UserFile(kSettingsFileName);
        SettingsRead read = ReadSettingsFile(settingsPath);
        if (IsRefusal(read.readError)) {
            return Failure{kExitUsage, "cannot read the settings: " + DescribeReadError(settingsPath, read.readError)};
        }
        if (read.notText.fault != IniTextFault::None) {
            return Failure{kExitUsage, "cannot read the settings " + Quoted(settingsPath) + ": " +
                                           DescribeIniText(read.notText) + "; correct or remove it"};
        }
        settings_ = std::move(read.settings);
        outOfRange_ = std::move(read.outOfRange);
        const std::string libraryPath = c_.library.value_or(files_.ShippedFile(kLibraryFileName));
        ReadError libraryError;
        if (library_.Load(libraryPath, messages_, &libraryError)) return std::nullopt;
        std::string reason = messages_.Take();
        if (IsRefusal(libraryError)) reason = DescribeReadError(libraryPath, libraryError);
        return Failure{kExitUsage, WithReason("cannot read the device library " + Quoted(libraryPath) +
                                                  "; name a good one with -L",
                                              reason)};
    }

    // A value the program cannot use is refused where the run would use it: the
    // default in its place would run the job otherwise than the user set it up. The
    // window's own settings (the automatic sequence, the hotkey) play no part here.
    std::optional<Failure> RefuseOutOfRange() const {
        for (const SettingOutOfRange& v : outOfRange_) {
            const std::string what = "setting.ini gives " + v.key + "=" + v.value + " in section [" + v.section +
                                     "], outside " + std::to_string(v.min) + " to " + std::to_string(v.max);
            if (v.key == "speed" && c_.speed) {
                Warn(what + "; -s " + std::to_string(*c_.speed) + " is used");
                continue;
            }
            if (!UsedByTheCommandLine(v)) {
                Warn(what + "; Pravix uses the default " + std::to_string(v.used) + " in its place");
                continue;
            }
            return Failure{kExitUsage, what + "; correct it" + (v.key == "speed" ? " or give -s N" : "")};
        }
        return std::nullopt;
    }

    bool UsedByTheCommandLine(const SettingOutOfRange& v) const {
        if (v.section == "ISP") return v.key == "port" || v.key == "speed";
        if (v.section == "PROG") return v.key == "check detail" || (v.key == "chip select" && !c_.device);
        return v.section == "SOUND";
    }

    std::optional<Failure> LoadInputFiles(JobOutput& output) {
        auto loaded = LoadInputs(c_, [&output](std::string_view piece) { output.Log(piece); }, messages_);
        if (auto* inputs = std::get_if<JobInputs>(&loaded)) {
            inputs_ = std::move(*inputs);
            return std::nullopt;
        }
        output.FinishLine();
        return std::get<Failure>(std::move(loaded));
    }

    int DetectAndRun(JobOutput& output) {
        const Detection found = runner_.DetectAnyDevice(output);
        if (found.cancelled) return Cancelled(output);
        if (found.device == nullptr) {
            SaveSimState();
            output.PrintLine(ResultLine(false, 0, false));
            return Tell({kExitJobFailed, NoDeviceFound(found.signatures, runner_.SignaturelessDevices(library_))});
        }
        if (!c_.quiet) output.PrintLine("Found device: " + GbkToUtf8(found.device->name));
        auto planned = PlanJob(c_, settings_, *found.device, inputs_, runner_.KeepsUndefinedFlash(*found.device));
        if (const auto* failure = std::get_if<Failure>(&planned)) return Tell(*failure);
        return RunPlan(output, std::get<JobPlan>(planned));
    }

    int RunPlan(JobOutput& output, JobPlan plan) {
        const DeviceRecord& device = *plan.device;
        if (!runner_.Programs(device)) {
            return Tell({kExitUsage, "the library gives " + GbkToUtf8(device.name) + " the family " +
                                         std::to_string(device.fid) + ", which no algorithm programs"});
        }
        if (plan.signatureIgnored) {
            Warn("-F: the chip's signature is not checked; the job runs as for " + GbkToUtf8(device.name) +
                 " whatever chip answers");
        }
        if ((plan.steps & JOB_WRITE_SETTINGS) != 0) {
            if (const int status = GuardSettingsWrite(output, plan); status != kExitOk) return status;
        }
        const bool signatureless = runner_.Signatureless(device);
        if (signatureless && ChangesTheChip(plan.steps)) {
            Warn(UnconfirmedDeviceWarning(device, runner_.SignaturelessDevices(library_)));
        }
        if (signatureless && (plan.steps & JOB_WRITE_EEPROM) != 0) {
            std::vector<std::string> withoutEeprom = runner_.SignaturelessDevices(library_, true);
            std::erase(withoutEeprom, GbkToUtf8(device.name));
            if (const std::string risk = LookAlikeEepromWarning(device, withoutEeprom); !risk.empty()) Warn(risk);
        }
        for (const std::string& coverage : {FlashCoverageLine(plan), EepromCoverageLine(plan)}) {
            if (!c_.quiet && !coverage.empty()) output.PrintLine(coverage);
        }
        const RunOutcome outcome = runner_.Run(plan, inputs_, output);
        if (outcome.stopped) Tell(*outcome.stopped);
        if (outcome.result.fault == JobFault::Cancelled) return Cancelled(output);
        const DeviceRecord* answering = runner_.DeviceOfSignature(outcome.result.signature);
        Verdict verdict = JudgeJobs(plan, outcome.result, answering, signatureless);
        // Its line is the run's one.
        if (outcome.stopped) verdict.error.clear();
        return Finish(output, plan, outcome.result, verdict);
    }

    // A settings value that could leave the chip out of reach is written only when
    // the user said so; otherwise nothing at all is done.
    int GuardSettingsWrite(JobOutput& output, JobPlan& plan) {
        const LockoutCheck check = CheckLockout(plan, runner_.ReadCurrentSettings(plan, output));
        if (check.refusal) {
            SaveSimState();
            return Tell(*check.refusal);
        }
        if (!check.warning.empty()) Warn(check.warning);
        plan.lockoutBits = check.lockoutBits;
        return kExitOk;
    }

    // The job has run by now: a file that cannot be saved no longer means that
    // nothing happened to the chip.
    int Finish(JobOutput& output, const JobPlan& plan, const JobResult& result, const Verdict& verdict) {
        const DeviceRecord& ended = *result.device;
        TellVerdict(output, ended, verdict);
        int status = verdict.ok ? kExitOk : kExitJobFailed;
        if (verdict.ok) {
            if (auto failure = SaveReadFiles(c_, ended, result, ChangesTheChip(plan.steps))) status = Tell(*failure);
        }
        const bool ok = status == kExitOk;
        if (const int saved = SaveSimState(); saved != kExitOk && status == kExitOk) status = saved;
        if (ok && result.blankOrAbsent) Warn(BlankOrAbsentWarning(ended));
        output.PrintLine(ResultLine(ok, plan.steps, verdict.settingsUnread, LookAlikes(plan, ended),
                                    GbkToUtf8(ended.name)));
        return status;
    }

    // The parts a device without a signature still cannot be told from, once the
    // probes found no other kind of chip ("" when they did not run).
    std::string LookAlikes(const JobPlan& plan, const DeviceRecord& device) const {
        if (plan.forceDevice || !runner_.Signatureless(device) || plan.steps == JOB_DETECT) return std::string();
        std::vector<std::string> alike = runner_.SignaturelessDevices(library_);
        std::erase(alike, GbkToUtf8(device.name));
        return JoinedList(alike, " or ");
    }

    // The job stopped at a step boundary with the device released; what the chip
    // holds is kept, but no read file is written from a job that did not finish.
    int Cancelled(JobOutput& output) {
        SaveSimState();
        output.PrintLine(kCancelledLine);
        const int signal = StopSignals::Received();
        Tell({kExitJobFailed, StoppedBy(signal)});
        return signal != 0 ? StopSignals::ExitStatus(signal) : kExitJobFailed;
    }

    int SaveSimState() {
        if (auto failure = runner_.SaveSimState()) return Tell(*failure);
        return kExitOk;
    }

    const CommandLine& c_;
    const bool virtualTime_;
    const FileLocations& files_ = ProgramFiles();
    MessageCollector messages_;
    Settings settings_;
    // What the settings file gives that its keys cannot take.
    std::vector<SettingOutOfRange> outOfRange_;
    DeviceLibrary library_;
    JobInputs inputs_;
    JobRunner runner_;
};

}  // namespace

int RunCommandLine(const CommandLine& commandLine, bool virtualTime) {
    VirtualClock virtualClock;
    Clock& clock = virtualTime ? static_cast<Clock&>(virtualClock) : MachineClock();
    return App(commandLine, clock, virtualTime).Run();
}

std::string FilesText(const FileLocations& files) {
    std::string text = files.Portable() ? "\nFiles (portable: all beside the program):\n"
                                        : "\nFiles (yours in " + files.UserFolder() + "):\n";
    text += "  settings     " + files.UserFile(kSettingsFileName) + "\n";
    text += "  library      " + files.ShippedFile(kLibraryFileName) + "\n";
    text += "  cable file   " + DefaultCableFile(files) + " unless the settings name one\n";
    return text;
}

}  // namespace pravix::cli
