#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "port/cable_config.h"
#include "sim/sim_cable.h"
#include "sim/sim_port_io.h"

namespace pravix::sim {

// Makes "sim:..." in the "device" setting open the simulated cable and chip. Every
// program calls this once at start-up, before it opens its port.
void RegisterSimulator();

// The wiring of the simulated cables opened from now on. It starts as the default
// cable map; a program whose cable file says otherwise passes what it read here
// before it opens the port, so the simulated cable is wired as its file describes:
//     sim::SetSimulatedCable(ReadCableConfig(cableFile));
// (A port already open keeps its cable; CableOf(io)->SetWiring rewires that one.)
void SetSimulatedCable(const CableConfig& wiring);
CableConfig SimulatedCable();

// Builds the simulated port for the text after "sim:":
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
std::unique_ptr<SimPortIo> OpenSimulator(std::string_view spec, std::string& error);

// Makes `path` the state file of the cable's chip for this process: takes the file
// (see StateFileLock), loads the chip from it unless it is empty (a new file), and
// has the cable save the chip there when it is destroyed. False, with `error` saying
// why, when the file is in use or holds no state of this chip. A cable without a
// chip has nothing to keep: true.
bool AttachStateFile(SimCable& cable, const std::string& path, std::string& error);

// The cable of a port that OpenSimulator built; nullptr for any other PortIo.
SimCable* CableOf(PortIo* io);

}  // namespace pravix::sim
