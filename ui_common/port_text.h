#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string>

#include "platform/message_catalog.h"
#include "port/port_opener.h"

namespace pravix {

// The pieces of the port line, in both languages.
enum class PortText {
    Gpio,
    Ftdi,
    Parallel,
    NotOpen,
    DirectIo,
    SimulatedCable,
    SimulatedDevice,
    Programmer,
    CableOpened,
    ProgrammerOpened,
    kCount
};
std::span<const CatalogEntry<PortText>> PortTexts();

// The line that says which port a desktop program works on: "并口 0x378: /dev/parport0",
// "并口 0x378: sim:ATmega8 (模拟器件)", "GPIO 下载线: gpio:/dev/gpiochip0". `device` is what the port reached ("io" for
// direct I/O), `kind` what it is; a bench run on the simulator must never pass for a
// real one.
QString PortInUseText(std::uint16_t base, PortKind kind, const std::string& device,
                      Language language = Language::Chinese);

// The start-up log's line for the port's open when what is behind it is a download
// cable or a programmer; empty for a parallel port and the simulated cable, whose
// lines are the window's own.
QString CableOrProgrammerOpenLine(PortKind kind, bool opened, Language language);

// The port layer explains a failed open in English for the command line and the
// developer trace; the desktop programs speak Chinese, so their boxes and logs carry
// the same explanation in Chinese. Unknown text (an errno string) passes unchanged.
QString ChinesePortError(const QString& english);

// The explanation in the reader's language: the port layer's own English, or the
// Chinese of ChinesePortError.
QString PortErrorText(const QString& english, Language language);

}  // namespace pravix
