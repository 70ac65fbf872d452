#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "port/port_io.h"

namespace pravix {

class PortOpener;

// The serial speed the programmer sketch runs at unless the port text names another.
inline constexpr int kArduinoIspBaud = 19200;

// Makes "arduino:/dev/ttyACM0" (or "arduino:/dev/ttyUSB0:BAUD") open a board running
// the ArduinoISP sketch as a programmer. Every serial timeout runs on the request's
// clock.
void RegisterArduinoIsp(PortOpener& opener);

// A board running the ArduinoISP sketch, spoken to in the STK500 version 1 protocol
// over its serial port (PortIo::Commands): the universal command for each frame,
// paged reads and page writes (Flash and EEPROM) for the blocks. Opening the port
// resets the board; the open waits for it, syncs, and checks the sign-on, so that a
// bootloader or another sketch is never taken for a programmer. nullptr with `error`
// saying what failed and what to do about it ("no programmer answers on
// /dev/ttyACM0").
std::unique_ptr<PortIo> OpenArduinoIsp(std::string_view portText, Clock& clock, std::string& error);

}  // namespace pravix
