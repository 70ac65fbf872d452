#include "sim/sim_cable.h"

#include <cstdio>

#include "platform/file_replace.h"

namespace pravix::sim {

namespace {
constexpr bool IsOutputPin(int pin) {
    return (pin >= 1 && pin <= 9) || pin == 14 || pin == 16 || pin == 17;
}
}  // namespace

SimCable::SimCable(const CableConfig& wiring, std::unique_ptr<SimChip> chip)
    : chip_(std::move(chip)) {
    SetWiring(wiring);
    // Until the port drives the buffer open the chip sees its lines at rest.
    if (chip_) chip_->SetLines(chip_->ResetInactiveLevel(), false, false);
}

SimCable::~SimCable() {
    WriteLinesReport();
    if (statePath_.empty() || !chip_) return;
    std::string error;
    if (!chip_->SaveState(statePath_, error)) {
        std::fprintf(stderr, "simulated chip: state not saved: %s\n", error.c_str());
    }
}

void SimCable::WriteLinesReport() const {
    if (linesReportPath_.empty()) return;
    std::string text = "outputs-enabled " + std::to_string(OutputsEnabled() ? 1 : 0) + "\n";
    if (chip_) {
        text += "in-reset " + std::to_string(chip_->InReset() ? 1 : 0) + "\n";
        text += "programming-enabled " + std::to_string(chip_->ProgrammingEnabled() ? 1 : 0) + "\n";
    }
    if (!ReplaceFileContents(linesReportPath_, text)) {
        std::fprintf(stderr, "simulated cable: cannot write %s\n", linesReportPath_.c_str());
    }
}

void SimCable::SetWiring(const CableConfig& wiring) {
    wiring_ = wiring;
    watched_ = PinBit(wiring.mosi) | PinBit(wiring.sck) | PinBit(wiring.rst) | PinBit(wiring.oe) |
               PinBit(wiring.oe2) | PinBit(wiring.le) | PinBit(wiring.le2);
    if (seenOutputs_) Deliver(outputs_);
}

void SimCable::UnplugAfter(std::int64_t accesses) {
    unplugCountdown_ = accesses;
    if (accesses == 0) Unplug();
}

void SimCable::Unplug() {
    if (!plugged_) return;
    plugged_ = false;
    unplugCountdown_ = -1;
    if (chip_) chip_->SetLines(chip_->ResetInactiveLevel(), false, false);
}

bool SimCable::CountAccess() {
    if (unplugCountdown_ > 0 && --unplugCountdown_ == 0) Unplug();
    return plugged_;
}

bool SimCable::LineLevel(PinLevels outputs, int pin, bool idle) const {
    // A line on a pin the port cannot drive floats; the chip's own pull resistor
    // holds it at rest.
    return IsOutputPin(pin) ? PinHigh(outputs, pin) : idle;
}

bool SimCable::GateOpen(PinLevels outputs) const {
    // A control line on an input pin floats high, like every undriven input.
    auto at = [&](int pin, int enableLevel) {
        if (pin == 0) return true;  // the cable has no such line
        const bool high = IsOutputPin(pin) ? PinHigh(outputs, pin) : true;
        return high == (enableLevel != 0);
    };
    return at(wiring_.oe, wiring_.oeEnable) && at(wiring_.oe2, wiring_.oeEnable) &&
           at(wiring_.le, wiring_.leEnable) && at(wiring_.le2, wiring_.leEnable);
}

void SimCable::Deliver(PinLevels outputs) {
    if (!chip_ || !GateOpen(outputs)) return;
    chip_->SetLines(LineLevel(outputs, wiring_.rst, chip_->ResetInactiveLevel()),
                    LineLevel(outputs, wiring_.sck, false), LineLevel(outputs, wiring_.mosi, false));
}

void SimCable::OutputsChanged(PinLevels outputs) {
    if (!CountAccess()) return;
    // Most register writes change MOSI or SCK; anything else is not the chip's business.
    const PinLevels changed = outputs ^ outputs_;
    outputs_ = outputs;
    if (seenOutputs_ && (changed & watched_) == 0) return;
    seenOutputs_ = true;
    Deliver(outputs);
}

PinLevels SimCable::Inputs() {
    if (!CountAccess()) return kInputPins;
    const int pin = wiring_.miso;
    if ((kInputPins & PinBit(pin)) == 0) return kInputPins;
    bool high = true;
    switch (misoFault_) {
        case MisoFault::StuckLow: high = false; break;
        case MisoFault::StuckHigh: high = true; break;
        case MisoFault::None: high = !(chip_ && chip_->DrivesMiso()) || chip_->Miso(); break;
    }
    return high ? kInputPins : (kInputPins & ~PinBit(pin));
}

}  // namespace pravix::sim
