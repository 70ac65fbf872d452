#pragma once

#include <cstdint>
#include <string>

#include "platform/ini_profile.h"
#include "port/port_opener.h"

namespace pravix {

// Why a cable file cannot describe the cable a port drives. The reader takes any
// file (a missing key, or one that holds no number, keeps its default); this says,
// before the port drives anything, what in it would make every job fail as "no chip
// answers" or drive lines the user never meant.
enum class CableFault : std::uint8_t {
    None,
    NotText,     // binary, UTF-16 or NUL bytes (`text` says which, `line` where)
    BadLine,     // a line that is no section, no key=value and no comment: cut off
                 // or damaged (`line`)
    NoEntries,   // the file is there but gives no value of the map: empty, or cut
                 // off before its first key
    Unwired,     // a programming line (MOSI, MISO, SCK, RST) is not wired (`key`)
    NotAPin,     // a parallel-port pin outside 0 to 17 (`key`, `value`)
    NotAnOutput, // an output line on one of the port's input pins (`key`, `value`)
    NotANumber,  // a value that is no number (`key`, `given`): it would read as the
                 // key's default, which the user never chose
};

struct CableError {
    CableFault fault = CableFault::None;
    IniTextFault text = IniTextFault::None;
    int line = 0;
    const char* section = "";  // UTF-8, as the file names it
    const char* key = "";
    int value = 0;
    std::string given;  // NotANumber: the value as the file gives it
    // The line may be left unwired (0 on the parallel port): LE, OE, R1 and the like.
    bool mayBeUnwired = false;
};

// Checks the cable file at `path` as a port of `kind` reads it: the pin map for a
// parallel or simulated port, [gpio] for a GPIO chip, [ftdi] for an FTDI chip (whose
// bit range the backend checks when it opens). A missing file is no fault: it
// stands for the default cable.
CableError CheckCableFile(const std::string& path, PortKind kind);

}  // namespace pravix
