#include "port/gpio/gpio_cable.h"

#include <vector>

#include "port/gpio/gpio_chip_lines.h"
#include "port/line_io.h"
#include "port/port_opener.h"

namespace pravix {

namespace {

class GpioCable final : public PortIo, public LineIo {
public:
    GpioCable(std::unique_ptr<GpioChipLines> chip, const LineMap& map)
        : chip_(std::move(chip)), map_(map) {}

    // No registers: a program that only knows them sees every access refused.
    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    LineIo* Lines() override { return this; }

    bool SetLine(CableLine line, bool high) override {
        const int offset = LineOf(map_, line);
        if (offset < 0) return true;  // the cable has no such line
        return chip_->Set(offset, high ? 1 : 0);
    }

    bool SetMosiAndSck(bool mosi, bool sck) override {
        if (map_.mosi < 0 || map_.sck < 0) return SetLine(CableLine::Mosi, mosi) && SetLine(CableLine::Sck, sck);
        return chip_->SetPair(map_.mosi, mosi ? 1 : 0, map_.sck, sck ? 1 : 0);
    }

    bool ReadMiso(bool& high) override {
        if (map_.miso < 0) {
            high = false;
            return true;
        }
        const int level = chip_->Get(map_.miso);
        if (level < 0) return false;
        high = level != 0;
        return true;
    }

private:
    std::unique_ptr<GpioChipLines> chip_;
    LineMap map_;
};

// Every line of the map, named as the cable file names it, at the level it may take
// before the first job (OpenLevel), RST where the target's own pull resistor holds it.
std::vector<GpioLineUse> LinesOf(const CableConfig& cable) {
    const LineMap& map = cable.gpio;
    const auto at = [&cable](CableLine line) { return OpenLevel(cable, line); };
    return {
        // MOSI and SCK in one request, so that a bit's data and clock edge are one call.
        {map.mosi, "MOSI", true, at(CableLine::Mosi), true},
        {map.miso, "MISO", false, 0},
        {map.sck, "SCK", true, at(CableLine::Sck), true},
        {map.rst, "RST", true, GpioLineUse::kRestingLevel},
        {map.le, "LE", true, at(CableLine::Le)},
        {map.le2, "LE2", true, at(CableLine::Le2)},
        {map.oe, "OE", true, at(CableLine::Oe)},
        {map.oe2, "OE2", true, at(CableLine::Oe2)},
        {map.r1, "R1", true, at(CableLine::R1)},
        {map.r2, "R2", true, at(CableLine::R2)},
    };
}

}  // namespace

std::unique_ptr<PortIo> OpenGpioCable(std::string_view chipPath, const CableConfig& cable,
                                      std::string& error) {
    const std::vector<GpioLineUse> lines = LinesOf(cable);
    GpioError fault;
    std::unique_ptr<GpioChipLines> chip = GpioChipLines::Open(std::string(chipPath), lines, fault);
    if (!chip) {
        error = DescribeGpioError(fault);
        return nullptr;
    }
    return std::make_unique<GpioCable>(std::move(chip), cable.gpio);
}

void RegisterGpioCable(PortOpener& opener) {
    opener.Register("gpio", PortKind::Gpio,
                    [](std::string_view chipPath, const PortOpenRequest& request, std::string& error) {
                        return OpenGpioCable(chipPath, request.Cable(), error);
                    });
}

}  // namespace pravix
