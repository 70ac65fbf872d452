#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace pravix {

class CommandLink;
enum class BlockMemory : std::uint8_t;
class SerialLine;

// What the data sheet of the part in hand says, where the engine knows the part; a
// field of 0 is not known (a device a user added), and the family's own value holds.
struct PartWriteFacts {
    std::int32_t eepromPageBytes = 0;  // 0: the EEPROM is written a byte at a time
    std::int32_t flashWriteUs = 0;     // the longest write of one Flash byte or page
    std::int32_t eepromWriteUs = 0;    // the longest write of one EEPROM byte or page
    std::int32_t eepromBytes = 0;      // the device's EEPROM size; 0: not known
};

// How one family of devices is programmed over the serial interface. An algorithm
// knows nothing of ports, cables, files or windows: it fills the command buffer of
// its SerialLine, transfers, and waits through the line's clock.
class DeviceAlgorithm {
public:
    virtual ~DeviceAlgorithm() = default;

    // The engine attaches every algorithm to its line before a job; all the
    // algorithm's frames and waits go there until it is attached elsewhere.
    void Attach(SerialLine* line) { line_ = line; }
    // The line attached, nullptr before the first Attach.
    const SerialLine* AttachedLine() const { return line_; }

    virtual void EnterProgramming() = 0;
    // Fills `signature` with signatureLength bytes; never called when that is 0.
    virtual void ReadSignature(std::uint8_t* signature) = 0;
    // True once the erase has been sent and waited out: no family can read back
    // whether it took, so none says false.
    virtual bool EraseChip() = 0;
    // Programs the flashStep bytes at `data` at `address`. True when the family saw
    // them take (or, for a page, has waited the write out); false when a read-back
    // never showed them, and the engine retries.
    virtual bool WriteFlashByte(const std::uint8_t* data, std::int32_t address) = 0;
    // Sends the family's read frame; 0 from a family that has none for the memory.
    virtual std::uint8_t ReadFlashByte(std::int32_t address);
    // True when the EEPROM has been erased (by a chip erase, where that is the only
    // way); false, with nothing sent, from a family that cannot erase it.
    virtual bool EraseEeprom() = 0;
    // True when the byte reads back as written (or already held it); false when the
    // read-back never showed it, or the family has no EEPROM.
    virtual bool WriteEepromByte(const std::uint8_t* data, std::int32_t address) = 0;
    virtual std::uint8_t ReadEepromByte(std::int32_t address);
    // Bit i of `value` stands for entry i of the device's options list. True once
    // the commands have gone out: the write itself is checked by reading back.
    virtual bool WriteSettings(std::uint32_t value) = 0;
    // True with `value` read from the chip; false, `value` untouched and nothing
    // sent, from a family that cannot read its settings.
    virtual bool ReadSettings(std::uint32_t& value) = 0;
    virtual void LeaveProgramming() = 0;

    // Told by the engine before each write stage, since one family programs parts of
    // different EEPROM pages and write times. A family that writes EEPROM pages sets
    // eepromStep to the page.
    virtual void TellPart(const PartWriteFacts& /*facts*/) {}

    // Writes the settings within the programming session already open, never
    // re-entering it, the bytes that hold a bit of `lastBits` last: a byte that takes
    // the reset pin or the clock away acts at the next reset, so every byte written
    // in the same session still lands and can be read back before leaving it. False,
    // nothing sent, from a family that writes its settings only through WriteSettings.
    virtual bool WriteSettingsInSession(std::uint32_t /*value*/, std::uint32_t /*lastBits*/) { return false; }
    // Whether the chip answers reads of its memories with something other than their
    // content once it holds the settings `value` (this family's encoding).
    virtual bool ReadsLockedBy(std::uint32_t /*value*/) const { return false; }

    // Reads out.size() bytes from `address` on, with as many read frames per transfer
    // as the line takes (one per transfer on a parallel port, exactly as the single
    // reads send them).
    void ReadFlashBytes(std::int32_t address, std::span<std::uint8_t> out);
    void ReadEepromBytes(std::int32_t address, std::span<std::uint8_t> out);
    // How many bytes one ReadFlashBytes or ReadEepromBytes should be asked for: one
    // block of the programmer where this family uses its blocks, else one transfer
    // of read frames.
    std::int32_t BytesPerRead() const;

