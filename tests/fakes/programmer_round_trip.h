#pragma once

// The whole-chip round trip every programmer backend is held to: erase, write,
// read and verify the Flash and, where the chip has one, the EEPROM, on the parts
// people program most and on an 8051 part, whose reset is the other way up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/avr_algorithms.h"
#include "engine/job.h"
#include "port/serial_line.h"
#include "sim/sim_chip.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/golden.h"

namespace pravix::test {

struct RoundTripChip {
    const char* device;
    std::uint32_t fid;
    std::int32_t flashSize;
    std::int32_t eepromSize;
    const char* signature;
};

inline constexpr RoundTripChip kRoundTripChips[] = {
    {"ATmega8", 4, 8192, 512, "1E,93,07"},
    {"ATmega328P", 5, 32768, 1024, "1E,95,0F"},
    {"AT89S52", 0, 4096, 0, "1E,52,06"},
};

inline constexpr std::uint32_t kWriteReadVerify = JOB_ERASE_FLASH | JOB_WRITE_FLASH | JOB_READ_FLASH | JOB_VERIFY_FLASH;

// `bench` is a JobData with Run(bits, device) and `result`; `chip` is the chip the
// programmer reaches.
template <class Bench>
void ExpectWholeChipRoundTrip(Bench& bench, const RoundTripChip& c, const sim::SimChip& chip) {
    const auto device = MakeRecord(c.device, c.fid, c.flashSize, c.eepromSize, c.signature);
    for (int a = 0; a < c.flashSize; ++a) bench.flash[a] = static_cast<std::uint8_t>(a * 13 + a / 256);
    for (int a = 0; a < c.eepromSize; ++a) bench.eeprom[a] = static_cast<std::uint8_t>(a ^ 0x5C);
    std::uint32_t bits = kWriteReadVerify;
    if (c.eepromSize > 0) bits |= JOB_WRITE_EEPROM | JOB_READ_EEPROM | JOB_VERIFY_EEPROM;

    EXPECT_TRUE(bench.Run(bits, *device).ok) << bench.target.LogText().substr(0, 2000);
    EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + c.flashSize, chip.Flash().begin()));
    EXPECT_TRUE(std::equal(bench.eeprom.begin(), bench.eeprom.begin() + c.eepromSize, chip.Eeprom().begin()));
    EXPECT_TRUE(std::equal(bench.flash.begin(), bench.flash.begin() + c.flashSize, bench.result.flashRead.begin()));
}

// The protocol's bytes for an ATmega8's signature read and for a page write after an
// erase, held to tests/golden as NAME_signature_read.trace and NAME_page_write.trace.
// `line` has the programmer attached; `transcript()` is what its fake recorded since
// `clear()`, which is called once recording should begin.
template <class Transcript, class Clear>
void ExpectSignatureReadAndPageWriteTranscripts(SerialLine& line, const std::string& name, Transcript transcript,
                                                Clear clear, const sim::SimChip& chip) {
    AvrPage32Algorithm algorithm;
    algorithm.Attach(&line);
    clear();
    algorithm.EnterProgramming();
    std::uint8_t signature[3] = {};
    algorithm.ReadSignature(signature);
    algorithm.LeaveProgramming();
    ExpectGolden(name + "_signature_read.trace", transcript());
    EXPECT_EQ(std::vector<std::uint8_t>(signature, signature + 3), (std::vector<std::uint8_t>{0x1E, 0x93, 0x07}));

    algorithm.EnterProgramming();
    ASSERT_TRUE(algorithm.EraseChip());
    std::vector<std::uint8_t> page(static_cast<std::size_t>(algorithm.flashStep));
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    clear();
    EXPECT_TRUE(algorithm.WriteFlashByte(page.data(), 64));
    algorithm.LeaveProgramming();
    ExpectGolden(name + "_page_write.trace", transcript());
    EXPECT_TRUE(std::equal(page.begin(), page.end(), chip.Flash().begin() + 64));
}

// What one EEPROM write job through a programmer came to.
struct EepromWriteOutcome {
    bool ok = false;
    std::vector<std::string> trace;
    std::int32_t stageAddress = -2;
    std::int32_t errorPosition = -2;
    long roundTrips = 0;
    std::vector<std::uint8_t> chipEeprom;
};

