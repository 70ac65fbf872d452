#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/failure.h"
#include "cli/job_files.h"
#include "cli/job_output.h"
#include "cli/job_plan.h"
#include "cli/message_collector.h"
#include "cli/stop_signals.h"
#include "engine/programmer.h"
#include "platform/clock.h"
#include "platform/program_dir.h"
#include "port/cable_check.h"
#include "port/port_opener.h"
#include "port/spi/spidev_programmer.h"
#include "settings/settings_file.h"
#include "sim/simulator.h"

// Everything that touches the chip: the port (and the simulated chip's state file),
// detection of whatever device answers, the lock-out guard's read of the settings,
// and the plan's jobs, all through the engine.
namespace pravix::cli {

// What the jobs of a plan did together, as if they had been one job: its fault,
// signature and device are the last job's; each memory holds what the last job that
// read it read; the signature counts as unchecked when any job left it so.
JobResult Folded(JobResult earlier, JobResult later);

// Why the cable file at `path` cannot be used (CheckCableFile), naming the key and
// what it takes.
std::string CableFileProblem(const std::string& path, const CableError& error);

// A device found by detection.
struct Detection {
    const DeviceRecord* device = nullptr;  // nullptr: none, or a stop signal came
    bool cancelled = false;
    // What each probe read: "8051 read none, AVR read FF,FF,FF".
    std::string signatures;
};

struct RunOutcome {
    // The jobs folded into one (its device is never nullptr).
    JobResult result;
    // Why the run stopped between two jobs, which ran without a fault.
    std::optional<Failure> stopped;
};

class JobRunner {
public:
    // Port trouble goes to `messages`; an SPI controller is reached through `spidev`.
    JobRunner(Clock& clock, MessageCollector& messages, SpidevCalls& spidev = KernelSpidev());
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    const Programmer& Engine() const { return engine_; }
    // The language of the engine's log.
    void SetLanguage(Language language) { engine_.SetLanguage(language); }
    void ReportTo(JobOutput& output) { engine_.SetNotificationTarget(&output); }

    // Sets the engine up as the command line and the settings say, with `library` to
    // detect in, and opens the port. `virtualTime`: the waits skip time, which only
    // the simulated port may do.
    std::optional<Failure> OpenPort(const CommandLine& commandLine, const Settings& settings,
                                    const DeviceLibrary& library, const FileLocations& files, bool virtualTime);

    // Whether an algorithm programs `device`, and whether its family answers no
    // signature in serial programming mode.
    bool Programs(const DeviceRecord& device) const { return engine_.HasFamily(device.fid); }
    bool Signatureless(const DeviceRecord& device) const { return engine_.SignatureLength(device.fid) == 0; }
    // The names of the library's devices whose family reads no signature (and that
    // have no EEPROM, with `withoutEepromOnly`).
    std::vector<std::string> SignaturelessDevices(const DeviceLibrary& library, bool withoutEepromOnly = false) const;
    bool KeepsUndefinedFlash(const DeviceRecord& device) const { return engine_.KeepsUndefinedFlash(device.fid); }
    // Why the open port cannot program `device` at all (a programmer that cannot hold
    // its family's reset level or send its frames); nullopt when it can.
    std::optional<std::string> CannotDrive(const DeviceRecord& device) const;
    // The library's device of the signature `signature`, or nullptr.
    const DeviceRecord* DeviceOfSignature(std::string_view signature) const {
        return engine_.FindBySignature(signature);
    }

    // One probe per kind of chip, logged to `output` but not shown.
    Detection DetectAnyDevice(JobOutput& output);
    // What the chip holds now, read by a job of its own that changes nothing (and
    // shows nothing); nullopt when the family cannot read its settings or the read
    // failed.
    std::optional<std::uint32_t> ReadCurrentSettings(const JobPlan& plan, JobOutput& output);
    // The plan's jobs with the files `inputs`, up to the first that fails.
    RunOutcome Run(const JobPlan& plan, const JobInputs& inputs, JobOutput& output);

    // Saves the simulated chip to the --sim-state file, if there is one; the cable
    // would save it when it closes, but could not say that it failed.
    std::optional<Failure> SaveSimState();

private:
    std::optional<Failure> ConfigureEngine(const CommandLine& commandLine, const Settings& settings,
                                           const FileLocations& files, std::string& cableFile);
    std::optional<Failure> AttachSimState(const std::string& port);
    JobRequest Request(const JobPlan& plan, const DeviceRecord& device, std::uint32_t steps) const;
    // Runs one job; the warnings it logged about the programmer go to stderr at once,
    // whether or not its log is shown.
    JobResult RunEngine(JobRequest request);

    MessageCollector& messages_;
    PortOpener opener_;
    sim::Simulator simulator_{opener_};
    Programmer engine_;
    StopSignals stopSignals_{engine_};
    std::string simState_;
};

}  // namespace pravix::cli
