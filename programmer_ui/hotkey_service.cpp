#include "programmer_ui/hotkey_service.h"

#include <QGuiApplication>

#include "programmer_ui/x11_hotkey.h"

namespace pravix {

QEvent::Type HotkeyEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

class NoHotkeyService final : public HotkeyService {
public:
    bool Available() const override { return false; }
    std::uint32_t AddHotkey(QWidget*, std::uint8_t, std::uint8_t) override { return 0; }
    void DeleteHotkey(QWidget*, std::uint8_t, std::uint8_t) override {}
};

}  // namespace

std::unique_ptr<HotkeyService> MakeDesktopHotkeyService() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (std::unique_ptr<HotkeyService> x11 = MakeX11HotkeyService()) return x11;
    }
    return std::make_unique<NoHotkeyService>();
}

std::uint8_t HotkeyRegistration::Modifiers(const Settings& settings) {
    std::uint8_t modifiers = 0;
    if (settings.hotkeyShift != 0) modifiers |= kHotkeyShift;
    if (settings.hotkeyAlt != 0) modifiers |= kHotkeyAlt;
    if (settings.hotkeyCtrl != 0) modifiers |= kHotkeyCtrl;
    return modifiers;
}

void HotkeyRegistration::Update(HotkeyService& service, QWidget* window,
                                const Settings& settings, bool enable, bool initial) {
    const std::uint8_t key = Key(settings);
    const std::uint8_t modifiers = Modifiers(settings);
    if (initial) {
        key_ = key;
        modifiers_ = modifiers;
        if (enable) handle_ = service.AddHotkey(window, key, modifiers);
        return;
    }
    // Removed and added again even when unchanged: the user confirming the dialog
    // is how a grab lost to another program is taken back.
    if (handle_ != 0) service.DeleteHotkey(window, key_, modifiers_);
    if (enable) {
        modifiers_ = modifiers;
        key_ = key;
        handle_ = service.AddHotkey(window, key, modifiers);
    } else {
        handle_ = 0;
    }
}

}  // namespace pravix
