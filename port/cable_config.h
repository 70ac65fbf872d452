#pragma once

#include <string>

namespace pravix {

// Which port pin carries each programming line, and the levels that switch the
// cable's output buffer (OE) and latch (LE). Pin 0 = the cable has no such line.
struct CableConfig {
    int mosi = 2;
    int miso = 15;
    int rst = 16;
    int sck = 5;
    int le = 17;
    int le2 = 0;
    int oe = 1;
    int oe2 = 0;
    int r1 = 3;
    int r2 = 4;
    int leEnable = 1;
    int leDisable = 1;
    int oeEnable = 0;
    int oeDisable = 1;
};

// The programmer's cable file, in its program directory, when the settings name none.
inline constexpr const char* kDefaultCableFileName = "ispconfig.ini";

// Reads the cable file (GBK INI; UTF-8 is accepted too). Every value missing from
// the file, and every value of a missing file, keeps its value in `defaults`.
CableConfig ReadCableConfig(const std::string& path, const CableConfig& defaults = CableConfig{});

}  // namespace pravix
