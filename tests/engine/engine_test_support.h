#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/device_algorithm.h"
#include "engine/notification_target.h"
#include "engine/programmer.h"
#include "library/device_library.h"
#include "platform/clock.h"
#include "platform/sound.h"

namespace pravix::test {

// What the window would see: every code, in order, with the fields it may read
// during that code. Runs on the worker itself, so no hand-over is needed.
class RecordingTarget final : public NotificationTarget {
public:
    struct Note {
        int code;
        std::int32_t position;
        std::int32_t length;
        std::string text;  // the log piece of NOTE_LOG
    };

    explicit RecordingTarget(const Programmer& programmer) : programmer_(programmer) {}

    void Notify(int code) override {
        Note note{code, programmer_.position, programmer_.length, {}};
        if (code == NOTE_LOG) note.text = programmer_.logText;
        if (code == NOTE_SETTINGS_READ) settingsSeen.push_back(programmer_.settingsValue);
        notes.push_back(std::move(note));
    }
    void FlashWindow() override { ++flashes; }

    // The notes as one readable sequence: log pieces as they stand, codes as "#n".
    // Per-step codes are left out unless asked for.
    std::vector<std::string> Trace(bool withSteps = false) const {
        std::vector<std::string> trace;
        for (const Note& note : notes) {
            if (note.code == NOTE_LOG) {
                trace.push_back(note.text);
            } else if (withSteps || !IsStep(note.code)) {
                trace.push_back("#" + std::to_string(note.code));
            }
        }
        return trace;
    }
    std::string LogText() const {
        std::string text;
        for (const Note& note : notes)
            if (note.code == NOTE_LOG) text += note.text;
        return text;
    }
    std::vector<const Note*> WithCode(int code) const {
        std::vector<const Note*> found;
        for (const Note& note : notes)
            if (note.code == code) found.push_back(&note);
        return found;
    }
    void Clear() {
        notes.clear();
        settingsSeen.clear();
        flashes = 0;
    }

    static bool IsStep(int code) {
        return code == NOTE_FLASH_WRITE_STEP || code == NOTE_FLASH_READ_STEP ||
               code == NOTE_EEPROM_WRITE_STEP || code == NOTE_EEPROM_READ_STEP;
    }

    std::vector<Note> notes;
    std::vector<std::uint32_t> settingsSeen;
    int flashes = 0;

private:
    const Programmer& programmer_;
};

class RecordingSound final : public SoundPlayer {
public:
    void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override {
        played.push_back(std::to_string(frequencyHz) + "Hz " + std::to_string(durationMs) + "ms");
    }
    std::vector<std::string> played;
};

// A test's virtual time. Hand `clock` to everything the test builds that waits or
// keeps time (the Programmer, a simulated chip or port), so none of it sleeps.
struct VirtualTime {
    VirtualClock clock;
};

inline std::unique_ptr<DeviceRecord> MakeRecord(std::string name, std::uint32_t fid,
                                                std::int32_t flashSize, std::int32_t eepromSize,
                                                std::string signature) {
    auto record = std::make_unique<DeviceRecord>();
    record->name = std::move(name);
    record->fid = fid;
    record->flashSize = flashSize;
    record->eepromSize = eepromSize;
    record->signature = std::move(signature);
    return record;
}

// Runs a job of `bits` on `device` to its end; its result (0 or -1).
inline int RunToEnd(Programmer& programmer, std::uint32_t bits, const DeviceRecord& device) {
    programmer.jobBits = bits;
    EXPECT_TRUE(programmer.StartJob(device));
    programmer.WaitUntilIdle();
    return programmer.lastJobResult;
}

}  // namespace pravix::test
