#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_profile.h"
#include "port/cable_config.h"
#include "port/parallel_port.h"

namespace pravix {

namespace sim {
class Simulator;
}

// The cable types the tester knows, in the order of its cable list.
enum CableType : int {
    CABLE_NORVIK = 1,             // pin map from the tester's cable file
    CABLE_ATMEL_BYTEBLASTER = 2,  // built-in map
    CABLE_ALTERA_BYTEBLASTER = 3, // built-in map
};

// The tester's cable file, kept with the user's files (FileLocations::UserFile). Same format as the programmer's,
// with a section "ISP" whose key "device" chooses the port as the programmer's
// setting of that name does.
inline constexpr const char* kTesterCableFileName = "Norvik.ini";
// The tester always works on the first parallel port.
inline constexpr std::uint16_t kTesterPortBase = 0x378;

// The pin map the tester assumes when its cable file says nothing. It differs from the
// programmer's default map (MOSI, SCK and the latch's resting level).
CableConfig TesterDefaultMap();

// The tester's map from its cable file: the keys it reads, each with the default of
// `TesterDefaultMap`. A value its key cannot take (no number, or no pin of the
// connector) reads as that default and is added to *bad (when given).
CableConfig ReadTesterMap(const ProfileFile& file, std::vector<IniBadNumber>* bad);

// A data or control register as typed: empty (0), one or two hexadecimal digits.
// Anything else (blanks, prefixes, a third character) is no value.
std::optional<std::uint8_t> ParseRegisterText(std::string_view text);

// Drives the programming lines of one cable type by hand. Each of MOSI, SCK and RST
// is followed by a latch pulse, so that a cable with a transparent latch passes the
// new level on to the chip; MISO is read after such a pulse.
class CableDriver : public ParallelPort {
public:
    // The port the cable file names is opened through `opener`, and a failure to
    // open it is reported to `messages`; `simulator` (may be nullptr) is asked for the
    // simulated cable behind it, so that the cable is wired as the chosen type says.
    // All must outlive the driver.
    CableDriver(std::string cableFile, const PortOpener& opener, MessageSink& messages,
                const sim::Simulator* simulator = nullptr);

    // Makes SelectCable use `io` instead of opening the port (tests, benches).
    void UsePort(std::unique_ptr<PortIo> io) { givenPort_ = std::move(io); }

    // Opens the port first when `openPort` is set (its failure has been shown to the
    // user by then, and the driver works on without hardware). Then loads the map of
    // `type`: the cable file is read afresh each time, so edits to it apply the next
    // time that cable is chosen.
    void SelectCable(int type, bool openPort);

    // The port the cable file names ("" for the automatic choice).
    std::string ChosenPort() const;
    // Makes `device` the cable file's port and opens it; false, with the file and the
    // port as they were, when the file cannot be written.
    bool ChoosePort(const std::string& device);

    void SetMosiLine(int level);
    void SetSckLine(int level);
    void SetRstLine(int level);
    // Non-zero when MISO is high; 0 for a MISO on no input pin.
    int ReadMisoLine();

    const std::string& CableFile() const { return cableFile_; }
    // What the last read of the cable file found that its keys cannot take; empty
    // for the built-in maps.
    const std::vector<IniBadNumber>& BadValues() const { return badValues_; }
    // The map in the form the simulated cable takes. The tester never drives OE, LE2
    // or OE2, so the map has none.
    CableConfig Wiring() const;

    int cableType = CABLE_NORVIK;
    // The chosen cable's lines; the tester uses none of its OE, LE2 or OE2.
    CableConfig map{.mosi = 0, .miso = 0, .rst = 0, .sck = 0, .le = 0, .oe = 0, .r1 = 0, .r2 = 0,
                    .leEnable = 0, .leDisable = 0, .spi = {}};

protected:
    PortOpenRequest OpenRequest(std::uint16_t base) const override;

private:
    void OpenTesterPort();
    void DriveLine(int pin, int level);
    void PulseLatch();

    std::string cableFile_;
    std::vector<IniBadNumber> badValues_;
    const sim::Simulator* simulator_;
    std::unique_ptr<PortIo> givenPort_;
};

}  // namespace pravix
