#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "algorithms/device_algorithm.h"
#include "engine/job.h"
#include "engine/job_request.h"
#include "engine/log_texts.h"
#include "engine/notification_target.h"
#include "library/device_library.h"
#include "library/device_record.h"
#include "platform/sound.h"
#include "port/serial_line.h"

namespace pravix {

// The programming engine: one job at a time, given as a JobRequest and answered by a
// JobResult, run on a worker thread (Start) or on the caller's (Run), reporting as it
// goes through a NotificationTarget. It owns its transport (the serial line over the
// port backend) and the device algorithms, one per family, that drive it.
//
// Threads. One thread owns the engine (the window's, or the command line's main
// thread): it alone sets it up, starts jobs and waits for them. A job's worker
// touches the transport, the algorithms and the job's own state; the owner reaches
// them only between jobs. What crosses between the two is a value: the request,
// handed over by Start, the notes (see NotificationTarget), and the result, read
// through LastResult once the job is over. The options (Configure), RequestCancel
// and Busy may be used from any thread at any time.
//
// The Programmer must not be destroyed while a job runs: destruction waits for the
// worker to finish, so a window must not destroy it while its own thread is the one
// the worker is waiting for in Notify (refuse to close while Busy() instead).
class Programmer {
public:
    // `clock` takes every wait of the jobs (see SerialLine).
    explicit Programmer(Clock& clock);
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    // ---- Set-up, by the owning thread while no job runs ------------------------

    // What Initialize turns the port choice into a port with; not owned, and it must
    // outlive the engine. Without one, only the real backends are known.
    void SetPortOpener(const PortOpener& opener) { line_.SetPortOpener(opener); }
    // Where a port that would not open is reported; not owned.
    void UseMessageSink(MessageSink& messages) { line_.UseMessageSink(messages); }
    // Where end-of-job sounds go; silent unless set. Not owned.
    void SetSoundPlayer(SoundPlayer* player) { sound_ = player != nullptr ? player : &silent_; }
    // Where notes go when the port is opened elsewhere (a bench that attaches its own
    // PortIo); Initialize sets it too. Not owned; nullptr = nowhere.
    void SetNotificationTarget(NotificationTarget* target) { target_ = target; }
    // The language of the log; the suite's own Chinese unless the front end says.
    void SetLanguage(Language language) { language_ = language; }
    // The device library detection looks in. Not owned; nullptr = none.
    void SetLibrary(const DeviceLibrary* library) { library_ = library; }
    // Puts `algorithm` in the place of the one of its family (a recording algorithm in
    // a test), driving this engine's line.
    void UseAlgorithm(std::unique_ptr<DeviceAlgorithm> algorithm);

    // Reads the cable file, opens the port, reports NOTE_PORT_READY or
    // NOTE_PORT_FAILED to `target`, and drives the latch enables. Returns whether the
    // port was opened; the engine stays usable either way.
    bool Initialize(NotificationTarget* target, const PortChoice& port);

    // Any time, from any thread: a running job takes the new values at its next step.
    void Configure(const EngineOptions& options);
    EngineOptions Options() const;

    // ---- Jobs ------------------------------------------------------------------

    // Starts `request` on the worker. False, silently, when a job is already accepted
    // or running, or when no algorithm programs the request's device (or it names
    // none).
    bool Start(JobRequest request);
    // Runs `request` on the calling thread and returns its result. Never while a job
    // started with Start may still run.
    JobResult Run(JobRequest request);

    // Set from the moment a job is accepted until its worker has finished.
    bool Busy() const { return busy_.load(std::memory_order_acquire); }
    // Returns once no job is accepted or running. Never call it from the thread that
    // the worker's Notify hands codes to while a job runs.
    void WaitUntilIdle();
    // The last job's result: valid once Busy() is false again after Start, or after
    // Run returned (which returns it too).
    const JobResult& LastResult() const { return result_; }

