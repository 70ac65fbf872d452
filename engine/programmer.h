#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "algorithms/device_algorithm.h"
#include "engine/job.h"
#include "engine/notification_target.h"
#include "images/intel_hex.h"
#include "library/device_library.h"
#include "library/device_record.h"
#include "platform/sound.h"
#include "port/serial_line.h"

namespace pravix {

// Why the last job failed, when the reason is one a caller must act on rather than
// read in the log (the command line picks its message and exit status from it).
// The signature checks that set the first two run before any erase or write
// (requireNamedDevice, detection) and again at the end of every read.
enum class JobFault : std::uint8_t {
    None,            // succeeded, or failed for a reason the log alone tells
    WrongDevice,     // the chip answers with another signature (lastSignature) than
                     // the job's device
    NoChip,          // the signature read FF,FF,FF or 00,00,00: nothing answers
    DeviceSwitched,  // detection found another device than the job was started for,
                     // in a job that writes settings made for the start device
    PortFailed,      // the port refused accesses (refusedAccesses) during the job
    Cancelled,       // RequestCancel stopped it between two steps
};

// Every image holds kImageSize bytes (images/intel_hex.h); a device memory larger
// than that cannot be programmed (such a job is refused, see RunJob).

// The programming engine: the port, the cable map and the serial line (through its
// base), the six device algorithms, the four memory images, and one job at a time on
// a worker thread that reports through a NotificationTarget.
//
// Threads. Only the thread that owns the window (the user-interface thread) calls
// Initialize, SelectAlgorithm, StartJob and WaitUntilIdle. While `busy` is set it
// leaves jobBits, device, settingsValue, library and the images alone, and it reads
// position, length, logText and settingsValue only inside Notify. The settings
// fields (detailReport, soundEnabled, delayUs) may be changed at any time.
//
// The Programmer must not be destroyed while a job runs: destruction waits for the
// worker to finish, so a window must not destroy it while its own thread is the one
// the worker is waiting for in Notify (refuse to close while `busy` instead).
class Programmer : public SerialLine {
public:
    // `clock` takes every wait of the jobs (see SerialLine).
    explicit Programmer(Clock& clock);
    ~Programmer() override;

    // Opens the port at portBase (through the device spec set on the port), reports
    // NOTE_PORT_READY or NOTE_PORT_FAILED to `target`, reads the cable file (an empty
    // cableFile becomes the default "ispconfig.ini" where ProgramFiles finds it), drives the latch
    // enables and attaches the algorithms. Returns whether the port was opened; the
    // engine stays usable either way.
    bool Initialize(NotificationTarget* target, std::uint16_t portBase);

    // Makes current the first algorithm whose familyId equals `id`, and returns it;
    // nullptr (current algorithm unchanged) when no family has that id.
    DeviceAlgorithm* SelectAlgorithm(std::uint32_t id);

    // Starts a job of jobBits (and settingsValue for a settings write) on `device`.
    // False, silently, when a job is already accepted or running, or when no algorithm
    // carries the device's fid. `device` must outlive the job.
    bool StartJob(const DeviceRecord& device);

    // Returns once no job is accepted or running. Never call it from the thread that
    // the worker's Notify hands codes to while a job runs.
    void WaitUntilIdle();

    // Runs the job of jobBits on `device` through currentAlgorithm, on the calling
    // thread: 0 when it succeeded, -1 when it failed; jobBits is 0 afterwards.
    // StartJob's worker runs this; nothing else should while a worker exists.
    int RunJob();

    // Finds the first library device whose signature text equals `signatureText`
    // byte for byte, makes it the job's device and logs the outcome. nullptr without
    // a log line when there is no library.
    const DeviceRecord* DetectDevice(std::string_view signatureText);

    // Asks the running job to stop at its next step (a byte, a page or a stage; never
    // inside a frame or a write's wait) and end as a failure through the usual end
    // steps. Callable from any thread and from a signal handler. The request stays
    // until the next StartJob, so a RunJob called directly after it stops at once.
    void RequestCancel() { cancelRequested_.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_relaxed); }

    // Hands one piece of UTF-8 log text to the target (NOTE_LOG).
    void Log(std::string_view text);
    void Notify(int code);
    // The end-of-job signal: tones on success when the sound is on; on failure a
    // tone when the sound is on and a window flash in any case.
    void SignalResult(bool success);

    // The first library device whose signature text is `signatureText` (in any
    // case), without a log line; nullptr when none or there is no library.
    const DeviceRecord* FindBySignature(std::string_view signatureText) const;

    // Where notifications go when the port is opened elsewhere (a bench that attaches
    // its own PortIo); Initialize sets it too. Not owned; nullptr = nowhere.
    void SetNotificationTarget(NotificationTarget* target) { target_ = target; }

