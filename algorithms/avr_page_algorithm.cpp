#include "algorithms/avr_algorithms.h"

#include <algorithm>
#include <vector>

#include "port/command_link.h"
#include "port/serial_line.h"

namespace pravix {
namespace {

constexpr std::int32_t kResetHighSettleMs = 50;
constexpr std::int32_t kFuseWriteMs = 200;
constexpr std::int32_t kLockWriteMs = 100;

// The settings value holds each device byte inverted (a programmed bit, which reads
// 0, is a set bit in the value) at these positions.
constexpr int kLockShift = 0;
constexpr int kFuseLowShift = 6;
constexpr int kFuseHighShift = 14;
constexpr int kFuseExtendedShift = 22;
// The newer parts keep more fuses (brown-out level, boot section) in an extended
// byte. A list that runs past the lock, low and high bits goes on into it; a shorter
// one leaves the byte alone, so the older parts, which have none, never see its frames.
constexpr std::size_t kEntriesWithoutExtendedFuse = 22;
// The 22-bit family keeps the extended byte's bits and clears the two above it.
constexpr std::uint32_t kExtendedValueBits = 0x3FFFFFFF;
constexpr std::uint32_t kLockBits = 0x3F;
// The lock command's last byte keeps its two top bits set; the low six are the bits.
constexpr std::uint8_t kLockCommandBits = 0xC0;

constexpr std::int32_t kPage64WriteUs = 15000;
constexpr std::int32_t kPage64WriteSleepMs = 15;
constexpr std::int32_t kPage64EepromWriteUs = 15000;
constexpr std::int32_t kPage64EepromWriteSleepMs = 15;
constexpr std::int32_t kPage32WriteMs = 20;
// Where the part is not known: the longest Flash page write of these parts (the
// ATmega and ATtiny datasheets give tWD_FLASH as 4.5 ms), and the shortest EEPROM
// write (tWD_EEPROM of the ATmega48/88/168/328 family; the others take longer and
// are polled on after it).
constexpr std::int32_t kLongestPageWriteUs = 4500;
constexpr std::int32_t kShortestEepromWriteUs = 3600;
// The Load EEPROM Memory Page frame takes the byte's place in the page, the Write
// EEPROM Memory Page frame the page's address.
constexpr std::uint8_t kLoadEepromPage = 0xC1;
constexpr std::uint8_t kWriteEepromPage = 0xC2;
constexpr std::int32_t kPage32EepromWriteMs = 12;

std::uint8_t High(std::int32_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t Low(std::int32_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace

AvrPageAlgorithm::AvrPageAlgorithm(std::uint8_t family, std::int32_t pageWords, std::uint32_t settingsMask,
                                   std::int32_t pageWriteUs, std::int32_t eepromWriteUs)
    : AvrAlgorithm(family, pageWords * 2, kResetHighSettleMs),
      pageWords_(pageWords),
      settingsMask_(settingsMask),
      pageWriteUs_(pageWriteUs),
      eepromWriteUs_(eepromWriteUs) {}

void AvrPageAlgorithm::EnterProgramming() {
    // Another chip may have been put on the cable since: ask it afresh.
    readyPollUnanswered_ = false;
    dataPollUnanswered_ = false;
    AvrAlgorithm::EnterProgramming();
}

bool AvrPageAlgorithm::PollBusy(std::uint8_t last) { return (Send({0xF0, 0x00, 0x00, last}) & 0x01) != 0; }

void AvrPageAlgorithm::WaitForEepromWrite(std::int32_t address, std::uint8_t value) {
    const std::int64_t start = Line().clock().NowMicroseconds();
    const auto busy = [this, value] { return PollBusy(value); };
    if (PollUntilDone(start, eepromWriteUs_, busy, readyPollUnanswered_)) return;
    // Without the ready poll the location itself tells: it reads FF until the write
    // is done, so a byte of FF tells nothing.
    if (value != 0xFF) {
        const auto reads = [this, address, value] { return EepromBusy(address, value); };
        if (PollUntilDone(start, eepromWriteUs_, reads, eepromDataPollUnanswered_)) return;
    }
    FixedEepromWait();
}

// Where every answer costs a round trip, the write and its polls go as one transfer,
// as a page's do: both polls at once (does the chip see the write?), the clock idle
// for the shortest EEPROM write of these parts, both polls again. The second data
// poll is the first read-back. A chip still busy then gets the same polls, within
// the same bound, as where answers cost nothing.
int AvrPageAlgorithm::WriteEepromAndWait(std::int32_t address, std::uint8_t value) {
    if (!Line().QueuesTransfers()) return AvrAlgorithm::WriteEepromAndWait(address, value);
    // A location being written reads FF, so a byte of FF tells nothing by itself.
    const bool dataPoll = value != 0xFF;
    Queue({0xC0, High(address), Low(address), value});
    const auto queuePolls = [&] {
        Queue({0xF0, 0x00, 0x00, value});
        if (dataPoll) Line().QueueFrame(FillEepromRead(address, value));
    };
    queuePolls();
    Line().QueueIdle(EepromWriteIdleUs());
    queuePolls();
    std::uint8_t answers[1 + 4] = {};
    const std::int64_t start = Line().clock().NowMicroseconds();
    Line().RunQueuedFrames(answers);
    const std::size_t perRound = dataPoll ? 2 : 1;
    const auto readyBusy = [&](std::size_t round) { return (answers[1 + round * perRound] & 0x01) != 0; };
    const auto dataBusy = [&](std::size_t round) { return answers[2 + round * perRound] != value; };
    const PollRounds ready = JudgePolls(readyBusy(0), readyBusy(1), readyPollUnanswered_, start, eepromWriteUs_,
                                        [this, value] { return PollBusy(value); });
    if (ready == PollRounds::DoneInTransfer) return !dataPoll ? 0 : dataBusy(1) ? 1 : kEepromWrittenAndRead;
    if (ready == PollRounds::DoneAfter) return 0;
    if (dataPoll) {
        const PollRounds reads = JudgePolls(dataBusy(0), dataBusy(1), eepromDataPollUnanswered_, start, eepromWriteUs_,
                                            [this, address, value] { return EepromBusy(address, value); });
        if (reads == PollRounds::DoneInTransfer) return kEepromWrittenAndRead;
        if (reads == PollRounds::DoneAfter) return 0;
    }
    FixedEepromWait();
    return 0;
}

AvrPageAlgorithm::PollRounds AvrPageAlgorithm::JudgePolls(bool busyAtOnce, bool busyAfterIdle, bool& unanswered,
                                                          std::int64_t startUs, std::int32_t boundUs,
                                                          const std::function<bool()>& busy) {
    if (unanswered) return PollRounds::Unanswered;
    if (!busyAtOnce) {
        unanswered = true;
        return PollRounds::Unanswered;
    }
    if (!busyAfterIdle) return PollRounds::DoneInTransfer;
    KeepPolling(startUs, boundUs, busy);
    return PollRounds::DoneAfter;
}

// The data sheet's time of the part, where it is known, for the idle inside a
// transfer; never beyond the family's bound.
std::int32_t AvrPageAlgorithm::FlashWriteIdleUs() const {
    return part_.flashWriteUs > 0 ? std::min(part_.flashWriteUs, pageWriteUs_) : kLongestPageWriteUs;
}

std::int32_t AvrPageAlgorithm::EepromWriteIdleUs() const {
    return part_.eepromWriteUs > 0 ? std::min(part_.eepromWriteUs, eepromWriteUs_) : kShortestEepromWriteUs;
}

void AvrPageAlgorithm::TellPart(const PartWriteFacts& facts) {
    AvrAlgorithm::TellPart(facts);
    // The page instructions address the byte within the page by its low bits.
    const std::int32_t page = facts.eepromPageBytes;
    if (page <= 1 || (page & (page - 1)) != 0) return;
    // Pages before a programmer's blocks: a page costs the chip one write time,
    // while a programmer's block write waits its own fixed time after every byte
    // (about 10 ms on a USBasp, 45 ms on the programmer sketch), which makes a part
    // with EEPROM pages slower to write in blocks than in pages of single frames.
    eepromStep = page;
    eepromBlocks_ = false;
}

bool AvrPageAlgorithm::WriteEepromByte(const std::uint8_t* data, std::int32_t address) {
    eepromFailedOffset = 0;
    if (eepromStep == 1 || eepromBlocks_) return AvrAlgorithm::WriteEepromByte(data, address);
    return WriteEepromPage(data, address);
}

// The data sheets: only the locations loaded with Load EEPROM Memory Page are
// altered by the page write, the others keep their content. So a byte the chip
// already holds is neither loaded nor worn, and one page write costs a single write
// time however many of its bytes change.
bool AvrPageAlgorithm::WriteEepromPage(const std::uint8_t* data, std::int32_t address) {
    const auto size = static_cast<std::size_t>(eepromStep);
    pageHeld_.resize(size);
    ReadEepromBytes(address, pageHeld_);
    pageLoads_.clear();
    for (std::size_t i = 0; i < size; ++i) {
        if (pageHeld_[i] != data[i]) pageLoads_.push_back(static_cast<std::int32_t>(i));
    }
    if (pageLoads_.empty()) return true;
    for (const std::int32_t i : pageLoads_) {
        Queue({kLoadEepromPage, 0x00, static_cast<std::uint8_t>(i), data[i]});
    }
    Queue({kWriteEepromPage, High(address), Low(address), 0x00});
    // A location being written reads FF: a loaded byte of FF cannot show the write.
    const auto probeAt = std::find_if(pageLoads_.begin(), pageLoads_.end(), [data](std::int32_t i) {
        return data[i] != 0xFF;
    });
    const std::int32_t probe = probeAt == pageLoads_.end() ? -1 : *probeAt;
    bool readBack = false;
    if (Line().QueuesTransfers()) {
        readBack = WaitForEepromPageInTransfer(address, data, probe);
    } else {
        Line().RunQueuedFrames({});
        WaitForEepromPage(address, data, probe);
    }
    if (!readBack) ReadEepromBytes(address, pageHeld_);
    // Each byte is held to the rule of a byte write: polled until it reads as
    // written, and the first that never does fails the page at its own address. The
    // bytes not loaded are read too: a chip that altered one is no chip to trust.
    for (std::int32_t i = 0; i < eepromStep; ++i) {
        if (pageHeld_[static_cast<std::size_t>(i)] == data[i]) continue;
        if (!PollEepromReadBack(address + i, data[i], 1)) {
            eepromFailedOffset = i;
            return false;
        }
    }
    return true;
}

void AvrPageAlgorithm::WaitForEepromPage(std::int32_t address, const std::uint8_t* data, std::int32_t probe) {
    const std::int64_t start = Line().clock().NowMicroseconds();
    if (PollUntilDone(start, eepromWriteUs_, [this] { return PollBusy(0x00); }, readyPollUnanswered_)) return;
    if (probe >= 0) {
        const auto reads = [this, address, data, probe] { return EepromBusy(address + probe, data[probe]); };
        if (PollUntilDone(start, eepromWriteUs_, reads, eepromDataPollUnanswered_)) return;
    }
    FixedEepromWait();
}

// As for one byte: both polls at once, the clock idle for the part's write time,
// both polls again, and then the read-backs of the whole page, which count when the
// second polls saw the write done.
bool AvrPageAlgorithm::WaitForEepromPageInTransfer(std::int32_t address, const std::uint8_t* data,
                                                   std::int32_t probe) {
    const bool dataPoll = probe >= 0;
    const auto queuePolls = [&] {
        Queue({0xF0, 0x00, 0x00, 0x00});
        if (dataPoll) Line().QueueFrame(FillEepromRead(address + probe, data[probe]));
    };
    queuePolls();
    Line().QueueIdle(EepromWriteIdleUs());
    queuePolls();
    for (std::int32_t i = 0; i < eepromStep; ++i) Line().QueueFrame(FillEepromRead(address + i, 0x00));
    const std::size_t loads = pageLoads_.size();
    const std::size_t perRound = dataPoll ? 2 : 1;
    pageAnswers_.assign(loads + 1 + 2 * perRound + pageHeld_.size(), 0);
    const std::int64_t start = Line().clock().NowMicroseconds();
    Line().RunQueuedFrames(pageAnswers_);
    const std::uint8_t* polls = pageAnswers_.data() + loads + 1;
    std::copy(polls + 2 * perRound, polls + 2 * perRound + pageHeld_.size(), pageHeld_.begin());
    const auto readyBusy = [&](std::size_t round) { return (polls[round * perRound] & 0x01) != 0; };
    const auto dataBusy = [&](std::size_t round) { return polls[1 + round * perRound] != data[probe]; };
    const PollRounds ready = JudgePolls(readyBusy(0), readyBusy(1), readyPollUnanswered_, start, eepromWriteUs_,
                                        [this] { return PollBusy(0x00); });
    if (ready != PollRounds::Unanswered) return ready == PollRounds::DoneInTransfer;
    if (dataPoll) {
        const PollRounds reads =
            JudgePolls(dataBusy(0), dataBusy(1), eepromDataPollUnanswered_, start, eepromWriteUs_,
                       [this, address, data, probe] { return EepromBusy(address + probe, data[probe]); });
        if (reads != PollRounds::Unanswered) return reads == PollRounds::DoneInTransfer;
    }
    FixedEepromWait();
    return false;
}

bool AvrPageAlgorithm::WriteFlashByte(const std::uint8_t* data, std::int32_t address) {
    if (CommandLink* link = BlockLink()) {
        // The programmer loads, commits and waits out the page on its side of the
        // round trip; the verify stage reads it back, as it does after our own. A page
        // it refuses did not take: a failed write step at the page's address.
        const std::span page(data, static_cast<std::size_t>(2 * pageWords_));
        return link->WritePage(address, page);
    }
    // Load the page buffer low byte before high byte of each word, then commit it at
    // the page's word address. Nothing is verified here: the verify stage does that.
    // No answer is wanted until the commit, so the frames go as one transfer where
    // the line batches them.
    for (std::int32_t i = 0; i < pageWords_; ++i) {
        Queue({0x40, 0x00, static_cast<std::uint8_t>(i), data[2 * i]});
        Queue({0x48, 0x00, static_cast<std::uint8_t>(i), data[2 * i + 1]});
    }
    const std::int32_t word = address / 2;
    Queue({0x4C, High(word), Low(word), 0x00});
    // Without the ready poll, the page itself tells: its locations read FF until the
    // write is done, and then what was written. A page of FF only tells nothing.
    const std::int32_t pageBytes = 2 * pageWords_;
    const std::int32_t probe = static_cast<std::int32_t>(std::find_if(data, data + pageBytes, [](std::uint8_t b) {
                                                             return b != 0xFF;
                                                         }) - data);
    if (Line().QueuesTransfers()) return WaitForPageInTransfer(data, address, probe);
    Line().RunQueuedFrames({});
    const std::int64_t start = Line().clock().NowMicroseconds();
    if (PollUntilDone(start, pageWriteUs_, [this] { return PollBusy(0x00); }, readyPollUnanswered_)) return true;
    if (probe < pageBytes) {
        const auto busy = [this, data, address, probe] { return ReadFlashByte(address + probe) != data[probe]; };
        if (PollUntilDone(start, pageWriteUs_, busy, dataPollUnanswered_)) return true;
    }
    FixedPageWait();
    return true;
}

// Where every answer costs a round trip, the polls go into the page's own transfer:
// both kinds of poll at once after the commit (does the chip see the write at all?),
// then the clock idles for the longest write time of these parts, and both polls
// again. Only a chip that is still busy then costs polls of their own, the same
// polls, within the same bounds, as where answers cost nothing.
bool AvrPageAlgorithm::WaitForPageInTransfer(const std::uint8_t* data, std::int32_t address, std::int32_t probe) {
    const bool dataPoll = probe < 2 * pageWords_;
    const auto queuePolls = [&] {
        Queue({0xF0, 0x00, 0x00, 0x00});
        if (dataPoll) Line().QueueFrame(FillFlashRead(address + probe, 0x00));
    };
    queuePolls();
    Line().QueueIdle(FlashWriteIdleUs());
    queuePolls();
    // The page's frames and the commit answer first, then the polls: ready at once,
    // data at once, ready, data.
    const std::size_t perRound = dataPoll ? 2 : 1;
    pageAnswers_.assign(static_cast<std::size_t>(2 * pageWords_) + 1 + 2 * perRound, 0);
    const std::int64_t start = Line().clock().NowMicroseconds();
    Line().RunQueuedFrames(pageAnswers_);
    const std::uint8_t* answers = pageAnswers_.data() + 2 * pageWords_;
    const auto readyBusy = [&](std::size_t round) { return (answers[1 + round * perRound] & 0x01) != 0; };
    const auto dataBusy = [&](std::size_t round) { return answers[2 + round * perRound] != data[probe]; };
    if (JudgePolls(readyBusy(0), readyBusy(1), readyPollUnanswered_, start, pageWriteUs_,
                   [this] { return PollBusy(0x00); }) != PollRounds::Unanswered) {
        return true;
    }
    if (dataPoll && JudgePolls(dataBusy(0), dataBusy(1), dataPollUnanswered_, start, pageWriteUs_,
                               [this, data, address, probe] {
                                   return ReadFlashByte(address + probe) != data[probe];
                               }) != PollRounds::Unanswered) {
        return true;
    }
    FixedPageWait();
    return true;
}

bool AvrPageAlgorithm::ReachesExtendedFuse() const { return settingsEntries > kEntriesWithoutExtendedFuse; }

// The extended bits the options list names; the rest are not the value's to set.
std::uint8_t AvrPageAlgorithm::ListedExtendedBits() const {
    const std::size_t listed = std::min<std::size_t>(settingsEntries - kEntriesWithoutExtendedFuse, 8);
    return static_cast<std::uint8_t>((1U << listed) - 1);
}

bool AvrPageAlgorithm::ReadSettings(std::uint32_t& value) {
    cachedLock = Send({0x58, 0x00, 0x00, 0x00}) & kLockBits;
    cachedFuseLow = Send({0x50, 0x00, 0x00, 0x00});
    cachedFuseHigh = Send({0x58, 0x08, 0x00, 0x00});
    std::uint32_t deviceBits = (std::uint32_t{cachedLock} << kLockShift) |
                               (std::uint32_t{cachedFuseLow} << kFuseLowShift) |
                               (std::uint32_t{cachedFuseHigh} << kFuseHighShift);
    std::uint32_t mask = settingsMask_;
    if (ReachesExtendedFuse()) {
        cachedFuseExtended = Send({0x50, 0x08, 0x00, 0x00});
        deviceBits |= std::uint32_t{cachedFuseExtended} << kFuseExtendedShift;
        mask |= kExtendedValueBits;
    }
    value = ~deviceBits & mask;
    return true;
}

bool AvrPageAlgorithm::WriteSettings(std::uint32_t value) {
    const std::uint32_t wanted = ~value;
    const auto lock = static_cast<std::uint8_t>((wanted >> kLockShift) & kLockBits);
    const auto fuseLow = static_cast<std::uint8_t>(wanted >> kFuseLowShift);
    const auto fuseHigh = static_cast<std::uint8_t>(wanted >> kFuseHighShift);

    // Each fuse or lock write wears the cells and takes a long cycle, so only the
    // bytes that differ from the device, read afresh, are written.
    std::uint32_t current = 0;
    ReadSettings(current);
    if (ReachesExtendedFuse()) WriteExtendedFuse(static_cast<std::uint8_t>(wanted >> kFuseExtendedShift));
    if (fuseHigh != cachedFuseHigh) {
        EnterProgramming();
        Send({0xAC, 0xA8, 0x00, fuseHigh});
        Sleep(kFuseWriteMs);
    }
    if (fuseLow != cachedFuseLow) {
        EnterProgramming();
        Send({0xAC, 0xA0, 0x00, fuseLow});
        Sleep(kFuseWriteMs);
    }
    if (lock != cachedLock) {
        EnterProgramming();
        Send({0xAC, 0xE0, 0x00, static_cast<std::uint8_t>(kLockCommandBits | lock)});
        Sleep(kLockWriteMs);
    }
    return true;
}

bool AvrPageAlgorithm::WriteSettingsInSession(std::uint32_t value, std::uint32_t lastBits) {
    const std::uint32_t wanted = ~value;
    std::uint32_t current = 0;
    ReadSettings(current);
    struct Byte {
        int shift;
        std::uint32_t valueBits;
        std::uint8_t command;
        std::uint8_t want;
        std::uint8_t held;
        std::int32_t writeMs;
    };
    std::vector<Byte> bytes = {
        {kLockShift, kLockBits, 0xE0, static_cast<std::uint8_t>(kLockCommandBits | ((wanted >> kLockShift) & kLockBits)),
         static_cast<std::uint8_t>(kLockCommandBits | cachedLock), kLockWriteMs},
        {kFuseLowShift, 0xFFu, 0xA0, static_cast<std::uint8_t>(wanted >> kFuseLowShift), cachedFuseLow, kFuseWriteMs},
        {kFuseHighShift, 0xFFu, 0xA8, static_cast<std::uint8_t>(wanted >> kFuseHighShift), cachedFuseHigh,
         kFuseWriteMs},
    };
    if (ReachesExtendedFuse()) {
        const std::uint8_t listed = ListedExtendedBits();
        const auto fromValue = static_cast<std::uint8_t>(wanted >> kFuseExtendedShift);
        bytes.push_back({kFuseExtendedShift, listed, 0xA4,
                         static_cast<std::uint8_t>((cachedFuseExtended & ~listed) | (fromValue & listed)),
                         cachedFuseExtended, kFuseWriteMs});
    }
    // The bytes that could take the chip away go last; stable, so the rest keep
    // their order.
    std::stable_partition(bytes.begin(), bytes.end(), [lastBits](const Byte& b) {
        return ((lastBits >> b.shift) & b.valueBits) == 0;
    });
    for (const Byte& b : bytes) {
        if (b.want == b.held) continue;
        Send({0xAC, b.command, 0x00, b.want});
        Sleep(b.writeMs);
    }
    return true;
}

// Bits the list does not name keep what the chip holds: the parts disagree on how
// their unused extended bits read, and rewriting them would change nothing asked.
void AvrPageAlgorithm::WriteExtendedFuse(std::uint8_t fromValue) {
    const std::uint8_t listed = ListedExtendedBits();
    const auto fuseExtended = static_cast<std::uint8_t>((cachedFuseExtended & ~listed) | (fromValue & listed));
    if (fuseExtended == cachedFuseExtended) return;
    EnterProgramming();
    Send({0xAC, 0xA4, 0x00, fuseExtended});
    Sleep(kFuseWriteMs);
}

AvrPage32Algorithm::AvrPage32Algorithm()
    : AvrPageAlgorithm(4, 32, 0x3FFFFF, kPage32WriteMs * 1000, kPage32EepromWriteMs * 1000) {}

void AvrPage32Algorithm::FixedPageWait() { Sleep(kPage32WriteMs); }
void AvrPage32Algorithm::FixedEepromWait() { Sleep(kPage32EepromWriteMs); }

AvrPage64Algorithm::AvrPage64Algorithm() : AvrPage64Algorithm(5, 64, 0xFFFFFFFF) {}

AvrPage64Algorithm::AvrPage64Algorithm(std::uint8_t family, std::int32_t pageWords, std::uint32_t settingsMask)
    : AvrPageAlgorithm(family, pageWords, settingsMask, kPage64WriteUs, kPage64EepromWriteUs) {}

void AvrPage64Algorithm::FixedPageWait() { WaitElseSleep(kPage64WriteUs, kPage64WriteSleepMs); }
void AvrPage64Algorithm::FixedEepromWait() { WaitElseSleep(kPage64EepromWriteUs, kPage64EepromWriteSleepMs); }

AvrPageSizedAlgorithm::AvrPageSizedAlgorithm(std::uint8_t family, std::int32_t pageWords)
    : AvrPage64Algorithm(family, pageWords, 0x3FFFFF) {}

AvrPage8Algorithm::AvrPage8Algorithm() : AvrPageSizedAlgorithm(6, 8) {}
AvrPage16Algorithm::AvrPage16Algorithm() : AvrPageSizedAlgorithm(7, 16) {}
AvrPage128Algorithm::AvrPage128Algorithm() : AvrPageSizedAlgorithm(8, 128) {}
AvrPage128ExtendedAlgorithm::AvrPage128ExtendedAlgorithm() : AvrPageSizedAlgorithm(9, 128) {}

void AvrPage128ExtendedAlgorithm::EnterProgramming() {
    block_ = -1;
    AvrPageSizedAlgorithm::EnterProgramming();
}

// Bits 23..16 of the word address.
void AvrPage128ExtendedAlgorithm::SelectBlock(std::int32_t address) {
    const int block = (address / 2) >> 16;
    if (block == block_) return;
    Send({0x4D, 0x00, static_cast<std::uint8_t>(block), 0x00});
    block_ = block;
}

bool AvrPage128ExtendedAlgorithm::WriteFlashByte(const std::uint8_t* data, std::int32_t address) {
    SelectBlock(address);
    return AvrPageSizedAlgorithm::WriteFlashByte(data, address);
}

std::uint8_t AvrPage128ExtendedAlgorithm::ReadFlashByte(std::int32_t address) {
    SelectBlock(address);
    return AvrPageSizedAlgorithm::ReadFlashByte(address);
}

// A programmer's block read sends the 16-bit word addresses of the read frames; the
// bits above them are the chip's extended address, set first.
void AvrPage128ExtendedAlgorithm::PrepareBlock(BlockMemory memory, std::int32_t address) {
    if (memory == BlockMemory::Flash) SelectBlock(address);
}

// A queued read cannot carry the block's frame in front of it: a read in another
// block goes singly, through ReadFlashByte, which sends it.
int AvrPage128ExtendedAlgorithm::FlashReadFrame(std::int32_t address) {
    if ((address / 2) >> 16 != block_) return 0;
    return AvrPageSizedAlgorithm::FlashReadFrame(address);
}

}  // namespace pravix
