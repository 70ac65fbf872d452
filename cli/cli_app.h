#pragma once

#include "cli/command_line.h"

namespace pravix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitJobFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs what the command line asks for against the port and files it names, printing
// to stdout and stderr. Returns the exit status.
int RunCommandLine(const CommandLine& commandLine);

}  // namespace pravix::cli
