#include "algorithms/mcu51_algorithms.h"

#include "port/serial_line.h"

namespace pravix {
namespace {

// The power-up reset must settle before and after RST rises.
constexpr std::int32_t kResetSettleMs = 10;
constexpr std::int32_t kChipEraseMs = 500;
constexpr std::int32_t kLockBitWriteMs = 1;
// The read-back polls without waiting, so a count, not a time, gives up on a
// location that will never take the data.
constexpr int kReadBacks = 1000;
// The self-timed byte write takes 64 oscillator periods and 400 us (tSWC): at least
// this long, whatever the target's crystal.
constexpr std::int32_t kShortestByteWriteUs = 400;

constexpr std::uint8_t kReadFlash = 0x20;
constexpr std::uint8_t kWriteFlash = 0x40;

std::uint8_t High(std::int32_t address) { return static_cast<std::uint8_t>(address >> 8); }
std::uint8_t Low(std::int32_t address) { return static_cast<std::uint8_t>(address); }

}  // namespace

Mcu51Algorithm::Mcu51Algorithm() {
    familyId = 0;
    resetActiveHigh = true;
    flashStep = 1;
    eepromStep = 1;
    signatureLength = 3;
}

void Mcu51Algorithm::EnterProgramming() {
    Line().SetRST(0);
    Line().SetMOSI(0);
    Line().SetSCK(0);
    SettleReset(kResetSettleMs);
    Line().SetRST(1);
    SettleReset(kResetSettleMs);
    Send({0xAC, 0x53, 0x00, 0x00});
}

void Mcu51Algorithm::ReadSignature(std::uint8_t* signature) {
    // The signature bytes lie at 000, 100 and 200: only the high address byte moves.
    signature[0] = Send({0x28, 0x00, 0x00, 0x00});
    signature[1] = Send({0x28, 0x01, 0x00, 0x00});
    signature[2] = Send({0x28, 0x02, 0x00, 0x00});
}

bool Mcu51Algorithm::EraseChip() {
    Send({0xAC, 0x80, 0x00, 0x00});
    Sleep(kChipEraseMs);
    return true;
}

bool Mcu51Algorithm::WriteFlashByte(const std::uint8_t* data, std::int32_t address) {
    const std::uint8_t value = *data;
    int read = 0;
    if (Line().QueuesTransfers()) {
        // Where every answer costs a round trip, the write, the shortest write cycle
        // and the first read-back go as one transfer; the rest, if the byte has not
        // shown by then, are the same read-backs as anywhere else.
        Queue({kWriteFlash, High(address), Low(address), value});
        Line().QueueIdle(kShortestByteWriteUs);
        Queue({kReadFlash, High(address), Low(address), value});
        std::uint8_t answers[2] = {};
        Line().RunQueuedFrames(answers);
        if (answers[1] == value) return true;
        read = 1;
    } else {
        Send({kWriteFlash, High(address), Low(address), value});
    }
    // The read-back is the write frame with the read code: the byte written goes out
    // again where the chip answers and takes nothing in.
    for (; read < kReadBacks; ++read) {
        if (Send({kReadFlash, High(address), Low(address), value}) == value) return true;
    }
    return false;
}

int Mcu51Algorithm::FlashReadFrame(std::int32_t address) {
    return Fill({kReadFlash, High(address), Low(address), 0x00});
}

bool Mcu51Algorithm::WriteSettings(std::uint32_t value) {
    // Each lock bit has its own command; the later ones each follow a fresh reset
    // into programming mode.
    if (value & 0x1) {
        Send({0xAC, 0xE1, 0x00, 0x00});
        Sleep(kLockBitWriteMs);
    }
    if (value & 0x2) {
        EnterProgramming();
        Send({0xAC, 0xE2, 0x00, 0x00});
        Sleep(kLockBitWriteMs);
    }
    if (value & 0x4) {
        EnterProgramming();
        Send({0xAC, 0xE3, 0x00, 0x00});
        Sleep(kLockBitWriteMs);
    }
    return true;
}

bool Mcu51Algorithm::ReadSettings(std::uint32_t& value) {
    // The lock bits answer in bits 2 to 4.
    const std::uint8_t answer = Send({0x24, 0x00, 0x00, 0x00});
    value = (answer >> 2) & 0x7;
    return true;
}

void Mcu51Algorithm::LeaveProgramming() {
    Line().SetRST(0);
    Line().SetMOSI(1);
    Line().SetSCK(1);
}

}  // namespace pravix
