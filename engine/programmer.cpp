#include "engine/programmer.h"

#include <exception>

#include "platform/program_dir.h"

namespace pravix {

Programmer::Programmer(Clock& clock)
    : SerialLine(clock),
      algorithms(CreateAlgorithms()),
      flashWrite(kImageSize, 0xFF),
      flashRead(kImageSize, 0xFF),
      eepromWrite(kImageSize, 0xFF),
      eepromRead(kImageSize, 0xFF) {
    // Attached here as well as in Initialize, so that an engine that was never
    // initialised still has no algorithm pointing nowhere.
    for (auto& algorithm : algorithms) algorithm->Attach(this);
}

Programmer::~Programmer() { WaitUntilIdle(); }

bool Programmer::Initialize(NotificationTarget* target, std::uint16_t portBase) {
    target_ = target;
    if (cableFile.empty()) cableFile = DefaultCableFile(ProgramFiles());
    // Read before the port opens, so that a simulated cable is wired as the file says.
    cable = ReadCableConfig(cableFile);
    portOpened = OpenPort(portBase);
    Notify(portOpened ? NOTE_PORT_READY : NOTE_PORT_FAILED);
    busy.store(false, std::memory_order_release);
    // Opening resets the control lines, the latch enables among them.
    EnableLatches();
    for (auto& algorithm : algorithms) algorithm->Attach(this);
    return portOpened;
}

DeviceAlgorithm* Programmer::SelectAlgorithm(std::uint32_t id) {
    for (auto& algorithm : algorithms) {
        if (static_cast<std::uint32_t>(algorithm->familyId) == id) {
            currentAlgorithm = algorithm.get();
            return currentAlgorithm;
        }
    }
    return nullptr;
}

bool Programmer::StartJob(const DeviceRecord& record) {
    // Claimed before anything else, so that a second request is refused even when
    // the first one's worker has not started running yet.
    if (busy.exchange(true, std::memory_order_acq_rel)) return false;
    if (SelectAlgorithm(record.fid) == nullptr) {
        busy.store(false, std::memory_order_release);
        return false;
    }
    device = &record;
    // A stop meant for the previous job must not end this one.
    cancelRequested_.store(false, std::memory_order_relaxed);
    // The previous worker has cleared busy as its very last action; collect it.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread(&Programmer::RunWorker, this);
    return true;
}

void Programmer::RunWorker() {
    int result = -1;
    try {
        result = RunJob();
    } catch (...) {
        // Nothing may escape the worker: whatever happened, the job failed, and the
        // device must still be released and the window unlocked.
        jobBits = 0;
        if (!jobEndSent_) {
            try {
                EndJob();
            } catch (...) {
            }
        }
        result = -1;
    }
    lastJobResult.store(result, std::memory_order_relaxed);
    busy.store(false, std::memory_order_release);
    busy.notify_all();
}

void Programmer::WaitUntilIdle() {
    busy.wait(true, std::memory_order_acquire);
    if (worker_.joinable()) worker_.join();
}

void Programmer::Notify(int code) {
    if (target_ != nullptr) target_->Notify(code);
}

void Programmer::Log(std::string_view text) {
    logText.assign(text.data(), text.size());
    Notify(NOTE_LOG);
}

void Programmer::SignalResult(bool success) {
    // Tones on every system: the event-sound variant belonged to machines where the
    // program drove the port itself without any driver, which Linux does not have.
    const bool sound = soundEnabled.load(std::memory_order_relaxed) && sound_->Audible();
    if (success) {
        if (!sound) return;
        constexpr int kTones = 3;
        for (int i = 0; i < kTones; ++i) {
            if (i > 0) SleepMilliseconds(100);
            sound_->Beep(2000, 30);
        }
        return;
    }
    if (sound) sound_->Beep(410, 150);
    if (target_ != nullptr) target_->FlashWindow();
}

}  // namespace pravix