    // Asks the running job to stop at its next step (a byte, a page or a stage; never
    // inside a frame or a write's wait) and end as a failure through the usual end
    // steps. Callable from any thread and from a signal handler. The request stays
    // until the next Start, so a Run called directly after it stops at once.
    void RequestCancel() { cancelRequested_.store(true, std::memory_order_relaxed); }
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_relaxed); }

    // ---- What the engine knows --------------------------------------------------

    // The transport: the open port, what it reached, why it failed to open.
    const SerialLine& Line() const { return line_; }
    // The transport itself, for a bench or a test that attaches its own backend.
    SerialLine& Line() { return line_; }
    Clock& clock() const { return line_.clock(); }
    bool PortOpened() const { return portOpened_; }
    // The cable file the last Initialize read (its default's full path for "").
    const std::string& CableFile() const { return cableFile_; }

    // Whether an algorithm programs the family `fid`, and how many signature bytes
    // it reads (0: the family has none in serial programming mode).
    bool HasFamily(std::uint32_t fid) const { return AlgorithmFor(fid) != nullptr; }
    std::int32_t SignatureLength(std::uint32_t fid) const;
    // Whether a Flash write of the family `fid` programs only the bytes its file
    // defines (JobRequest::flashDefined), leaving the others as the chip holds them.
    bool KeepsUndefinedFlash(std::uint32_t fid) const;
    // Whether the open line can hold RST at the level that keeps the family `fid` in
    // programming mode, and send frames of its length: a programmer that takes
    // commands may do neither, and a job it cannot do is refused before it starts.
    bool LineHoldsResetOf(std::uint32_t fid) const;
    bool LineTakesFramesOf(std::uint32_t fid) const;
    // The length of the family's frames in bytes (0 for a family without an algorithm).
    int FrameBytes(std::uint32_t fid) const;

    // The first library device whose signature text is `signatureText` (in any
    // case), without a log line; nullptr when none or there is no library.
    const DeviceRecord* FindBySignature(std::string_view signatureText) const;

