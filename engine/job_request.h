#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/log_texts.h"
#include "images/intel_hex.h"
#include "library/device_record.h"

namespace pravix {

// A memory image as a job takes and gives it: kImageSize bytes, 0xFF where erased.
using Image = std::vector<std::uint8_t>;
inline Image BlankImage() { return Image(kImageSize, 0xFF); }

// One job, as a value: what the engine is to do, to which device, with which data.
struct JobRequest {
    // The device the job is for. Not owned: it must outlive the job.
    const DeviceRecord* device = nullptr;
    // JOB_ bits; the stages run in the fixed order of their list whatever the order
    // in which they were set.
    std::uint32_t steps = 0;
    // What the write and verify stages take. A shorter image reads as 0xFF beyond
    // its end; bytes past kImageSize are never looked at.
    Image flash = BlankImage();
    Image eeprom = BlankImage();
    // What a settings write writes, bit i = entry i of the device's options list.
    std::uint32_t settingsValue = 0;
    // The device is a promise: before any erase or write, a job that touches the
    // chip reads its signature (families that have one) and fails unless it is the
    // device's; with JOB_DETECT, finding any other device fails the job the same way.
    // A caller that detects whatever answers leaves it clear.
    bool requireNamedDevice = false;
    // The user vouches for the chip: a device whose family reads no signature is
    // programmed without first asking the socket whether another kind of chip,
    // one that does answer, sits there.
    bool forceDevice = false;
    // The addresses the Flash file gives a value (index = address); empty: every byte
    // of `flash` up to its last one that is not 0xFF is meant. On a family whose byte
    // write replaces the byte, only these are written and compared.
    DefinedBytes flashDefined;
    // The settings value may leave the chip unable to answer, and the user allowed
    // it: the bytes are written in one programming session, those holding these
    // value bits last, and read back before leaving it. 0: the usual write.
    std::uint32_t lockoutBits = 0;
    // A weaker promise, for a front end that programs whatever device its user chose:
    // the first stage that touches the chip first reads its signature (families that
    // have one) and fails unless it names some device of the library. An idle MISO
    // reads like erased memory, so without it an erase or a write to nothing says it
    // was done.
    bool requireChip = false;
    // Each Flash or EEPROM write is read back over what it wrote, into an image of the
    // job's own (JobResult's read images keep what a read stage read), and compared,
    // unless the job verifies that memory itself.
    bool verifyWrites = false;
    // When the device's family finds no device of the library, detection tries the
    // other kinds of chip in the order of DetectionProbes().
    bool detectAnyFamily = false;
};

// Why a job failed, when the reason is one a caller must act on rather than read in
// the log (the command line picks its message and exit status from it). The
// signature checks that set the first two run before any erase or write
// (requireNamedDevice, detection) and again at the end of every read.
enum class JobFault : std::uint8_t {
    None,            // succeeded, or failed for a reason the log alone tells
    WrongDevice,     // the chip answers with another signature (JobResult::signature)
                     // than the job's device
    NoChip,          // the signature read FF,FF,FF or 00,00,00: nothing answers
    DeviceSwitched,  // detection found another device than the job was started for,
                     // in a job that writes settings made for the start device
    PortFailed,      // the port refused accesses (refusedAccesses) during the job
    Cancelled,       // RequestCancel stopped it between two steps
    Refused,         // the request itself could not run: no device, no algorithm for
                     // its family, or sizes the images cannot hold
    ReadLocked,      // the chip's lock bits (written by a job, or read from the chip)
                     // forbid reading its memories: a read would not be its content
    ReadZeros,       // a family without a signature read 00 at every address: no chip
                     // answers, or MISO is held low
    ChipGone,        // a family without a signature no longer reads what it read a
                     // moment ago: the chip went away during the read
    SettingsDiffer,  // the settings read back (settingsRead) differ from those written
                     // on an entry of the device's list: the chip refused a bit
};

// How a stage that ran came to its end.
enum class StageEnd : std::uint8_t { Done, Failed, Cancelled };

// What the chip showed of a stage's work, beyond the port taking every access.
enum class Proof : std::uint8_t {
    None,      // nothing the chip answered confirms it (an erase, a write without a
               // read-back, a read on a family that has no signature)
    Answered,  // the chip answered with the same signature after the stage (a read)
    Matched,   // read back and equal to what was asked (a verify without a difference,
               // a settings write whose read-back in the same job holds the value)
};

struct StageResult {
    // The stage's JOB_ bit; an erase stage has the erase bits it ran.
    std::uint32_t step = 0;
    StageEnd end = StageEnd::Done;
    Proof proof = Proof::None;
    // Bytes the stage wrote, read or compared (0 for the others).
    std::int32_t bytes = 0;
    // Bytes that differed (verify stages).
    std::int32_t mismatches = 0;
    // Where a failed write step was, or the first byte a verify found differing; -1
    // when the stage has no such address.
    std::int32_t address = -1;
};

// What a job did, as a value.
struct JobResult {
    bool ok = false;
    JobFault fault = JobFault::None;
    // The device the job ended on: the request's, or the one detection found. Not
    // owned (it is the request's or the library's).
    const DeviceRecord* device = nullptr;
    // The last signature read from the chip ("1E,93,07"), "" when none was read.
    std::string signature;
    // The request named its device, but the family cannot read a signature: nothing
    // proved which chip was programmed.
    bool signatureUnchecked = false;
    // Register or line accesses the port refused during the job.
    std::uint64_t refusedAccesses = 0;
    // What the chip's settings read, when a settings read ran to its end.
    std::optional<std::uint32_t> settingsRead;
    // The settings were written and read back within one programming session (see
    // JobRequest::lockoutBits); the chip may not answer again once it leaves it.
    bool settingsReadInSession = false;
    // A read of a family without a signature found 0xFF at every address: a blank
    // chip and an empty socket read the same.
    bool blankOrAbsent = false;
    // Log lines that are warnings about the programmer, in the order logged: a front
    // end without the log in view shows them as warnings.
    std::vector<LogText> warnings;
    // The memories as read: the device's size from 0 where a read stage ran, 0xFF
    // elsewhere.
    Image flashRead = BlankImage();
    Image eepromRead = BlankImage();
    // Every stage that began, in the order they ran.
    std::vector<StageResult> stages;

    // The stage that ran for `step` (any of its bits), or nullptr.
    const StageResult* Stage(std::uint32_t step) const {
        for (const StageResult& stage : stages)
            if ((stage.step & step) != 0) return &stage;
        return nullptr;
    }
    // Whether a stage for `step` ran to its end without a fault.
    bool Done(std::uint32_t step) const {
        const StageResult* stage = Stage(step);
        return stage != nullptr && stage->end == StageEnd::Done;
    }
};

// The engine's settings that the user may change at any time, even while a job runs.
struct EngineOptions {
    // Microseconds of every line state (0 = as fast as the port goes).
    std::int32_t lineDelayUs = 0;
    // A verify lists every differing byte, not only the count.
    bool detailReport = true;
    // End-of-job tones.
    bool soundEnabled = true;
};

// Which port the engine opens, and with which cable map.
struct PortChoice {
    // The backend (see PortOpener): "" = automatic, a path = ppdev on that device,
    // "io" = direct I/O, "gpio:...", "ftdi:...", "sim:NAME".
    std::string device;
    // The parallel port's I/O base address.
    std::uint16_t base = 0x378;
    // The cable file; "" = the default "ispconfig.ini" where the program's files are.
    std::string cableFile;
};

}  // namespace pravix
