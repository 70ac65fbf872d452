#include "algorithms/avr_algorithms.h"

#include <algorithm>

#include "port/command_link.h"
#include "port/serial_line.h"

namespace pravix {
namespace {

constexpr std::int32_t kResetLowSettleMs = 50;
constexpr std::int32_t kChipEraseMs = 100;
// After the first read-back an EEPROM write is polled this often, a millisecond apart.
constexpr int kEepromReadBacks = 101;
constexpr std::int32_t kEepromPollIntervalMs = 1;

std::uint8_t High(std::int32_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t Low(std::int32_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace

AvrAlgorithm::AvrAlgorithm(std::uint8_t family, std::int32_t flashPageBytes, std::int32_t resetSettleMs)
    : resetSettleMs_(resetSettleMs) {
    familyId = family;
    flashStep = flashPageBytes;
    eepromStep = 1;
    signatureLength = 3;
}

void AvrAlgorithm::EnterProgramming() {
    // Another chip may have been put on the cable since: ask it afresh.
    eepromDataPollUnanswered_ = false;
    // Reset is active low: a high pulse first, so that the part sees a fresh reset
    // with SCK held low, as serial programming requires.
    Line().SetRST(1);
    Line().SetMOSI(0);
    Line().SetSCK(0);
    SettleReset(resetSettleMs_);
    Line().SetRST(0);
    SettleReset(kResetLowSettleMs);
    Send({0xAC, 0x53, 0x00, 0x00});
}

void AvrAlgorithm::ReadSignature(std::uint8_t* signature) {
    signature[0] = Send({0x30, 0x00, 0x00, 0x00});
    signature[1] = Send({0x30, 0x00, 0x01, 0x00});
    signature[2] = Send({0x30, 0x00, 0x02, 0x00});
}

bool AvrAlgorithm::EraseChip() {
    // Erases the EEPROM too: these parts have no command for the EEPROM alone. The
    // last two bytes are don't-care; they go out as 02 00, as the erase has always
    // been sent after a signature read.
    Send({0xAC, 0x80, 0x02, 0x00});
    Sleep(kChipEraseMs);
    return true;
}

int AvrAlgorithm::FillFlashRead(std::int32_t address, std::uint8_t last) {
    const std::int32_t word = address / 2;
    const std::uint8_t opcode = (address & 1) ? 0x28 : 0x20;
    return Fill({opcode, High(word), Low(word), last});
}

int AvrAlgorithm::FlashReadFrame(std::int32_t address) { return FillFlashRead(address, 0x00); }

void AvrAlgorithm::TellPart(const PartWriteFacts& facts) {
    part_ = facts;
    eepromStep = EepromBlockStep();
    eepromBlocks_ = eepromStep > 1;
}

std::int32_t AvrAlgorithm::EepromBlockStep() const {
    const CommandLink* link = BlockLink();
    const std::int32_t size = part_.eepromBytes;
    if (link == nullptr || size <= 0) return 1;
    const auto most = static_cast<std::int32_t>(std::min<std::size_t>(link->EepromBlockBytes(), 1 << 16));
    std::int32_t step = 1;
    while (step * 2 <= most && size % (step * 2) == 0) step *= 2;
    return step;
}

bool AvrAlgorithm::WriteEepromByte(const std::uint8_t* data, std::int32_t address) {
    eepromFailedOffset = 0;
    if (eepromBlocks_) return WriteEepromBlock(data, address);
    // Every EEPROM write wears the cell; a byte that already holds the value is left.
    const std::uint8_t value = *data;
    if (ReadEepromByte(address) == value) return true;
    const int readBacks = WriteEepromAndWait(address, value);
    if (readBacks == kEepromWrittenAndRead) return true;
    return PollEepromReadBack(address, value, readBacks);
}

bool AvrAlgorithm::WriteEepromBlock(const std::uint8_t* data, std::int32_t address) {
    CommandLink* link = BlockLink();
    const auto size = static_cast<std::size_t>(eepromStep);
    blockHeld_.resize(size);
    ReadEepromBytes(address, blockHeld_);
    // As in a byte write, a byte the chip already holds is not worn again: each run
    // of bytes that differ goes as one block write. A run the programmer refuses
    // ends the writing: the read-back finds the first byte it left.
    for (std::size_t at = 0; at < size;) {
        if (blockHeld_[at] == data[at]) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < size && blockHeld_[end] != data[end]) ++end;
        if (!link->WriteEepromBlock(address + static_cast<std::int32_t>(at), std::span(data + at, end - at))) break;
        at = end;
    }
    ReadEepromBytes(address, blockHeld_);
    // The first byte that never reads as written fails the block at its own address,
    // polled as the same byte written alone would be.
    for (std::size_t i = 0; i < size; ++i) {
        if (blockHeld_[i] == data[i]) continue;
        const auto offset = static_cast<std::int32_t>(i);
        if (!PollEepromReadBack(address + offset, data[i], 1)) {
            eepromFailedOffset = offset;
            return false;
        }
    }
    return true;
}

bool AvrAlgorithm::PollEepromReadBack(std::int32_t address, std::uint8_t value, int readBacks) {
    for (int reads = readBacks;;) {
        if (reads > 0) {
            if (reads == kEepromReadBacks) return false;
            Sleep(kEepromPollIntervalMs);
        }
        ++reads;
        if (SendFilled(FillEepromRead(address, value)) == value) return true;
    }
}

int AvrAlgorithm::WriteEepromAndWait(std::int32_t address, std::uint8_t value) {
    Send({0xC0, High(address), Low(address), value});
    WaitForEepromWrite(address, value);
    return 0;
}

bool AvrAlgorithm::PollUntilDone(std::int64_t startUs, std::int32_t boundUs, const std::function<bool()>& busy,
                                     bool& unanswered) {
    if (unanswered) return false;
    if (!busy()) {
        unanswered = true;
        return false;
    }
    KeepPolling(startUs, boundUs, busy);
    return true;
}

void AvrAlgorithm::KeepPolling(std::int64_t startUs, std::int32_t boundUs, const std::function<bool()>& busy) {
    // A chip that answers FF (none on the cable) stays busy for the whole bound.
    const Clock& clock = Line().clock();
    for (;;) {
        const std::int64_t left = boundUs - (clock.NowMicroseconds() - startUs);
        if (left <= 0) return;
        const auto gap = static_cast<std::int32_t>(std::min<std::int64_t>(left, kReadyPollGapUs));
        WaitElseSleep(gap, 1);
        if (gap == left || !busy()) return;
    }
}

bool AvrAlgorithm::EepromBusy(std::int32_t address, std::uint8_t value) {
    return SendFilled(FillEepromRead(address, value)) != value;
}

int AvrAlgorithm::FillEepromRead(std::int32_t address, std::uint8_t last) {
    return Fill({0xA0, High(address), Low(address), last});
}

int AvrAlgorithm::EepromReadFrame(std::int32_t address) { return FillEepromRead(address, 0x00); }

void AvrAlgorithm::LeaveProgramming() {
    Line().SetRST(1);
    Line().SetMOSI(1);
    Line().SetSCK(1);
    SettleReset(resetSettleMs_);
}

}  // namespace pravix
