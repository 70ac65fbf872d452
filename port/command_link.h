#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pravix {

// The memories a programmer may read or write in blocks of its own.
enum class BlockMemory : std::uint8_t { Flash, Eeprom };

// What a programmer has to tell the person running the job, beyond a failed call.
enum class LinkNotice : std::uint8_t {
    None,
    // The firmware ignores the clock setting: its slow-clock jumper decides, and the
    // rate without the jumper is faster than a chip on its 1 MHz factory clock takes,
    // while a slower clock was asked for.
    ClockSetByJumper,
};

// A programmer that takes whole serial-programming frames instead of pin changes: a
// USB programmer's raw transmit, a serial programmer's universal command, a kernel
// SPI controller's transfer. It clocks MOSI, SCK and MISO itself; the serial line
// hands it the frames and the reset level, and the line delay as a clock rate.
//
// Every call runs on the job worker. A failed call is a refused access, as a failed
// register access is on a port: the engine fails the job on it.
class CommandLink {
public:
    virtual ~CommandLink() = default;

    // Whether the programmer can hold RST at this level for a whole session (the
    // 8051 parts are held in reset with RST high, the AVR parts with RST low). A job
    // for a family it cannot hold is refused before anything is sent.
    virtual bool HoldsReset(bool activeHigh) const = 0;
    // Whether it sends frames of `bytes` bytes (the 8051 parts without a signature
    // take frames of three); a job for a family whose frames it cannot send is
    // refused before anything is sent.
    virtual bool TakesFrameBytes(int /*bytes*/) const { return true; }
    // Drives RST (true = electrically high).
    virtual bool SetReset(bool high) = 0;
    // Clocks `out` to the chip, mode 0, MSB first, and fills `in` (as long as `out`)
    // with the bytes clocked back. `out` may hold several frames one after another.
    virtual bool Transfer(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) = 0;
    // The most bytes one Transfer carries in one round trip; the serial line splits
    // longer queues.
    virtual std::size_t TransferBytes() const = 0;
    // Asks for SCK at no more than `hz` (SckHzForDelay); the programmer takes the
    // fastest rate it has at or below that. 0 = the programmer's fastest.
    virtual bool SetClockHz(std::uint32_t hz) = 0;

    // Block operations of the AVR serial-programming frames, for programmers that run
    // them on their side of the round trip. False from one that offers none, with
    // nothing sent; the algorithms then send the single frames.
    virtual bool OffersBlocks() const { return false; }
    // The bytes one ReadBlock should carry: about one round trip's worth.
    virtual std::size_t BlockBytes() const { return 256; }
    // Reads out.size() bytes from byte address `address` on.
    virtual bool ReadBlock(BlockMemory /*memory*/, std::int32_t /*address*/, std::span<std::uint8_t> /*out*/) {
        return false;
    }
    // Loads one Flash page (`page`, pageBytes of it, at byte address `address`, a
    // multiple of the page size), commits it and returns once the chip has had the
    // longest page write time: the verify stage reads it back. False is a page the
    // chip did not take, not a refused access: the write fails at `address`.
    virtual bool WritePage(std::int32_t /*address*/, std::span<const std::uint8_t> /*page*/) { return false; }
    // The most bytes one WriteEepromBlock carries; 0 from a programmer without an
    // EEPROM block write.
    virtual std::size_t EepromBlockBytes() const { return 0; }
    // Writes `bytes` to the EEPROM from byte address `address` on, each byte a byte
    // write followed by the programmer's own wait, and returns once the last has had
    // its wait. Nothing is read back: the caller does that.
    virtual bool WriteEepromBlock(std::int32_t /*address*/, std::span<const std::uint8_t> /*bytes*/) {
        return false;
    }

    // Whether the programmer pulses RST and waits for the chip itself whenever it
    // enters programming mode, SetReset only telling it the level: then a wait of
    // ours after a reset waits for nothing.
    virtual bool SettlesReset() const { return false; }
    // A notice for the job's log, each given once for as long as the programmer is
    // open; None when there is nothing (more) to tell.
    virtual LinkNotice TakeNotice() { return LinkNotice::None; }
};

// The SCK rate a line delay stands for. On a bit-banged cable a bit is two states of
// `delayUs` each, so a smart programmer is asked for the same bit time; a delay of 0
// (the fastest speed setting) asks for the programmer's fastest. Any delay of two
// microseconds or more asks for at most 250 kHz, a quarter of the 1 MHz a factory-fresh
// AVR runs at, which every chip these programmers meet can take.
constexpr std::uint32_t SckHzForDelay(std::int32_t delayUs) {
    if (delayUs <= 0) return 0;
    return static_cast<std::uint32_t>(500000 / delayUs);
}

}  // namespace pravix