    std::uint8_t cachedFuseLow = 0;
    std::uint8_t cachedFuseHigh = 0;
    std::uint8_t cachedFuseExtended = 0;
    std::uint8_t cachedLock = 0;
    std::uint8_t familyId = 0;
    std::int32_t flashStep = 1;
    std::int32_t eepromStep = 1;
    // Where in the last EEPROM step that failed the byte is that never read back as
    // written: 0 for a step of one byte, the byte's place in the page for a page.
    std::int32_t eepromFailedOffset = 0;
    std::int32_t signatureLength = 3;
    // The family holds the chip in programming mode with RST high (the 8051 parts)
    // rather than low (the AVR parts).
    bool resetActiveHigh = false;
    // The length of the family's command frames.
    int frameBytes = 4;
    // A Flash byte write erases the location first: writing 0xFF where a file gives
    // nothing wipes what the chip held there, rather than leaving it.
    bool flashWriteReplaces = false;
    // Entries of the options list of the device being programmed, told by the engine
    // before a settings stage: how far the settings value reaches into the device.
    std::size_t settingsEntries = 0;

protected:
    // Every frame is given whole, don't-care bytes included, so that what goes out
    // never depends on what an earlier frame, or another family, left in cmdOut.
    //
    // Clocks out `frame` and returns the byte clocked in during its last byte.
    std::uint8_t Send(std::initializer_list<std::uint8_t> frame);
    // Writes `frame` to cmdOut without sending it; returns its length.
    int Fill(std::initializer_list<std::uint8_t> frame);
    // Sends the frame Fill put in cmdOut, `length` as Fill returned it.
    std::uint8_t SendFilled(int length);
    // Fills a frame and queues it (SerialLine::QueueFrame).
    void Queue(std::initializer_list<std::uint8_t> frame);
    // The frame that reads the byte at `address`: put in cmdOut, its length returned.
    // 0 = the family reads that memory some other way (or not at all), and the bulk
    // reads fall back to the single ones.
    virtual int FlashReadFrame(std::int32_t) { return 0; }
    virtual int EepromReadFrame(std::int32_t) { return 0; }
    // The family's memories are read and written with the AVR serial-programming
    // frames, so a programmer's own block operations (which send those) may stand in
    // for them.
    virtual bool TakesAvrBlocks() const { return false; }
    // The programmer's block operations, when it has them and this family takes them.
    CommandLink* BlockLink() const;
    // Called before a block read from `address`, which never crosses a 128 KiB
    // boundary: a family whose chips hold more sets the extended address here.
    virtual void PrepareBlock(BlockMemory /*memory*/, std::int32_t /*address*/) {}
    // A programming wait: spins `us` microseconds, or sleeps `ms` milliseconds instead
    // on a machine without a high-resolution counter.
    void WaitElseSleep(std::int32_t us, std::int32_t ms);
    void Sleep(std::int32_t ms);
    // The wait for the chip after RST has moved: none where the programmer pulses RST
    // and waits for the chip on its own side.
    void SettleReset(std::int32_t ms);
    // The line delay, read once: the window may change it while a job runs.
    std::int32_t LineDelay() const;
    SerialLine& Line() const { return *line_; }

private:
    void ReadBytes(std::int32_t address, std::span<std::uint8_t> out,
                   int (DeviceAlgorithm::*frame)(std::int32_t),
                   std::uint8_t (DeviceAlgorithm::*single)(std::int32_t));
    bool ReadInBlocks(BlockMemory memory, std::int32_t address, std::span<std::uint8_t> out);

    SerialLine* line_ = nullptr;
};

// One algorithm of each family, in family order (index = familyId).
std::vector<std::unique_ptr<DeviceAlgorithm>> CreateAlgorithms();

// The kind of chip a family programs, as people call it: "8051", "AVR", or "?" for
// no family.
const char* FamilyKind(std::uint32_t familyId);

// The two kinds of chip answer different programming-enable frames, so detecting a
// chip of unknown kind takes one attempt with a family of each, in this order.
std::span<const std::uint32_t> DetectionProbes();

}  // namespace pravix
