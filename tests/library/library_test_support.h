#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_sink.h"

namespace pravix::testing {

// Records every message box instead of showing it; installed for its lifetime.
class RecordingSink final : public MessageSink {
public:
    RecordingSink() : previous_(SetMessageSink(this)) {}
    ~RecordingSink() override { SetMessageSink(previous_); }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }

    std::vector<std::string> messages;

private:
    MessageSink* previous_;
};

// A fresh folder under the temporary directory, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pravix_library_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian 32-bit words, the way the library file stores them.
inline void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

inline void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The programs look for the library in their own folder, and so does this test,
// which is built into that same folder.
inline std::string ShippedLibraryPath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "Meldra.chip";
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "Meldra.chip";
}

struct Option {
    std::string name;
    bool checked;
};

// Reads an options text the way the settings panel does.
inline std::vector<Option> ParseOptions(std::string_view text) {
    std::vector<Option> options;
    std::string entry;
    auto finish = [&] {
        Option option{entry, false};
        if (auto at = option.name.find("=1"); at != std::string::npos) {
            option.name.erase(at, 2);
            option.checked = true;
        } else if (at = option.name.find("=0"); at != std::string::npos) {
            option.name.erase(at, 2);
        }
        options.push_back(option);
        entry.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') {
            entry.push_back(text[i]);
            continue;
        }
        finish();
        if (i + 1 < text.size() && text[i + 1] == '\r') ++i;
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    finish();
    return options;
}

inline std::uint32_t SettingsMask(const std::vector<Option>& options) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        if (options[i].checked) mask |= 1u << i;
    }
    return mask;
}

}  // namespace pravix::testing
