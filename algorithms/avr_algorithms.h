#pragma once

#include <functional>
#include <vector>

#include "algorithms/device_algorithm.h"

namespace pravix {

// What every AVR family shares: 4-byte commands, reset active low, the signature,
// chip erase, byte reads of Flash and EEPROM, and EEPROM writes with read-back polling.
class AvrAlgorithm : public DeviceAlgorithm {
public:
    void EnterProgramming() override;
    void ReadSignature(std::uint8_t* signature) override;
    bool EraseChip() override;
    bool EraseEeprom() override { return EraseChip(); }
    // Writes eepromStep bytes: one, or a block of the programmer's where it has
    // EEPROM block writes.
    bool WriteEepromByte(const std::uint8_t* data, std::int32_t address) override;
    void LeaveProgramming() override;
    // A programmer with EEPROM block writes gets the EEPROM in blocks.
    void TellPart(const PartWriteFacts& facts) override;

protected:
    AvrAlgorithm(std::uint8_t family, std::int32_t flashPageBytes, std::int32_t resetSettleMs);
    int FlashReadFrame(std::int32_t address) override;
    int EepromReadFrame(std::int32_t address) override;
    bool TakesAvrBlocks() const override { return true; }

    // The read frames put `last` where the chip answers and takes nothing in: 00 for
    // a plain read, while a read-back after a write is the write frame with the read
    // code, the byte written going out again in that place.
    int FillFlashRead(std::int32_t address, std::uint8_t last);
    int FillEepromRead(std::int32_t address, std::uint8_t last);

    // The family's wait between the EEPROM write of `value` at `address` and the
    // first read-back.
    virtual void WaitForEepromWrite(std::int32_t address, std::uint8_t value) = 0;
    // Sends the EEPROM write and waits for it; the read-backs it made already (0 or
    // 1), or kEepromWrittenAndRead when one of them showed the byte.
    virtual int WriteEepromAndWait(std::int32_t address, std::uint8_t value);
    static constexpr int kEepromWrittenAndRead = -1;

    // Asks `busy` until it says the write is done, at most `boundUs` after `startUs`.
    // False, and `unanswered` set, when it says "done" at once: it cannot see the write.
    bool PollUntilDone(std::int64_t startUs, std::int32_t boundUs, const std::function<bool()>& busy,
                       bool& unanswered);
    // Asks `busy`, a gap apart, until it says done or `boundUs` after `startUs` is over.
    void KeepPolling(std::int64_t startUs, std::int32_t boundUs, const std::function<bool()>& busy);
    // Data polling of an EEPROM write: the location reads otherwise than `value`
    // while it is written.
    bool EepromBusy(std::int32_t address, std::uint8_t value);

    // The pause between two polls of a busy chip: a line with no delay and a port
    // that costs nothing would otherwise ask faster than time passes.
    static constexpr std::int32_t kReadyPollGapUs = 100;

    // Reads `address` until it holds `value`, a poll interval apart, counting the
    // read-backs already made: false when all the reads allowed have differed.
    bool PollEepromReadBack(std::int32_t address, std::uint8_t value, int readBacks);

    // Whether the chip showed nothing of an EEPROM write through its data; asked
    // afresh in each programming session.
    bool eepromDataPollUnanswered_ = false;
    PartWriteFacts part_;
    // eepromStep bytes go as the programmer's EEPROM block writes.
    bool eepromBlocks_ = false;

private:
    // The largest power of two the programmer's EEPROM block write takes that the
    // EEPROM size is a whole number of; 1 without such a programmer or size.
    std::int32_t EepromBlockStep() const;
    // Writes the bytes of the block the chip does not hold yet through the
    // programmer, reads the block back, and holds each byte to the rule of a byte
    // write.
    bool WriteEepromBlock(const std::uint8_t* data, std::int32_t address);

