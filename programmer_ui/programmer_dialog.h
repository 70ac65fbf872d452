#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/programmer.h"
#include "images/image_files.h"
#include "library/device_library.h"
#include "platform/message_sink.h"
#include "platform/program_dir.h"
#include "programmer_ui/hotkey_service.h"
#include "programmer_ui/settings_dialog.h"
#include "settings/settings_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace pravix {

class BufferView;
class DeviceSearch;
class Dialogs;
class JobGuards;
class LastFileDialog;
class LogPanel;
class MemoryFiles;
class TextProgressBar;
class WindowNotifier;

// Pravix's main window: the device list and settings panel, the job buttons, the
// progress bar, the four buffer views and the log. It owns the engine and the device
// library; the engine reports to it through notifications (OnEngineNotify).
class ProgrammerDialog : public QDialog {
    Q_OBJECT

public:
    using Memory = ImageMemory;

    // `files` says where the window reads and writes its files (ProgramFiles() for the
    // program). Message boxes and file dialogs go through `dialogs`; the engine opens
    // its port through `opener` and takes its time from `clock`; the core's messages
    // (a file or port that would not open) go to `messages`. All must outlive the
    // window.
    ProgrammerDialog(Dialogs& dialogs, FileLocations files, const PortOpener& opener, MessageSink& messages,
                     Clock& clock, QWidget* parent = nullptr);
    ~ProgrammerDialog() override;

    // The window's start-up: settings, views, banner, library, port. Once, before the
    // window is shown. `settings` is the program's one read of the settings file,
    // which it has chosen the language by; without it the window reads the file.
    void StartUp();
    void StartUp(SettingsRead settings);

    // Commands.
    void SelectDevice(int index);
    void SelectMemory(Memory memory);
    void ShowTab(int tab);
    void RefreshViews();
    void CommitViews();
    std::uint32_t SettingsMask() const;
    void SetJobControls(bool enable);
    // The progress of a stage at `position` of `length` bytes.
    void ShowProgress(bool starting, std::int32_t position, std::int32_t length);
    void RunAutoSequence();
    void OpenImageFile();
    // Opens a dropped .hex/.eep/.bin file (the tests call this in place of a drag).
    void DropImageFile(const QString& path);
    // Loads the file chosen for `memory` into its write buffer.
    bool LoadImage(Memory memory);
    void OpenSettings();
    // Asks the running job to stop at its next step; nothing without a job.
    void StopJob();
    // Registers, re-registers or removes the global hotkey; `initial` only at start-up.
    void UpdateHotkey(bool enable, bool initial);

    // Handles one engine notification on the window's thread.
    void OnEngineNotify(const Note& note);

    // How the settings dialog is shown: modally, or answered by a test.
    void SetSettingsDialogRunner(SettingsDialogRunner runner) { settingsDialogRunner_ = std::move(runner); }

    // Where the global hotkey is registered instead of the desktop (a test). Not
    // owned; set before StartUp.
    void SetHotkeyService(HotkeyService* service) { hotkeys_ = service; }
    const HotkeyRegistration& Hotkey() const { return hotkey_; }

    // How the recent-files dialog is shown: the real one runs modally; a test answers
    // it. Returns what the dialog's Run returns.
    using FileDialogRunner = std::function<int(LastFileDialog& dialog)>;
    void SetFileDialogRunner(FileDialogRunner runner) { fileDialogRunner_ = std::move(runner); }

    // Names the port instead of the settings file's "device" (a bench, a test).
    void SetPortSpecOverride(std::string spec) { portSpecOverride_ = std::move(spec); }

    Programmer& Engine() { return engine_; }
    // What the window last asked of the engine: the steps and the settings value.
    struct StartedJob {
        std::uint32_t steps = 0;
        std::uint32_t settingsValue = 0;
    };
    const StartedJob& LastStartedJob() const { return lastStarted_; }
    // What the views show: the data to write, and what the chip's memories read.
    const Image& WriteImage(Memory memory) const;
    const Image& ReadImage(Memory memory) const;
    const DeviceLibrary& Library() const { return library_; }
    const Settings& CurrentSettings() const { return settings_; }
    Memory CurrentMemory() const { return currentMemory_; }
    const DeviceRecord* SelectedDevice() const { return selectedDevice_; }
    int SelectedIndex() const { return selectedIndex_; }
    const QString& SavedTitle() const { return savedTitle_; }
    const std::string& FlashPath() const;
    const std::string& EepromPath() const;
    BufferView* View(Memory memory, int tab) const;

