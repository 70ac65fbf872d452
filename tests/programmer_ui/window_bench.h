#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/device_record.h"
#include "platform/clock.h"
#include "programmer_ui/programmer_dialog.h"
#include "sim/simulator.h"
#include "tests/programmer_ui/qt_app.h"
#include "ui_common/message_box_sink.h"
#include "ui_common/scripted_dialogs.h"

class QWidget;

namespace pravix {

// Runs the event loop until `done` holds; false when it still does not after the timeout.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 60000);

DeviceRecord MakeDevice(const char* name, std::uint32_t fid, std::int32_t flash,
                        std::int32_t eeprom, const char* options, const char* signature);

// The devices most tests use: an 8051 part without EEPROM, an AVR with it, and a
// 256-byte part whose stages are short enough to follow byte by byte.
std::vector<DeviceRecord> StandardDevices();

// A program folder in a temporary directory with a device library, the window on the
// simulated chip, virtual time, and scripted message boxes and file dialogs.
class WindowBench : public QtFixture {
protected:
    WindowBench();
    ~WindowBench() override;

    std::string Dir() const { return dir_.path().toStdString() + "/"; }
    std::string PathOf(const char* name) const { return Dir() + name; }
    void WriteLibrary(const std::vector<DeviceRecord>& devices);
    void WriteSetting(const char* section, const char* key, const std::string& value);
    void WriteFile(const char* name, const std::string& bytes);

    // Builds and starts the window; `port` names the port ("sim:AT89S52"). The window
    // keeps its files in the folder unless `files` says otherwise.
    ProgrammerDialog& Open(const std::string& port = "sim:AT89S52");
    std::optional<FileLocations> files;

    template <class T>
    T* Find(const char* id) {
        return window->findChild<T*>(QString::fromLatin1(id));
    }
    void Click(const char* id);
    // Clicks `memoryButton` (flashButton, eepromButton), then opens `file` of the
    // folder with the File button.
    void Choose(const char* memoryButton, const char* file);
    // Waits, through the event loop, until the job that a click started has ended.
    bool WaitForIdle();
    QStringList LogLines() const;

    VirtualClock clock;
    // The window's clock when not `clock`: one that a programmer's stand-in moves.
    Clock* windowClock = nullptr;
    ScriptedDialogs dialogs;
    // The core's messages, shown as the window's boxes through `dialogs`.
    MessageBoxSink messageBoxes{dialogs};
    PortOpener opener;
    sim::Simulator simulator{opener};
    std::unique_ptr<ProgrammerDialog> window;

private:
    QTemporaryDir dir_;
};

}  // namespace pravix
