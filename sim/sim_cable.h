#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "port/cable_config.h"
#include "sim/sim_chip.h"
#include "sim/sim_port_io.h"
#include "sim/state_file_lock.h"

namespace pravix::sim {

enum class MisoFault : std::uint8_t { None, StuckLow, StuckHigh };

// A download cable as the usual ones are built: MOSI, SCK and RST pass an output
// buffer (OE) and a transparent latch (LE) on their way to the chip, MISO comes
// straight back to its port pin. The chip's inputs follow the port only while every
// wired OE line is at its enable level and every wired LE line at its; otherwise the
// chip keeps seeing what it saw last. Which pin carries which line is the cable's
// wiring, a CableConfig like the one the programs read from their cable file.
class SimCable final : public PortHardware {
public:
    // `chip` nullptr: nothing on the cable, MISO floats (reads high).
    SimCable(const CableConfig& wiring, std::unique_ptr<SimChip> chip);
    // Saves the chip's state when a state path is set.
    ~SimCable() override;

    void OutputsChanged(PinLevels outputs) override;
    PinLevels Inputs() override;

    SimChip* Chip() const { return chip_.get(); }
    const CableConfig& Wiring() const { return wiring_; }
    void SetWiring(const CableConfig& wiring);
    bool OutputsEnabled() const { return GateOpen(outputs_); }

    // Faults. A stuck MISO stands for a cable with no chip behind it.
    void SetMisoFault(MisoFault fault) { misoFault_ = fault; }
    // The cable comes out of the port after this many more port accesses (0 = at
    // once, negative = never): the chip falls back to its idle lines and every input
    // floats high.
    void UnplugAfter(std::int64_t accesses);
    bool Plugged() const { return plugged_; }

    // Where the chip's state is saved when the cable is destroyed ("" = not saved).
    void SetStatePath(std::string path) { statePath_ = std::move(path); }
    // Held until the cable is destroyed, after its last save.
    void KeepStateLock(std::unique_ptr<StateFileLock> lock) { stateLock_ = std::move(lock); }
    const std::string& StatePath() const { return statePath_; }
    // Where the cable writes, when it is destroyed, how it left the chip: whether its
    // buffer still drives the chip's lines, the chip is held in reset, or it is still
    // in programming mode ("" = not written). For tests of programs that end early.
    void SetLinesReportPath(std::string path) { linesReportPath_ = std::move(path); }

private:
    void WriteLinesReport() const;
    bool GateOpen(PinLevels outputs) const;
    bool LineLevel(PinLevels outputs, int pin, bool idle) const;
    void Deliver(PinLevels outputs);
    void Unplug();
    bool CountAccess();

    CableConfig wiring_;
    std::unique_ptr<SimChip> chip_;
    PinLevels watched_ = 0;
    PinLevels outputs_ = 0;
    bool seenOutputs_ = false;
    bool plugged_ = true;
    std::int64_t unplugCountdown_ = -1;
    MisoFault misoFault_ = MisoFault::None;
    std::string statePath_;
    std::unique_ptr<StateFileLock> stateLock_;
    std::string linesReportPath_;
};

}  // namespace pravix::sim
