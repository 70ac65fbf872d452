#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "sim/sim_cable.h"

// A stand-in for libgpiod, linked into the tests instead of the real library: the
// gpiod_* functions the GPIO backend calls act on the chips declared here, so every
// path of the backend runs down to the library calls without a kernel GPIO chip.
namespace pravix::fake_gpiod {

// Whatever is wired to a fake chip's lines.
class LineHardware {
public:
    virtual ~LineHardware() = default;
    // A requested output now drives `level`.
    virtual void OutputChanged(int offset, int level) = 0;
    // The level an input line sees (called only for lines something may drive).
    virtual int InputLevel(int offset) = 0;
};

struct FakeChip {
    // How the chip is set up; change these before the code under test opens it.
    std::string path;
    std::string label = "fake-gpio";
    int lineCount = 32;
    // gpiod_chip_open fails with this errno (0 = it opens).
    int openErrno = 0;
    // Lines another program or a kernel driver holds, with the consumer the kernel
    // shows for them ("" = none given).
    std::map<int, std::string> heldElsewhere;
    // False for kernels before bias flags existed: a request with one fails (EINVAL).
    bool biasSupported = true;
    // The chip goes away (ENODEV from then on) after this many more value calls;
    // negative = never.
    std::int64_t goneAfterValueCalls = -1;
    LineHardware* hardware = nullptr;
    // Virtual time each gpiod_line_set_value/get_value takes, as a line request
    // (an ioctl) does on a real chip.
    VirtualClock* clock = nullptr;
    std::int64_t callNs = 1000;

    // What the code under test did.
    std::map<int, int> levels;              // every output's level, kept after release
    std::map<int, std::string> consumers;   // lines requested now, and by whom
    std::map<int, int> requestFlags;        // flags of the last request of each line
    std::map<int, bool> requestedAsOutput;  // direction of the last request of each line
    int opens = 0;
    int closes = 0;
    int requests = 0;
    int releases = 0;
    std::int64_t valueCalls = 0;
    bool gone = false;
    std::int64_t pendingNs = 0;
};

// Declares a chip at `path` (replacing one declared there before).
FakeChip& AddChip(const std::string& path, int lineCount = 32);
// The chip declared at `path`, nullptr when none is.
FakeChip* FindChip(const std::string& path);
// Forgets every chip; a chip still open stays valid until it is closed.
void ResetChips();

// Wires fake GPIO lines to the pins of a simulated cable: each offset stands for the
// DB-25 pin its entry names, so the cable's chip sees the outputs and answers on MISO.
// Read as an input, the RST line rests where the chip's own pull resistor holds it.
class SimCableLines final : public LineHardware {
public:
    SimCableLines(sim::SimCable& cable, std::map<int, int> pinOfOffset)
        : cable_(cable), pinOfOffset_(std::move(pinOfOffset)) {}
    void OutputChanged(int offset, int level) override;
    int InputLevel(int offset) override;

private:
    sim::SimCable& cable_;
    std::map<int, int> pinOfOffset_;
    sim::PinLevels outputs_ = 0;
};

// A target wired straight to a GPIO header: the simulated chip `device` on the lines
// of a fake chip declared at `path`, each line where the default [gpio] map puts its
// signal, with no latch or buffer between. Line calls take `callNs` of `clock`.
class SimHeader {
public:
    SimHeader(const std::string& path, std::string_view device, VirtualClock& clock,
              std::int64_t callNs = 1000);
    FakeChip& Chip() const { return *chip_; }
    sim::SimCable& Cable() { return cable_; }

private:
    sim::SimCable cable_;
    SimCableLines lines_;
    FakeChip* chip_;
};

}  // namespace pravix::fake_gpiod
