#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/failure.h"
#include "platform/clock.h"
#include "platform/program_dir.h"
#include "port/spi/spidev_programmer.h"

namespace pravix::cli {

// Runs what the command line asks for against the port and files it names, printing
// to stdout and stderr. With `virtualTime` every wait goes through a virtual clock,
// which only the simulated port may run on. Returns the exit status.
int RunCommandLine(const CommandLine& commandLine, bool virtualTime);

// What a run takes from outside its command line. The program gives the machine's
// own; a whole run on a programmer that is not plugged in takes a clock that the
// programmer's stand-in moves, a folder of its own, and the SPI controller's kernel
// calls answered by that stand-in.
struct RunSurroundings {
    Clock& clock;
    const FileLocations& files;
    SpidevCalls& spidev;
    // The waits skip time, which only the simulated port may do.
    bool virtualTime = false;
};
int RunCommandLine(const CommandLine& commandLine, const RunSurroundings& surroundings);

// The end of the --help text: which files this run reads, where, so that a user of
// an installed or a portable copy knows which one to edit.
std::string FilesText(const FileLocations& files);

}  // namespace pravix::cli
