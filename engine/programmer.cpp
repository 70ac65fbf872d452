#include "engine/programmer.h"

#include <algorithm>
#include <exception>

#include "platform/program_dir.h"
#include "port/command_link.h"

namespace pravix {

Programmer::Programmer(Clock& clock) : line_(clock), algorithms_(CreateAlgorithms()) {
    for (auto& algorithm : algorithms_) algorithm->Attach(&line_);
}

Programmer::~Programmer() { WaitUntilIdle(); }

bool Programmer::Initialize(NotificationTarget* target, const PortChoice& port) {
    target_ = target;
    cableFile_ = port.cableFile.empty() ? DefaultCableFile(ProgramFiles()) : port.cableFile;
    // Read before the port opens, so that a simulated cable is wired as the file says.
    line_.cable = ReadCableConfig(cableFile_);
    line_.SetDeviceSpec(port.device);
    portOpened_ = line_.OpenPort(port.base);
    Notify(portOpened_ ? NOTE_PORT_READY : NOTE_PORT_FAILED);
    // Opening resets the control lines, the latch enables among them.
    line_.EnableLatches();
    return portOpened_;
}

void Programmer::Configure(const EngineOptions& options) {
    line_.delayUs.store(options.lineDelayUs, std::memory_order_relaxed);
    detailReport_.store(options.detailReport, std::memory_order_relaxed);
    soundEnabled_.store(options.soundEnabled, std::memory_order_relaxed);
}

EngineOptions Programmer::Options() const {
    return {line_.delayUs.load(std::memory_order_relaxed), detailReport_.load(std::memory_order_relaxed),
            soundEnabled_.load(std::memory_order_relaxed)};
}

void Programmer::UseAlgorithm(std::unique_ptr<DeviceAlgorithm> algorithm) {
    algorithm->Attach(&line_);
    const std::size_t family = algorithm->familyId;
    if (family >= algorithms_.size()) algorithms_.resize(family + 1);
    algorithms_[family] = std::move(algorithm);
}

DeviceAlgorithm* Programmer::AlgorithmFor(std::uint32_t fid) const {
    for (const auto& algorithm : algorithms_) {
        if (algorithm != nullptr && static_cast<std::uint32_t>(algorithm->familyId) == fid) return algorithm.get();
    }
    return nullptr;
}

std::int32_t Programmer::SignatureLength(std::uint32_t fid) const {
    const DeviceAlgorithm* algorithm = AlgorithmFor(fid);
    return algorithm != nullptr ? std::max(algorithm->signatureLength, 0) : 0;
}

bool Programmer::KeepsUndefinedFlash(std::uint32_t fid) const {
    const DeviceAlgorithm* algorithm = AlgorithmFor(fid);
    return algorithm != nullptr && algorithm->flashWriteReplaces && algorithm->flashStep == 1;
}

bool Programmer::LineHoldsResetOf(std::uint32_t fid) const {
    const DeviceAlgorithm* algorithm = AlgorithmFor(fid);
    return algorithm != nullptr && line_.HoldsReset(algorithm->resetActiveHigh);
}

bool Programmer::LineTakesFramesOf(std::uint32_t fid) const {
    const DeviceAlgorithm* algorithm = AlgorithmFor(fid);
    return algorithm != nullptr && line_.TakesFrameBytes(algorithm->frameBytes);
}

int Programmer::FrameBytes(std::uint32_t fid) const {
    const DeviceAlgorithm* algorithm = AlgorithmFor(fid);
    return algorithm != nullptr ? algorithm->frameBytes : 0;
}

bool Programmer::Start(JobRequest request) {
    if (request.device == nullptr || !HasFamily(request.device->fid)) return false;
    // Claimed before anything else, so that a second request is refused even when
    // the first one's worker has not started running yet.
    if (busy_.exchange(true, std::memory_order_acq_rel)) return false;
    // A stop meant for the previous job must not end this one.
    cancelRequested_.store(false, std::memory_order_relaxed);
    // The previous worker has cleared busy as its very last action; collect it.
    if (worker_.joinable()) worker_.join();
    Accept(std::move(request));
    worker_ = std::thread(&Programmer::RunWorker, this);
    return true;
}

JobResult Programmer::Run(JobRequest request) {
    Accept(std::move(request));
    RunAccepted();
    return result_;
}

void Programmer::Accept(JobRequest request) {
    job_ = std::move(request);
    // A short image reads as erased past its end; a long one is never looked at there.
    job_.flash.resize(kImageSize, 0xFF);
    job_.eeprom.resize(kImageSize, 0xFF);
    if (!job_.flashDefined.empty()) job_.flashDefined.resize(kImageSize, false);
    result_ = JobResult();
    device_ = job_.device;
    algorithm_ = device_ != nullptr ? AlgorithmFor(device_->fid) : nullptr;
    jobBits_ = job_.steps;
}

void Programmer::RunWorker() {
    try {
        RunAccepted();
    } catch (...) {
        // Nothing may escape the worker: whatever happened, the job failed, and the
        // device must still be released and the window unlocked.
        jobBits_ = 0;
        if (!jobEndSent_) {
            try {
                EndJob();
            } catch (...) {
            }
        }
        result_.ok = false;
    }
    busy_.store(false, std::memory_order_release);
    busy_.notify_all();
}

void Programmer::WaitUntilIdle() {
    busy_.wait(true, std::memory_order_acquire);
    if (worker_.joinable()) worker_.join();
}

void Programmer::Notify(int code) {
    Note note;
    note.code = code;
    note.position = position_;
    note.length = length_;
    Notify(note);
}

void Programmer::Notify(const Note& note) {
    if (target_ != nullptr) target_->Notify(note);
}

void Programmer::LogLinkNotices() {
    CommandLink* link = line_.Link();
    if (link == nullptr) return;
    for (LinkNotice notice; (notice = link->TakeNotice()) != LinkNotice::None;) {
        if (notice != LinkNotice::ClockSetByJumper) continue;
        Log(Text(LogText::ClockSetByJumper));
        result_.warnings.push_back(LogText::ClockSetByJumper);
    }
}

void Programmer::Log(std::string_view text) {
    Note note;
    note.code = NOTE_LOG;
    note.position = position_;
    note.length = length_;
    note.text = text;
    Notify(note);
}

void Programmer::SignalResult(bool success) {
    // Tones rather than the desktop's event sounds: they sound the same everywhere,
    // and the command line has no desktop.
    const bool sound = soundEnabled_.load(std::memory_order_relaxed) && sound_->Audible();
    if (success) {
        if (!sound) return;
        constexpr int kTones = 3;
        for (int i = 0; i < kTones; ++i) {
            if (i > 0) line_.SleepMilliseconds(100);
            sound_->Beep(2000, 30);
        }
        return;
    }
    if (sound) sound_->Beep(410, 150);
    if (target_ != nullptr) target_->FlashWindow();
}

}  // namespace pravix
