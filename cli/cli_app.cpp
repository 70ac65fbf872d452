#include "cli/cli_app.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/image_io.h"
#include "cli/job_output.h"
#include "engine/programmer.h"
#include "library/device_library.h"
#include "library/device_options.h"
#include "platform/clock.h"
#include "platform/message_sink.h"
#include "platform/program_dir.h"
#include "platform/text_codec.h"
#include "port/cable_config.h"
#include "settings/auto_sequence.h"
#include "settings/settings_file.h"
#include "sim/simulator.h"

namespace pravix::cli {

namespace {

constexpr const char* kLibraryFileName = "Meldra.chip";

// The core reports file and port trouble as message boxes; here they are kept and
// folded into the one line that tells the user what to fix.
class MessageCollector final : public MessageSink {
public:
    MessageCollector() : previous_(SetMessageSink(this)) {}
    ~MessageCollector() override { SetMessageSink(previous_); }
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

    void ShowMessage(std::string_view text) override {
        if (!text_.empty()) text_ += ' ';
        for (char c : text) text_ += (c == '\r' || c == '\n') ? ' ' : c;
    }
    // What was shown since the last call, on one line.
    std::string Take() {
        std::string text = std::move(text_);
        text_.clear();
        return text;
    }

private:
    MessageSink* previous_;
    std::string text_;
};

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "pravix-cli: %s\n", message.c_str());
    return status;
}

std::string WithReason(std::string message, const std::string& reason) {
    if (!reason.empty()) message += " (" + reason + ")";
    return message;
}

const char* FamilyKind(std::uint32_t fid) { return fid <= 2 ? "8051" : fid <= 5 ? "AVR" : "?"; }

int ListDevices(const DeviceLibrary& library) {
    std::printf("%-12s %-10s %7s %7s  %s\n", "Device", "Family", "Flash", "EEPROM", "Signature");
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord& d = *library.GetAt(i);
        const std::string family = std::to_string(d.fid) + " (" + FamilyKind(d.fid) + ")";
        std::printf("%-12s %-10s %7d %7d  %s\n", GbkToUtf8(d.name).c_str(), family.c_str(), d.flashSize,
                    d.eepromSize, GbkToUtf8(d.signature).c_str());
    }
    return kExitOk;
}

const DeviceRecord* FindDevice(const DeviceLibrary& library, std::string_view name) {
    for (int i = 0; i < library.GetCount(); ++i) {
        const DeviceRecord* d = library.GetAt(i);
        if (EqualIgnoringCase(GbkToUtf8(d->name), name)) return d;
    }
    return nullptr;
}

std::string SignatureOf(const std::string& logLines) {
    static constexpr std::string_view kPrefix = "读特征ID=";
    const std::size_t at = logLines.find(kPrefix);
    if (at == std::string::npos) return "none";
    const std::size_t start = at + kPrefix.size();
    return logLines.substr(start, logLines.find('\n', start) - start);
}

// Runs one job on `device` through the engine, on this thread.
int RunJob(Programmer& engine, const DeviceRecord& device, std::uint32_t bits) {
    engine.device = &device;
    engine.jobBits = bits;
    return engine.RunJob();
}

// The engine detects with the algorithm of the device it starts from, and the two
// kinds of chip answer different programming-enable frames, so one attempt per kind.
struct Probe {
    std::uint32_t fid;
    const char* kind;
};
constexpr Probe kProbes[] = {{4, "AVR"}, {0, "8051"}};

const DeviceRecord* DetectAnyDevice(Programmer& engine, JobOutput& output, std::string& signatures) {
    for (const Probe& probe : kProbes) {
        if (engine.SelectAlgorithm(probe.fid) == nullptr) continue;
        DeviceRecord record;
        record.name = probe.kind;
        record.fid = probe.fid;
        output.SetEcho(false);
        output.ClearLines();
        const int result = RunJob(engine, record, JOB_DETECT);
        output.FinishLine();
        output.SetEcho(true);
        if (result == 0 && engine.device != &record) return engine.device;
        if (!signatures.empty()) signatures += ", ";
        signatures += std::string(probe.kind) + " read " + SignatureOf(output.Lines());
    }
    return nullptr;
}

void PrintSettings(JobOutput& output, const DeviceRecord& device, std::uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "Settings value: 0x%08X", value);
    output.PrintLine(line);
    const std::vector<DeviceOption> options = SplitDeviceOptions(device.options);
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        const bool set = (value >> i) & 1U;
        std::snprintf(line, sizeof line, "  bit %2zu [%c] ", i, set ? 'x' : ' ');
        output.PrintLine(line + GbkToUtf8(options[i].text));
    }
}