    static constexpr const char* kTitle = "Pravix v1.5";

public slots:
    void reject() override;

signals:
    // After each engine notification has been handled; the worker still waits, but
    // for a step code, which it only queues.
    void NoteHandled(int code);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The layout (programmer_dialog_layout.cpp).
    void BuildControls();
    QLayout* BuildDevicePanel();
    QLayout* BuildJobPanel();
    QLayout* BuildViewPanel();
    void BuildLogAndStatus(QVBoxLayout& whole);
    static QString TickMeaning();
    void ConnectControls();
    void ApplySettings(SettingsRead read);
    void SaveSettings();
    void LoadLibrary();
    void ShowPortInUse();
    void LogPortFailure();
    bool FileChosen(Memory memory);
    bool FollowDisk(std::uint32_t bits);
    void UpdateTitle();
    bool EnterStartsTheCycleFrom(const QWidget* focus) const;
    void StartMemoryJob(std::uint32_t flashBits, std::uint32_t eepromBits, bool commitFirst);
    void StartSettingsJob(std::uint32_t bits);
    bool DeviceSelected();
    bool ConfirmSettingsWrite(std::uint32_t value, std::uint32_t& lockout);
    // `anyFamily`: detection tries every kind of chip (JobRequest::detectAnyFamily).
    // `lockoutBits`: settings bits the user agreed could lock the chip out
    // (JobRequest::lockoutBits).
    bool StartJobIfIdle(std::uint32_t bits, std::uint32_t settingsValue = 0, bool anyFamily = false,
                        std::uint32_t lockoutBits = 0);
    void EndProgress(bool ok);
    void KeepDetectedDevice(const JobResult& result);
    bool CurrentMemoryPresent();
    void ShowReadSettings(std::uint32_t value);
    void SaveViewData(const QByteArray& data);
    void FinishPendingClose();
    void OnDetect();
    void OnFlashButton();
    void OnEepromButton();
    void OnReadOnlyToggled(bool checked);
    void UpdateMemoryButtonFaces();
    void SetJobButtonTextGrey(bool grey);
    void CheckCableFile();

    Dialogs& dialogs_;
    MessageSink& messages_;
    FileLocations files_;

    // What the window works on: its settings, the chosen image files, the engine and
    // the device library.
    QString savedTitle_;
    std::string settingsPath_;
    Settings settings_;
    // The settings file is no text: it was not read, and is not written over.
    bool settingsFileKept_ = false;
    const DeviceRecord* selectedDevice_ = nullptr;
    Programmer engine_;
    // The images bound to the four views and the files chosen for them; a job gets a
    // copy of the write images.
    std::unique_ptr<MemoryFiles> memoryFiles_;
    // Whether a job may start, over those images.
    std::unique_ptr<JobGuards> guards_;
    StartedJob lastStarted_;
    int selectedIndex_ = 0;
    DeviceLibrary library_;
    // The settings last read from the chip, for the device selected then: what a
    // settings write is judged against.
    std::optional<std::uint32_t> chipSettings_;
    int chipSettingsIndex_ = -1;
    Memory currentMemory_ = Memory::Flash;
    bool readOnly_ = true;

    // Progress marks in the title bar.
    QString titleBars_;
    int lastPercent_ = 0;
    // The running job has shown a stage's progress.
    bool progressShown_ = false;

    bool closePending_ = false;
    bool simulatedTitle_ = false;
    std::string portSpecOverride_;
    std::unique_ptr<WindowNotifier> notifier_;
    std::unique_ptr<LastFileDialog> flashDialog_;
    std::unique_ptr<LastFileDialog> eepromDialog_;
    SettingsDialogRunner settingsDialogRunner_;
    std::unique_ptr<HotkeyService> desktopHotkeys_;
    HotkeyService* hotkeys_ = nullptr;
    HotkeyRegistration hotkey_;
    FileDialogRunner fileDialogRunner_;

    // Controls. The object name says what each is (tests find them by it).
    QComboBox* deviceList_ = nullptr;
    // Owned by the list.
    DeviceSearch* deviceSearch_ = nullptr;
    QPushButton* detectButton_ = nullptr;
    QPushButton* flashButton_ = nullptr;
    QPushButton* eepromButton_ = nullptr;
    QPushButton* autoButton_ = nullptr;
    QListWidget* settingsList_ = nullptr;
    QCheckBox* readOnlyBox_ = nullptr;
    QPushButton* writeSettingsButton_ = nullptr;
    QPushButton* readSettingsButton_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QPushButton* eraseButton_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QPushButton* verifyButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    TextProgressBar* progressBar_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    BufferView* flashWriteView_ = nullptr;
    BufferView* flashReadView_ = nullptr;
    BufferView* eepromReadView_ = nullptr;
    BufferView* eepromWriteView_ = nullptr;
    std::unique_ptr<LogPanel> log_;
    QLabel* settingsMeaning_ = nullptr;
    QLabel* settingsLink_ = nullptr;
    QLabel* portLine_ = nullptr;
};

}  // namespace pravix