    std::int32_t resetSettleMs_;
    std::vector<std::uint8_t> blockHeld_;
};

// Flash written and verified byte by byte; lock bits can be written but not read.
class AvrByteAlgorithm final : public AvrAlgorithm {
public:
    // A Flash location still being programmed reads as this value, so a read-back of
    // it proves nothing when it is also the byte being written.
    static constexpr std::uint8_t kFlashPollingValue = 0x7F;
    // The longest Flash write cycle of these parts: the datasheets give tWD_PROG as
    // 9 ms at the lowest supply voltage they list (3.2 V), down to 4 ms at 5 V.
    static constexpr std::int32_t kLongestFlashWriteUs = 9000;

    AvrByteAlgorithm();

    bool WriteFlashByte(const std::uint8_t* data, std::int32_t address) override;
    bool WriteSettings(std::uint32_t value) override;
    bool ReadSettings(std::uint32_t&) override { return false; }
    // The value counts lock levels; from the second on (both lock bits programmed)
    // verification is disabled.
    bool ReadsLockedBy(std::uint32_t value) const override { return value >= 2; }

    std::int32_t writeDelay = 0;
    // The address of the previous Flash write. There is one such algorithm per
    // program, so it lives here rather than in a global; a repeated address is the
    // job's retry of a failed write and gets a longer wait.
    std::int32_t lastFlashAddress = 0;

private:
    void WaitForEepromWrite(std::int32_t address, std::uint8_t value) override;
};

// Flash written a page at a time; fuse low, fuse high and lock bytes read and written,
// and the extended fuse byte for a device whose options list goes on into it.
//
// After a page commit or an EEPROM write the chip is asked whether it is still busy
// (Poll RDY/BSY), for at most the family's fixed wait: the datasheets' write times
// are a fraction of those waits. Not every part has the instruction, and one without
// it answers anything; a real write takes milliseconds, so a chip that says "ready"
// right after a commit does not have it. Such a chip is asked through the page just
// written instead (data polling, which every part of these families has), with the
// same guard; a chip that answers neither way gets the family's fixed waits, until
// programming mode is entered again.
class AvrPageAlgorithm : public AvrAlgorithm {
public:
    void EnterProgramming() override;
    bool WriteFlashByte(const std::uint8_t* data, std::int32_t address) override;
    bool WriteSettings(std::uint32_t value) override;
    bool ReadSettings(std::uint32_t& value) override;
    bool WriteSettingsInSession(std::uint32_t value, std::uint32_t lastBits) override;
    // A part with EEPROM pages gets its EEPROM a page at a time.
    void TellPart(const PartWriteFacts& facts) override;
    bool WriteEepromByte(const std::uint8_t* data, std::int32_t address) override;
    // Lock bits 1 and 2 both programmed (value bits 0 and 1) disable verification.
    bool ReadsLockedBy(std::uint32_t value) const override { return (value & 0x3) == 0x3; }

protected:
    // The waits are the family's fixed ones, also the bounds of the ready polling.
    AvrPageAlgorithm(std::uint8_t family, std::int32_t pageWords, std::uint32_t settingsMask,
                     std::int32_t pageWriteUs, std::int32_t eepromWriteUs);