    // Where end-of-job sounds go; silent unless set. Not owned.
    void SetSoundPlayer(SoundPlayer* player) { sound_ = player != nullptr ? player : &silent_; }

    // Written by the window at any time, read by the worker.
    std::atomic<bool> detailReport{true};
    std::atomic<bool> soundEnabled{true};
    // Read once, by Initialize.
    std::string cableFile;
    // The job's device is a promise: before any erase or write, a job that touches
    // the chip reads its signature (families that have one) and fails unless it is
    // the device's; with JOB_DETECT, finding any other device fails the job the same
    // way. A caller that detects whatever answers must leave it clear.
    std::atomic<bool> requireNamedDevice{false};

    // Progress of the running stage, valid inside Notify.
    std::int32_t position = 0;
    std::int32_t length = 0;
    // The job's device: set by StartJob, replaced by detection. Not owned.
    const DeviceRecord* device = nullptr;
    // The piece of log text of the current NOTE_LOG, UTF-8.
    std::string logText;
    std::uint32_t jobBits = 0;
    // The loaded device library, or nullptr. Not owned.
    const DeviceLibrary* library = nullptr;
    DeviceAlgorithm* currentAlgorithm = nullptr;
    // One per family, index = familyId.
    std::vector<std::unique_ptr<DeviceAlgorithm>> algorithms;

    // kImageSize bytes each, 0xFF when erased; never resized.
    std::vector<std::uint8_t> flashWrite;
    std::vector<std::uint8_t> flashRead;
    std::vector<std::uint8_t> eepromWrite;
    std::vector<std::uint8_t> eepromRead;

    // Lock and fuse bits, bit i = entry i of the device's options list.
    std::uint32_t settingsValue = 0;

    // Set from the moment a job is accepted until its worker has finished.
    std::atomic<bool> busy{false};
    bool portOpened = false;
    // 0 or -1: how the last job ended, valid once busy is clear again.
    std::atomic<int> lastJobResult{0};
    // Also valid once busy is clear again (or once RunJob has returned):
    // the last signature text read from the chip in the last job ("1E,93,07"), empty
    // when none was read;
    std::string lastSignature;
    // set when requireNamedDevice was asked for but the job's family cannot read a
    // signature, so that nothing proved which chip was programmed;
    bool signatureUnchecked = false;
    JobFault lastJobFault = JobFault::None;
    // register accesses the port refused during the last job.
    std::uint64_t refusedAccesses = 0;

private:
    void RunWorker();
    bool DeviceFitsImages();
    void BeginJob();
    bool StageDue(std::uint32_t bits);
    bool StopIfCancelled(bool midStage);
    void DetectStage();
    std::string ReadSignatureText();
    void RefuseChip(const std::string& signature, const DeviceRecord& expected);
    void CheckNamedDevice();
    bool ReportPortFailure();
    // Whether what the stage just did can be believed: the port took every access
    // and, after a read, the chip still answers as it did. Otherwise logs `failure`
    // (when not nullptr) behind the stage's title, then why, and fails the job.
    bool StageHolds(const char* failure, bool afterRead);
    // Reads the signature again (into `signature`): false when nothing answers, or
    // another signature than one read earlier in the job; true when the family has
    // no signature.
    bool ChipStillAnswers(std::string& signature);
    void WarnIfBeyondDevice(const std::vector<std::uint8_t>& image, std::int32_t size);
    void EraseStage();
    void WriteFlashStage();
    void ReadFlashStage();
    bool ReadInTransfers(std::vector<std::uint8_t>& image, int stepNote,
                         void (DeviceAlgorithm::*read)(std::int32_t, std::span<std::uint8_t>));
    void VerifyStage(const std::vector<std::uint8_t>& written,
                     const std::vector<std::uint8_t>& read, std::int32_t size,
                     const char* title, const char* summaryFormat);
    void WriteEepromStage();
    void ReadEepromStage();
    void TellSettingsEntries();
    void WriteSettingsStage();
    void ReadSettingsStage();
    int EndJob();
    void ReenterProgramming();
    void WarnIfUniform(const std::vector<std::uint8_t>& image, std::int32_t count);

    NotificationTarget* target_ = nullptr;
    SilentSoundPlayer silent_;
    SoundPlayer* sound_ = &silent_;
    std::thread worker_;
    // The trimmed length of this job's Flash write, for a read in the same job.
    std::int32_t writtenFlashLength_ = 0;
    // FailedAccesses() when the job began, and whether this job has told of them.
    std::uint64_t failuresAtJobStart_ = 0;
    bool portFailureReported_ = false;
    bool jobEndSent_ = false;
    // A signal handler may set it, so it must never take a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> cancelRequested_{false};
};

}  // namespace pravix
