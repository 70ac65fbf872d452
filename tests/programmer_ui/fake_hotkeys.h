#pragma once

#include <cstdint>
#include <vector>

#include "programmer_ui/hotkey_service.h"

namespace pravix {

// Records what the window asks of the hotkey service; `addResult` is what every
// AddHotkey returns.
class FakeHotkeys final : public HotkeyService {
public:
    struct Call {
        bool add;
        std::uint8_t key;
        std::uint8_t modifiers;
        bool operator==(const Call&) const = default;
    };

    bool Available() const override { return true; }
    std::uint32_t AddHotkey(QWidget*, std::uint8_t key, std::uint8_t modifiers) override {
        calls.push_back({true, key, modifiers});
        return addResult;
    }
    void DeleteHotkey(QWidget*, std::uint8_t key, std::uint8_t modifiers) override {
        calls.push_back({false, key, modifiers});
    }

    std::uint32_t addResult = 7;
    std::vector<Call> calls;
};

inline FakeHotkeys::Call Added(std::uint8_t key, std::uint8_t modifiers) { return {true, key, modifiers}; }
inline FakeHotkeys::Call Deleted(std::uint8_t key, std::uint8_t modifiers) { return {false, key, modifiers}; }

}  // namespace pravix