class App {
public:
    explicit App(const CommandLine& c) : c_(c) {}

    int Run() {
        const std::string dir = ProgramDirectory();
        settings_ = LoadSettings(dir + std::string(kSettingsFileName));

        const std::string libraryPath = c_.library.value_or(dir + kLibraryFileName);
        if (!library_.Load(libraryPath)) {
            return Fail(kExitUsage, WithReason("cannot read the device library \"" + libraryPath +
                                                   "\"; name a good one with -L",
                                               messages_.Take()));
        }
        if (c_.listDevices) return ListDevices(library_);

        const DeviceRecord* device = nullptr;
        if (!c_.AutoDetect()) {
            if (const int status = ChooseDevice(device); status != kExitOk) return status;
        }
        if (const int status = OpenPort(dir); status != kExitOk) return status;

        JobOutput output(engine_, !c_.quiet, !c_.quiet && ::isatty(STDERR_FILENO) == 1);
        engine_.SetNotificationTarget(&output);
        if (c_.AutoDetect()) {
            std::string signatures;
            device = DetectAnyDevice(engine_, output, signatures);
            if (device == nullptr) {
                SaveSimState();
                return Fail(kExitJobFailed, "no device of the library found (" + signatures +
                                                "); check the cable, the power and the chip");
            }
            if (!c_.quiet) output.PrintLine("Found device: " + GbkToUtf8(device->name));
        }

        std::uint32_t bits = c_.jobBits;
        const bool eepromJob = (bits & (JOB_ERASE_EEPROM | JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM)) != 0;
        if (eepromJob && device->eepromSize == 0) {
            return Fail(kExitUsage, "the device " + GbkToUtf8(device->name) + " has no EEPROM; drop the EEPROM commands");
        }
        engine_.settingsValue = c_.settingsValue.value_or(0);
        if (c_.autoSequence) {
            const AutoSequencePlan plan = PlanAutoSequence(settings_, device->flashSize, device->eepromSize);
            if (plan.loadFlash && c_.flashInput.empty()) {
                return Fail(kExitUsage, "auto reloads the Flash file (setting \"open flash\"): give it with --flash FILE");
            }
            if (plan.loadEeprom && c_.eepromInput.empty()) {
                return Fail(kExitUsage, "auto reloads the EEPROM file (setting \"open eeprom\"): give it with --eeprom FILE");
            }
            // Without a settings panel, the marks are the library's defaults for the device.
            if (plan.writeSettings && !c_.settingsValue) {
                engine_.settingsValue = OptionsMask(SplitDeviceOptions(device->options));
            }
            bits |= plan.jobBits;
        }

        const auto log = [&output](std::string_view piece) { output.Log(piece); };
        if (!c_.flashInput.empty() && !LoadInputImage(Memory::Flash, c_.flashInput, engine_.flashWrite.data(), log)) {
            output.FinishLine();
            return Fail(kExitUsage, WithReason("cannot load the Flash file \"" + c_.flashInput + "\"; nothing was programmed",
                                               Reason()));
        }
        if (!c_.eepromInput.empty() && !LoadInputImage(Memory::Eeprom, c_.eepromInput, engine_.eepromWrite.data(), log)) {
            output.FinishLine();
            return Fail(kExitUsage, WithReason("cannot load the EEPROM file \"" + c_.eepromInput + "\"; nothing was programmed",
                                               Reason()));
        }

        if (engine_.SelectAlgorithm(device->fid) == nullptr) {
            return Fail(kExitUsage, "the library gives " + GbkToUtf8(device->name) + " the family " +
                                        std::to_string(device->fid) + ", which no algorithm programs");
        }
        const int result = RunJob(engine_, *device, bits);
        output.FinishLine();
        const DeviceRecord& jobDevice = engine_.device != nullptr ? *engine_.device : *device;

        int status = result == 0 ? kExitOk : kExitJobFailed;
        if (result == 0) {
            if (c_.printSettings) PrintSettings(output, jobDevice, engine_.settingsValue);
            status = SaveOutputs(jobDevice);
        }
        if (const int saved = SaveSimState(); saved != kExitOk) status = saved;

        if (result != 0 && c_.quiet && !output.LastLine().empty()) {
            std::fprintf(stderr, "pravix-cli: %s\n", output.LastLine().c_str());
        }
        output.PrintLine(result == 0 ? "Result: OK" : "Result: FAILED");
        return status;
    }

private:
    std::string Reason() {
        std::string reason = messages_.Take();
        return reason.empty() ? "not an Intel HEX file" : reason;
    }

