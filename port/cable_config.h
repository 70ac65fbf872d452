#pragma once

#include <string>

#include "platform/ini_profile.h"
#include "platform/program_dir.h"
#include "port/line_io.h"

namespace pravix {

// A line of a cable that is not on a parallel port has no such line: GPIO line 0
// and FTDI bit 0 are real lines, so "not wired" cannot be 0 as it is for a pin.
inline constexpr int kLineNotWired = -1;

// Which line of a GPIO chip (its line offset) or of an FTDI chip's bit-bang port (bit
// 0 to 7) carries each programming line. The keys in the cable file are those of the
// parallel-port map, in a section of their own per kind ([gpio], [ftdi]); the LE and
// OE levels are the cable's, shared by every kind.
struct LineMap {
    int mosi = kLineNotWired;
    int miso = kLineNotWired;
    int rst = kLineNotWired;
    int sck = kLineNotWired;
    int le = kLineNotWired;
    int le2 = kLineNotWired;
    int oe = kLineNotWired;
    int oe2 = kLineNotWired;
    int r1 = kLineNotWired;
    int r2 = kLineNotWired;
};

// A Raspberry Pi's SPI0 pins on its 40-pin header, as gpiochip0 numbers them (BCM
// numbering): MOSI GPIO10 (header pin 19), MISO GPIO9 (21), SCK GPIO11 (23), and
// the chip's reset on GPIO25 (22), the reset line the usual Pi-to-AVR ISP wiring
// uses. Not GPIO8 (CE0, pin 24): the kernel's SPI driver holds it as its chip select
// whenever SPI is enabled, so asking for it would find the line busy. All four sit
// beside ground on header pin 20 or 25. No latch or buffer on a direct wiring.
inline constexpr LineMap kDefaultGpioMap{.mosi = 10, .miso = 9, .rst = 25, .sck = 11};

// An FT232R's bit-bang port as adapters break it out: SCK on TXD (bit 0), MISO on RXD
// (bit 1), MOSI on RTS# (bit 2), RST on DTR# (bit 4). TXD, RXD, RTS and DTR are on
// nearly every FT232R adapter's header, and this is the assignment the usual AVR
// programming tools take for a bare FT232R. On an FT2232 or FT232H the same bits
// are ADBUS0 to ADBUS7 of the channel used.
inline constexpr LineMap kDefaultFtdiMap{.mosi = 2, .miso = 1, .rst = 4, .sck = 0};

// A kernel SPI controller clocks MOSI, MISO and SCK itself; the chip's reset goes on
// a GPIO line, by default the one a GPIO cable's map takes (GPIO25 on a Raspberry Pi).
struct SpiReset {
    std::string chip = "/dev/gpiochip0";
    int rst = kDefaultGpioMap.rst;
};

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
    // The same cable's lines when it hangs on a GPIO chip or an FTDI chip instead.
    LineMap gpio = kDefaultGpioMap;
    LineMap ftdi = kDefaultFtdiMap;
    SpiReset spi;
};

// The parallel-port pin, or the map's line, that carries `line`.
int PinOf(const CableConfig& cable, CableLine line);
int LineOf(const LineMap& map, CableLine line);
// The key that names `line` in the cable file ("MOSI", "SCK", ...).
const char* LineKey(CableLine line);
// The level `line` takes when a GPIO or FTDI cable opens, before the first job: the
// clock, data and R lines low, the latch open as the engine will set it anyway, a
// buffer shut so that the target runs on its own. RST has none: it rests where the
// target's own pull resistor holds it, which the backend reads.
int OpenLevel(const CableConfig& cable, CableLine line);

// The programmer's cable file, in its program directory, when the settings name none.
inline constexpr const char* kDefaultCableFileName = "ispconfig.ini";
// Where that file is for a program whose files `files` finds: the user's own copy,
// else the shipped one.
std::string DefaultCableFile(const FileLocations& files);
// The cable file's sections: the parallel-port pins, the LE and OE levels, and the
// line maps.
inline constexpr const char* kPinSection = "引脚控制";
inline constexpr const char* kLatchSection = "锁存控制(LE)";
inline constexpr const char* kOutputSection = "输出控制(OE)";
inline constexpr const char* kGpioSection = "gpio";
inline constexpr const char* kFtdiSection = "ftdi";
// The SPI programmer's reset line: "CHIP" (a GPIO chip's path) and "RST" (its line).
inline constexpr const char* kSpiSection = "spi";

// Reads the cable file (GBK INI; UTF-8 is accepted too). Every value missing from
// the file, and every value of a missing file, keeps its value in `defaults`. A line
// map value below -1 reads as not wired.
CableConfig ReadCableConfig(const std::string& path, const CableConfig& defaults = CableConfig{});
// The same from a file already read.
CableConfig ReadCableConfig(const ProfileFile& file, const CableConfig& defaults = CableConfig{});

}  // namespace pravix
