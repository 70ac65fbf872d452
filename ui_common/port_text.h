#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "port/port_opener.h"

namespace pravix {

// The line that says which port a desktop program works on: "并口 0x378: /dev/parport0",
// "并口 0x378: sim:ATmega8 (模拟器件)", "GPIO 下载线: gpio:/dev/gpiochip0". `device` is what the port reached ("io" for
// direct I/O), `kind` what it is; a bench run on the simulator must never pass for a
// real one.
QString PortInUseText(std::uint16_t base, PortKind kind, const std::string& device);

// The port layer explains a failed open in English for the command line and the
// developer trace; the desktop programs speak Chinese, so their boxes and logs carry
// the same explanation in Chinese. Unknown text (an errno string) passes unchanged.
QString ChinesePortError(const QString& english);

}  // namespace pravix
