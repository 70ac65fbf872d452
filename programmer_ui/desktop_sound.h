#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace pravix {

// Signed 16-bit mono samples of a sine tone at `rate` samples per second, with short
// ramps at both ends so that it starts and stops without a click.
std::vector<std::int16_t> ToneSamples(std::uint32_t frequencyHz, std::uint32_t durationMs,
                                      std::uint32_t rate);

// End-of-job sounds on a desktop: tones played as PCM through the first sound player
// found on the search path (PulseAudio's or PipeWire's paplay, ALSA's aplay). Without
// a player, or when the player cannot reach a sound output, a tone is silence.
//
// Beep is called on the engine's worker and blocks it for about the tone's length; it
// never touches the user-interface thread.
class DesktopSoundPlayer final : public SoundPlayer {
public:
    // `searchPath` as in PATH; empty: the environment's PATH.
    explicit DesktopSoundPlayer(std::string searchPath = {});

    void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override;
    bool Audible() const override { return !player_.empty(); }

    // The player program found, empty when none.
    const std::string& PlayerPath() const { return player_; }

    static constexpr std::uint32_t kSampleRate = 22050;

private:
    std::string player_;
    std::vector<std::string> arguments_;
};

}  // namespace pravix