// Runs JOB_WRITE_EEPROM of `image` on `device` through the programmer, in front of
// a fresh simulated `chip` whose EEPROM cell `worn` (unless -1) keeps its content.
template <class Bench, class RoundTrips>
EepromWriteOutcome RunEepromWrite(Bench& bench, sim::SimChip& chip, const DeviceRecord& device,
                                  const std::vector<std::uint8_t>& image, std::int32_t worn, RoundTrips roundTrips) {
    std::copy(image.begin(), image.end(), bench.eeprom.begin());
    if (worn >= 0) chip.SetStuckEepromByte(worn);
    bench.target.Clear();
    const long before = roundTrips();
    EepromWriteOutcome outcome;
    const JobResult& result = bench.Run(JOB_WRITE_EEPROM, device);
    outcome.roundTrips = roundTrips() - before;
    outcome.ok = result.ok;
    outcome.trace = bench.target.Trace();
    if (const StageResult* stage = result.Stage(JOB_WRITE_EEPROM)) outcome.stageAddress = stage->address;
    const auto errors = bench.target.WithCode(NOTE_EEPROM_WRITE_ERROR);
    if (!errors.empty()) outcome.errorPosition = errors.back()->position;
    outcome.chipEeprom.assign(chip.Eeprom().begin(), chip.Eeprom().begin() + device.eepromSize);
    return outcome;
}

// A programmer's EEPROM block writes, where the part writes its EEPROM a byte at a
// time: the ATmega8, and an ATmega328P under a name a user gave it (under its own
// name it writes EEPROM pages). `run(chip, device, image, worn)` gives the
// EepromWriteOutcome of a fresh programmer and chip.
//
// The bytes a blank chip holds already are left, so the runs written start at odd
// addresses too; the chip ends up holding the image in a fraction of the round trips
// single frames take (four or more a byte); and a worn cell fails the job at its own
// address with the log and notes of a byte write.
template <class Run>
void ExpectEepromWrittenInBlocks(Run run) {
    struct Case {
        const char* chip;
        const char* name;
        std::uint32_t fid;
        std::int32_t flashSize;
        std::int32_t eepromSize;
        const char* signature;
    };
    const Case cases[] = {
        {"ATmega8", "ATmega8", 4, 8192, 512, "1E,93,07"},
        {"ATmega328P", "my ATmega328P", 5, 32768, 1024, "1E,95,0F"},
    };
    const auto image = [](std::int32_t size, bool leaveSome) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        for (std::int32_t a = 0; a < size; ++a) {
            const auto value = static_cast<std::uint8_t>(a * 11 + 3);
            bytes[static_cast<std::size_t>(a)] = (leaveSome && a % 37 == 0) || value == 0xFF ? 0xFF : value;
        }
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = MakeRecord(c.name, c.fid, c.flashSize, c.eepromSize, c.signature);
        const std::vector<std::uint8_t> data = image(c.eepromSize, true);
        const EepromWriteOutcome written = run(c.chip, *whole, data, -1);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(written.chipEeprom, data);
        EXPECT_LT(written.roundTrips, c.eepromSize / 4);

        constexpr std::int32_t kWorn = 13;
        const auto small = MakeRecord(c.name, c.fid, c.flashSize, 64, c.signature);
        const std::vector<std::uint8_t> first = image(64, false);
        const EepromWriteOutcome failed = run(c.chip, *small, first, kWorn);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.trace, (std::vector<std::string>{"NOTE_JOB_BEGIN", "写EEPROM(64字节)...",
                                                          "NOTE_EEPROM_WRITE_BEGIN", "出错\r\n",
                                                          "NOTE_EEPROM_WRITE_ERROR", "NOTE_JOB_END"}));
        EXPECT_EQ(failed.stageAddress, kWorn);
        EXPECT_EQ(failed.errorPosition, kWorn);
        EXPECT_TRUE(std::equal(first.begin(), first.begin() + kWorn, failed.chipEeprom.begin()));
        EXPECT_EQ(failed.chipEeprom[kWorn], 0xFF);
    }
}

}  // namespace pravix::test
