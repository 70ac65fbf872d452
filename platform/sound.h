#pragma once

#include <cstdint>

namespace pravix {

// The end-of-job signals: the desktop programs play tones, the command line stays
// silent, tests record.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // A tone; returns when it has finished (or at once where there is no sound output).
    virtual void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) = 0;
    // Whether a tone can be heard at all; where not, the pauses between tones are
    // skipped too, so that a job with nobody listening does not wait for them.
    virtual bool Audible() const { return true; }
};

// Plays nothing: the default where no sound output exists.
class SilentSoundPlayer final : public SoundPlayer {
public:
    void Beep(std::uint32_t, std::uint32_t) override {}
    bool Audible() const override { return false; }
};

}  // namespace pravix