private:
    DeviceAlgorithm* AlgorithmFor(std::uint32_t fid) const;
    void RunWorker();
    // Takes `request` as this job's, and clears what the last job left.
    void Accept(JobRequest request);
    void RunAccepted();

    void Log(std::string_view text);
    // A text of the log in the engine's language, and the same with its placeholders
    // filled in.
    const char* Text(LogText id) const { return LogTextIn(language_, id); }
    template <typename... Args>
    std::string Say(LogText id, Args... args) const {
        return FormatCatalogText(Text(id), args...);
    }
    void Notify(int code);
    void Notify(const Note& note);
    // The end-of-job signal: tones on success when the sound is on; on failure a
    // tone when the sound is on and a window flash in any case.
    void SignalResult(bool success);
    bool DetailReport() const { return detailReport_.load(std::memory_order_relaxed); }

    // Finds the first library device whose signature text equals `signatureText`
    // byte for byte, makes it the job's device and logs the outcome. nullptr without
    // a log line when there is no library.
    const DeviceRecord* DetectDevice(std::string_view signatureText);

    bool DeviceFitsImages();
    bool LineHoldsFamily();
    void BeginJob();
    // Logs what the programmer has to tell since it was last asked, and keeps it
    // among the job's warnings.
    void LogLinkNotices();
    bool StageDue(std::uint32_t bits);
    // Runs `stage` when one of `bits` is due, and records how it ended, as `recordAs`
    // (0: the bits that were due).
    void RunStage(std::uint32_t bits, void (Programmer::*stage)(), std::uint32_t recordAs = 0);
    bool StopIfCancelled(bool midStage);
    void DetectStage();
    std::string ReadSignatureText();
    void RefuseChip(const std::string& signature, const DeviceRecord& expected);
    void CheckNamedDevice();
    // A family without a signature cannot say which chip it reached, but the other
    // kinds of chip can: asks them, and fails the job when one answers.
    void ProbeForOtherChips();
    std::string ReadSignatureWith(DeviceAlgorithm& algorithm);
    bool WritesOnlyDefinedFlash() const;
    // Before a read: whether the lock bits, as a job wrote them or as the chip says,
    // forbid it; if so, logs why and fails the job.
    bool ReadForbiddenByLocks();
    void RememberSettings(std::uint32_t value, bool adding);
    // After a read on a family without a signature, which only the data can vouch
    // for: fails the job on all 00 (unless that was written) or when a byte read no
    // longer reads the same; notes an all-0xFF read.
    bool ReadCameFromAChip(const Image& read, const Image& written, bool flash);
    void WarnIfBlankOrAbsent(const Image& read);
    void WarnOfLookAlikesWithoutEeprom();
    void WriteSettingsInOneSession();
    // requireChip: before the first stage that touches the chip. False, with
    // `failure` behind the stage's title and then why, when nothing answers or the
    // signature names no device of the library.
    bool ChipPresent(const char* failure);
    void RefuseUnknownChip(const std::string& signature);
    // detectAnyFamily: the probes of the other kinds of chip, after the device's own
    // family read `signature`, which named nothing. The device found (its family's
    // algorithm current and in programming mode), or nullptr with `signature` the
    // last one read.
    const DeviceRecord* DetectInOtherFamilies(std::string& signature);
    bool ReportPortFailure();
    // Whether what the stage just did can be believed: the port took every access
    // and, after a read, the chip still answers as it did. Otherwise logs `failure`
    // (when not nullptr) behind the stage's title, then why, and fails the job.
    bool StageHolds(const char* failure, bool afterRead);
    // Reads the signature again (into `signature`): false when nothing answers, or
    // another signature than one read earlier in the job; true when the family has
    // no signature.
    bool ChipStillAnswers(std::string& signature);
    void WarnIfBeyondDevice(const Image& image, std::int32_t size);
    void EraseStage();
    void WriteFlashStage();
    void ReadFlashStage();
    void VerifyFlashStage();
    bool ReadInTransfers(Image& image, int stepNote,
                         void (DeviceAlgorithm::*read)(std::int32_t, std::span<std::uint8_t>));
    // `only`, when given, names the addresses compared; the rest are not.
    void VerifyStage(const Image& written, const Image& read, std::int32_t size, const char* title,
                     const char* summaryFormat, const DefinedBytes* only = nullptr);
    // Compares the first `size` bytes (those `only` names, when given) and logs "OK"
    // or the report; false (the job failed) on a difference.
    bool CompareImages(const Image& written, const Image& read, std::int32_t size, const char* summaryFormat,
                       const DefinedBytes* only = nullptr);
    // The addresses the Flash write and its checks cover: those the file defines on
    // a family whose byte write replaces the byte, else nullptr (all of them).
    const DefinedBytes* FlashBytesMeant() const;
    // verifyWrites: whether the write stage of `writeStep` that just ended is to be
    // read back, the job not verifying that memory (`verifyStep`) itself.
    bool WriteCheckDue(std::uint32_t writeStep, std::uint32_t verifyStep) const;
    void CheckFlashWrite();
    void CheckEepromWrite();
    void CheckWrite(const Image& written, std::int32_t size, int beginNote, int stepNote,
                    void (DeviceAlgorithm::*read)(std::int32_t, std::span<std::uint8_t>), const char* summaryFormat,
                    std::uint32_t writeStep, const DefinedBytes* only = nullptr);
    void WriteEepromStage();
    void ReadEepromStage();
    void VerifyEepromStage();
    void TellSettingsEntries();
    void TellPartFacts();
    void WriteSettingsStage();
    void ReadSettingsStage();
    void NotifyReadEnd(int code, const Image& image, std::int32_t size);
    void ReadBackSettings();
    bool EndSettingsWrite(std::uint32_t read);
    void NotifySettingsRead(std::uint32_t value);
    bool SettingsAsAsked(std::uint32_t read) const;
    void RefuseSettingsWrite(std::uint32_t read);
    bool EndJob();
    void ReenterProgramming();
    void WarnIfUniform(const Image& image, std::int32_t count);

    SerialLine line_;
    // One per family, index = familyId.
    std::vector<std::unique_ptr<DeviceAlgorithm>> algorithms_;
    NotificationTarget* target_ = nullptr;
    const DeviceLibrary* library_ = nullptr;
    SilentSoundPlayer silent_;
    SoundPlayer* sound_ = &silent_;
    std::string cableFile_;
    bool portOpened_ = false;
    Language language_ = Language::Chinese;

    std::atomic<bool> detailReport_{true};
    std::atomic<bool> soundEnabled_{true};

    std::thread worker_;
    std::atomic<bool> busy_{false};
    // A signal handler may set it, so it must never take a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> cancelRequested_{false};

    // ---- The running job: the worker's alone while it runs ----------------------
    JobRequest job_;
    JobResult result_;
    // The job's device: the request's, replaced by detection.
    const DeviceRecord* device_ = nullptr;
    DeviceAlgorithm* algorithm_ = nullptr;
    // The stages still due; cleared when a stage fails, which skips the rest.
    std::uint32_t jobBits_ = 0;
    // Progress of the running stage.
    std::int32_t position_ = 0;
    std::int32_t length_ = 0;
    // What the running stage proved and covered, for its StageResult.
    Proof stageProof_ = Proof::None;
    std::int32_t stageBytes_ = 0;
    std::int32_t stageMismatches_ = 0;
    std::int32_t stageAddress_ = -1;
    // The trimmed length of this job's Flash write, for a read in the same job.
    std::int32_t writtenFlashLength_ = 0;
    // The settings last written to or read from the chip by a job, for the device
    // they were for, until a chip erase clears them: a family that cannot read its
    // lock bits knows from these alone that its reads are forbidden.
    std::optional<std::uint32_t> knownSettings_;
    const DeviceRecord* knownSettingsDevice_ = nullptr;
    // requireChip: the chip has shown it answers in this job (or cannot show it).
    bool chipAnswered_ = false;
    // FailedAccesses() when the job began, and whether this job has told of them.
    std::uint64_t failuresAtJobStart_ = 0;
    bool portFailureReported_ = false;
    bool jobEndSent_ = false;
};

}  // namespace pravix
