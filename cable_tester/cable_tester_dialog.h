#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "cable_tester/cable_driver.h"
#include "ui_common/dialogs.h"
#include "ui_common/message_box_sink.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pravix {

// Tovrin's window: every signal pin of the port as a check box (checked = high), the
// three registers in hexadecimal, and the programming lines of a chosen cable type.
// Every action ends by showing what the port reads back, not what was meant.
class CableTesterDialog : public QDialog {
    Q_OBJECT

public:
    // `cableFile` is the tester's cable file, which names the port that `opener` opens
    // (see CableDriver for `simulator`). With `port`, the window works on that port
    // instead of opening one.
    CableTesterDialog(Dialogs& dialogs, std::string cableFile, const PortOpener& opener,
                      const sim::Simulator* simulator = nullptr, std::unique_ptr<PortIo> port = nullptr,
                      QWidget* parent = nullptr);

    CableDriver& Driver() { return driver_; }

    // Shows every pin's level and every register as the port reads them now.
    void RefreshAll();
    // Selects cable list entry `index` and shows which pins its lines use.
    void ShowCablePins(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The lines with a toggle button that remembers the level it last drove.
    enum ToggleLine { kMosi, kSck, kRst, kR1, kR2, kToggleCount };
    // The lines whose pin the window names beside their button.
    enum PinLabel { kMosiPin, kMisoPin, kSckPin, kRstPin, kR1Pin, kR2Pin, kPinLabelCount };

    QWidget* BuildPinPanel();
    QWidget* BuildRegisterGroup();
    QWidget* BuildCableGroup();
    QPushButton* MakeButton(const char* objectName, const QString& text);
    void ShowPortState();
    void ShowBadValues();

    void OnPinClicked(int pin, bool checked);
    void OnDataRefresh();
    void OnControlRefresh();
    void OnCableChosen(int index);
    QLayout* BuildPortRow();
    void OnPortChosen(int index);
    void OnMosiClicked() { Toggle(kMosi); }
    void OnSckClicked() { Toggle(kSck); }
    void OnRstClicked() { Toggle(kRst); }
    void OnR1Clicked() { Toggle(kR1); }
    void OnR2Clicked() { Toggle(kR2); }
    void OnMisoClicked();

    void Toggle(ToggleLine line);
    void DriveToggleLine(ToggleLine line, int level);
    void WriteRegisterText(QLineEdit* edit, void (ParallelPort::*write)(std::uint8_t));

    Dialogs& dialogs_;
    // Where the driver reports a port that would not open: a box over this window.
    MessageBoxSink messageSink_;
    CableDriver driver_;

    std::array<QCheckBox*, 18> pinBoxes_{};  // by pin number; [0] unused
    QLineEdit* dataEdit_ = nullptr;
    QLineEdit* controlEdit_ = nullptr;
    QLineEdit* statusEdit_ = nullptr;
    QComboBox* cableList_ = nullptr;
    std::array<QPushButton*, kToggleCount> toggleButtons_{};
    std::array<int, kToggleCount> toggleStates_{1, 1, 1, 1, 1};
    QPushButton* misoButton_ = nullptr;
    std::array<QLabel*, kPinLabelCount> pinLabels_{};
    QLabel* portState_ = nullptr;
    QComboBox* portList_ = nullptr;
};

}  // namespace pravix