    virtual void FixedPageWait() = 0;
    virtual void FixedEepromWait() = 0;

private:
    void WaitForEepromWrite(std::int32_t address, std::uint8_t value) final;
    int WriteEepromAndWait(std::int32_t address, std::uint8_t value) final;
    bool ReachesExtendedFuse() const;
    std::uint8_t ListedExtendedBits() const;
    void WriteExtendedFuse(std::uint8_t fromValue);
    // The page just committed is in the queue; waits for its write inside the same
    // transfer. `probe` is the first byte of the page that is not FF.
    bool WaitForPageInTransfer(const std::uint8_t* data, std::int32_t address, std::int32_t probe);
    // `last` goes where the chip answers and takes nothing in: 00 after a page, and
    // after an EEPROM write the byte written, as in the write frame before it.
    bool PollBusy(std::uint8_t last);
    // Loads the page bytes that differ from what the chip holds (a byte not loaded
    // keeps its content), commits the page and reads the page back.
    bool WriteEepromPage(const std::uint8_t* data, std::int32_t address);
    // Waits for the committed page as an EEPROM byte is waited for; `probe` is a
    // loaded byte that is not FF, or -1.
    void WaitForEepromPage(std::int32_t address, const std::uint8_t* data, std::int32_t probe);
    // The same inside the page's own transfer, its read-backs into pageHeld_; false
    // when they came too early to count and must be made again.
    bool WaitForEepromPageInTransfer(std::int32_t address, const std::uint8_t* data, std::int32_t probe);
    // What one kind of poll, made at once and again after the idle inside a transfer,
    // showed: the write done by the second; still busy then, and polled on to its end
    // or the bound; or nothing of the write at all (`unanswered` is set, and stays so
    // for the session).
    enum class PollRounds : std::uint8_t { DoneInTransfer, DoneAfter, Unanswered };
    PollRounds JudgePolls(bool busyAtOnce, bool busyAfterIdle, bool& unanswered, std::int64_t startUs,
                          std::int32_t boundUs, const std::function<bool()>& busy);
    std::int32_t FlashWriteIdleUs() const;
    std::int32_t EepromWriteIdleUs() const;

    std::int32_t pageWords_;
    // The settings bits that ReadSettings reports; the rest come out cleared.
    std::uint32_t settingsMask_;
    std::int32_t pageWriteUs_;
    std::int32_t eepromWriteUs_;
    bool readyPollUnanswered_ = false;
    bool dataPollUnanswered_ = false;
    std::vector<std::uint8_t> pageAnswers_;
    std::vector<std::uint8_t> pageHeld_;
    std::vector<std::int32_t> pageLoads_;
};

// Pages of 32 words, fixed sleeps, and a settings value of 22 bits.
class AvrPage32Algorithm final : public AvrPageAlgorithm {
public:
    AvrPage32Algorithm();

private:
    void FixedPageWait() override;
    void FixedEepromWait() override;
};

// Pages of 64 words; the unused high bits of the settings value read as set.
class AvrPage64Algorithm : public AvrPageAlgorithm {
public:
    AvrPage64Algorithm();

protected:
    // A family with this one's fixed waits and its own pages and settings bits.
    AvrPage64Algorithm(std::uint8_t family, std::int32_t pageWords, std::uint32_t settingsMask);

private:
    void FixedPageWait() override;
    void FixedEepromWait() override;
};

// The later families: pages of 8, 16 or 128 words, the fixed waits of family 5 as
// the bounds of the ready polling, and a settings value that keeps only the bits
// the device has (those of the options list), as family 4 does.
class AvrPageSizedAlgorithm : public AvrPage64Algorithm {
protected:
    AvrPageSizedAlgorithm(std::uint8_t family, std::int32_t pageWords);
};

class AvrPage8Algorithm final : public AvrPageSizedAlgorithm {
public:
    AvrPage8Algorithm();
};

class AvrPage16Algorithm final : public AvrPageSizedAlgorithm {
public:
    AvrPage16Algorithm();
};

class AvrPage128Algorithm final : public AvrPageSizedAlgorithm {
public:
    AvrPage128Algorithm();
};

// Pages of 128 words and Flash beyond 128 KiB: the word address takes a third byte,
// which the chip holds from a Load Extended Address until the next one. It is sent
// before the first Flash access after entering programming mode (a reset may have
// cleared it) and whenever an access falls into another 64 K-word block.
class AvrPage128ExtendedAlgorithm final : public AvrPageSizedAlgorithm {
public:
    AvrPage128ExtendedAlgorithm();

    void EnterProgramming() override;
    bool WriteFlashByte(const std::uint8_t* data, std::int32_t address) override;
    std::uint8_t ReadFlashByte(std::int32_t address) override;

protected:
    int FlashReadFrame(std::int32_t address) override;
    void PrepareBlock(BlockMemory memory, std::int32_t address) override;

private:
    void SelectBlock(std::int32_t address);

    int block_ = -1;  // the extended address the chip holds; -1: not known
};

}  // namespace pravix
