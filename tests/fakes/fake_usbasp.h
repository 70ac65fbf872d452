#pragma once

// A USB bus of USBasp programmers for the USBasp's tests and benchmark: the libusb
// functions the programmer calls, defined here instead of in libusb, over devices
// held in memory. Each device runs the firmware's vendor requests in front of a
// simulated chip on its wires, as the firmware does them: connect pulses RST and
// holds it low, block reads send one read frame a byte, a block write loads the page
// and commits it when the page fills or on the last block, then waits out the write,
// and an EEPROM block write sends each byte's write frame and waits a fixed 9.6 ms
// after it.
// Firmware without the SCK option answers that request with nothing and clocks at
// its jumper's rate.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/fakes/chip_wire.h"

namespace pravix::fake_usbasp {

struct Request {
    std::uint8_t type;
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    std::vector<std::uint8_t> data;  // what went out, or what came back
};

struct Device {
    std::uint16_t vendorId = 0x16C0;
    std::uint16_t productId = 0x05DC;
    std::string vendor = "www.fischl.de";
    std::string product = "USBasp";
    int bus = 1;
    int address = 5;
    bool permissionDenied = false;
    // Firmware that takes the SCK option; without it the jumper's rate holds.
    bool sckOption = true;
    // The device leaves the bus after this many more requests (negative = never).
    long unplugAfterRequests = -1;
    // Virtual time of one control transfer's round trip.
    std::chrono::microseconds roundTrip{0};

    std::unique_ptr<test::ChipWire> wire{};
    std::vector<Request> requests{};
    long requestCount = 0;
    bool keepRequests = false;
    // The firmware's state.
    std::uint8_t sck = 0;
    std::uint32_t address32 = 0;
    bool longAddress = false;
    int pageCounter = 0;
};

// Puts a USBasp with `chip` (a simulated part's name, "" for none) on the bus.
Device& Plug(std::string_view chip, VirtualClock& clock, Device settings = {});
// Empties the bus; every test starts with this.
void Reset();
// How many libusb contexts and handles are open now.
int OpenContexts();
int OpenHandles();

}  // namespace pravix::fake_usbasp
