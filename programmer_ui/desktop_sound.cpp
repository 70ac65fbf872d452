#include "programmer_ui/desktop_sound.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

extern char** environ;

namespace pravix {
namespace {

constexpr double kAmplitude = 0.5 * 32767;
constexpr std::uint32_t kRampMs = 3;
// A player that has not finished this long after its tone's end is stuck (a sound
// server that does not answer); the job must not wait for it.
constexpr std::chrono::milliseconds kPlayerGrace{3000};

struct PlayerCommand {
    const char* name;
    std::vector<std::string> arguments;
};

std::vector<PlayerCommand> PlayerCommands() {
    const std::string rate = std::to_string(DesktopSoundPlayer::kSampleRate);
    return {
        {"paplay", {"--raw", "--format=s16le", "--channels=1", "--rate=" + rate}},
        {"aplay", {"-q", "-t", "raw", "-f", "S16_LE", "-c", "1", "-r", rate}},
    };
}

std::string FindInPath(const std::string& searchPath, const char* name) {
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        std::string dir = searchPath.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string path = dir + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
        start = end + 1;
    }
    return {};
}

// Writes everything unless the reader has gone; a dead player must not end the
// program through SIGPIPE, so the signal is held back on this thread and dropped.
void WriteAll(int fd, const void* data, std::size_t size) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const auto* bytes = static_cast<const char*>(data);
    bool broken = false;
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            broken = errno == EPIPE;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (broken) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void WaitOrKill(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::vector<std::int16_t> ToneSamples(std::uint32_t frequencyHz, std::uint32_t durationMs,
                                      std::uint32_t rate) {
    const std::size_t count = static_cast<std::size_t>(rate) * durationMs / 1000;
    const std::size_t ramp =
        std::min<std::size_t>(static_cast<std::size_t>(rate) * kRampMs / 1000, count / 2);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        double level = kAmplitude;
        const std::size_t edge = std::min(i, count - 1 - i);
        if (edge < ramp) level *= static_cast<double>(edge) / static_cast<double>(ramp);
        const double phase = 2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate;
        samples[i] = static_cast<std::int16_t>(std::lround(level * std::sin(phase)));
    }
    return samples;
}

DesktopSoundPlayer::DesktopSoundPlayer(std::string searchPath) {
    if (searchPath.empty()) {
        const char* path = std::getenv("PATH");
        searchPath = path != nullptr ? path : "/usr/bin:/bin";
    }
    for (const PlayerCommand& command : PlayerCommands()) {
        std::string found = FindInPath(searchPath, command.name);
        if (found.empty()) continue;
        player_ = std::move(found);
        arguments_ = command.arguments;
        break;
    }
}

void DesktopSoundPlayer::Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) {
    if (player_.empty() || durationMs == 0) return;
    const std::vector<std::int16_t> samples = ToneSamples(frequencyHz, durationMs, kSampleRate);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(player_.data());
    for (std::string& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, player_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        ::close(pipeEnds[1]);
        return;
    }
    WriteAll(pipeEnds[1], samples.data(), samples.size() * sizeof(std::int16_t));
    ::close(pipeEnds[1]);
    WaitOrKill(child, std::chrono::milliseconds(durationMs) + kPlayerGrace);
}

}  // namespace pravix
