#pragma once

#include <memory>

#include "programmer_ui/hotkey_service.h"

namespace pravix {

// The hotkey as a passive key grab on the X11 root windows, through the application's
// own xcb connection. nullptr when the application has no X11 connection.
std::unique_ptr<HotkeyService> MakeX11HotkeyService();

}  // namespace pravix