    int ChooseDevice(const DeviceRecord*& device) {
        if (c_.device) {
            device = FindDevice(library_, *c_.device);
            if (device == nullptr) {
                return Fail(kExitUsage, "no device \"" + *c_.device +
                                            "\" in the library; \"pravix-cli devices\" lists them, -p auto detects");
            }
            return kExitOk;
        }
        if (settings_.chipSelect < 0 || settings_.chipSelect >= library_.GetCount()) {
            return Fail(kExitUsage, "setting.ini selects device " + std::to_string(settings_.chipSelect) +
                                        ", which the library does not have; choose one with -p NAME");
        }
        device = library_.GetAt(settings_.chipSelect);
        return kExitOk;
    }

    int OpenPort(const std::string& dir) {
        std::string spec = c_.port.value_or(settings_.device);
        if (!c_.simState.empty()) {
            if (spec.rfind("sim:", 0) != 0) {
                return Fail(kExitUsage, "--sim-state needs the simulated port: add -P sim:NAME");
            }
            spec += ",state=" + c_.simState;
        }
        ApplyToEngine(settings_, engine_);
        if (c_.cable) {
            if (::access(c_.cable->c_str(), R_OK) != 0) {
                return Fail(kExitUsage, "cannot read the cable file \"" + *c_.cable + "\"; name a readable one with -c");
            }
            engine_.cableFile = *c_.cable;
        }
        if (engine_.cableFile.empty()) engine_.cableFile = dir + kDefaultCableFileName;
        if (c_.speed) engine_.delayUs = DelayForSpeed(*c_.speed);
        if (c_.noDetail) engine_.detailReport = false;
        engine_.library = &library_;

        // A simulated cable is wired as the cable file says, like a real one.
        sim::RegisterSimulator();
        sim::SetSimulatedCable(ReadCableConfig(engine_.cableFile));
        engine_.SetDeviceSpec(spec);
        if (!engine_.Initialize(nullptr, static_cast<std::uint16_t>(settings_.port))) {
            messages_.Take();
            const std::string shown = spec.empty() ? "the automatic port" : "the port \"" + spec + "\"";
            return Fail(kExitUsage, "cannot open " + shown + ": " + engine_.OpenError() +
                                        "; choose another with -P or the \"device\" setting");
        }
        // Virtual time skips every programming wait: a real chip would be written far
        // faster than it can take.
        if (dynamic_cast<VirtualClock*>(&DefaultClock()) != nullptr && sim::CableOf(engine_.Io()) == nullptr) {
            return Fail(kExitUsage, "PRAVIX_VIRTUAL_TIME is for the simulated port only: unset it or use -P sim:NAME");
        }
        return kExitOk;
    }

    int SaveOutputs(const DeviceRecord& device) {
        const struct {
            const std::string& path;
            const std::vector<std::uint8_t>& image;
            std::int32_t size;
        } outputs[] = {{c_.flashOutput, engine_.flashRead, device.flashSize},
                       {c_.eepromOutput, engine_.eepromRead, device.eepromSize}};
        for (const auto& out : outputs) {
            if (out.path.empty()) continue;
            const auto bytes = std::span<const std::uint8_t>(out.image).first(static_cast<std::size_t>(out.size));
            if (!SaveOutputImage(out.path, bytes)) {
                return Fail(kExitUsage, "cannot write \"" + out.path + "\"; check the folder and its permissions");
            }
        }
        return kExitOk;
    }

    // The cable saves its chip when it closes, but could not say that it failed.
    int SaveSimState() {
        if (c_.simState.empty()) return kExitOk;
        sim::SimCable* cable = sim::CableOf(engine_.Io());
        if (cable == nullptr || cable->Chip() == nullptr) return kExitOk;
        cable->SetStatePath(std::string());
        std::string error;
        if (!cable->Chip()->SaveState(c_.simState, error)) {
            return Fail(kExitUsage, WithReason("cannot save the simulated chip to \"" + c_.simState + "\"", error));
        }
        return kExitOk;
    }

    const CommandLine& c_;
    MessageCollector messages_;
    Settings settings_;
    DeviceLibrary library_;
    Programmer engine_;
};

}  // namespace

int RunCommandLine(const CommandLine& commandLine) { return App(commandLine).Run(); }

}  // namespace pravix::cli
