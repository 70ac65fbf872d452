#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "port/cable_config.h"
#include "port/port_opener.h"
#include "sim/sim_cable.h"
#include "sim/sim_port_io.h"

namespace pravix::sim {

// Makes "sim:..." in the "device" setting open the simulated cable and chip through
// one PortOpener, and remembers the cables it opened, so that a program can reach the
// one behind its port (to rewire it, or to keep its chip) by the PortIo it holds.
// A program builds one beside its opener at start-up.
class Simulator {
public:
    // Registers the "sim" prefix with `opener`. The opener may outlive this object;
    // what it opens afterwards is simply no longer remembered.
    explicit Simulator(PortOpener& opener);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The cable behind `io` when this simulator opened it and it is still open;
    // nullptr for any other port.
    SimCable* CableOf(const PortIo* io) const;

private:
    struct Opened;
    std::shared_ptr<Opened> opened_;
};

// Builds the simulated port for the text after "sim:", its cable wired as
// request.cable says (the default map when nullptr), its time charged to and its
// chip's busy cycles read from request.clock, which it needs (without one it opens
// nothing):
//     NAME[,option]...
// NAME is a device of the chip catalogue (ChipCatalog(), any case) or "none" for a
// cable with nothing on it. Options:
//     state=PATH      load the chip from PATH if it exists; save it there when the
//                     port is closed (see sim_chip_state.cpp for the format)
//     lines=PATH      write how the cable left the chip's lines to PATH when the
//                     port is closed (see SimCable::SetLinesReportPath)
//     miso=low|high   MISO stuck at that level (a cable without a chip)
//     stuck=ADDR      the Flash byte at ADDR (decimal or 0x hex) never programs
//     fail-writes=N   the first N writes are accepted but change nothing
//     unplug=N        the cable comes out after N port accesses
//     access-ns=N     virtual time per register access (default 1000; 0 = none)
//     clock=none|external
//                     whether the board has a clock or crystal for the chip (default
//                     none). Without one, an ATmega whose fuses select an outside clock
//                     no longer answers after its next reset.
// The chip starts blank (memories 0xFF), with the factory fuses. It locks out as a
// real one does: SPIEN cannot be unprogrammed over the serial link, and once
// RSTDISBL or DWEN is programmed (or an outside clock is missing, see clock=) the
// chip never enters programming mode again after its next reset; it leaves MISO
// floating, so every read gives 0xFF. The state file keeps the fuses, and so the
// lock-out. nullptr with `error` saying what was wrong.
std::unique_ptr<SimPortIo> OpenSimulator(std::string_view spec, const PortOpenRequest& request,
                                         std::string& error);

// Makes `path` the state file of the cable's chip for this process: takes the file
// (see StateFileLock), loads the chip from it unless it is empty (a new file), and
// has the cable save the chip there when it is destroyed. False, with `error` saying
// why, when the file is in use or holds no state of this chip. A cable without a
// chip has nothing to keep: true.
bool AttachStateFile(SimCable& cable, const std::string& path, Clock& clock, std::string& error);

// The cable of a port that OpenSimulator built.
SimCable* CableOf(const SimPortIo& port);

}  // namespace pravix::sim
