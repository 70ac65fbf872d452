#include "cable_tester/cable_tester_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cable_tester/connector_view.h"
#include "port/device_files.h"
#include "sim/sim_port_io.h"
#include "ui_common/port_text.h"
#include "ui_common/about_box.h"
#include "ui_common/look.h"

namespace pravix {

namespace {

constexpr int kLastPin = 17;

bool IsReadOnlyPin(int pin) { return (pin >= 10 && pin <= 13) || pin == 15; }
bool IsControlPin(int pin) { return pin == 1 || pin == 14 || pin == 16 || pin == 17; }

QString PinBoxText(int pin) {
    return IsReadOnlyPin(pin) ? QStringLiteral("PIN%1(ReadOnly)").arg(pin) : QStringLiteral("PIN%1").arg(pin);
}

// ppdev answers a control-register read from its own copy of the last write, so on
// that backend pins 1, 14, 16 and 17 show what was written, whatever the line does.
QString ControlReadNote() {
    return CableTesterDialog::tr(
        "经 ppdev(/dev/parportN)访问并口时, 控制字读出的是上次写入的值,\n"
        "不是硬件的实际状态: PIN1、PIN14、PIN16、PIN17 显示的是写入的电平.");
}

const char* const kCableNames[] = {QT_TRANSLATE_NOOP("pravix::CableTesterDialog", "Norvik下载线"),
                                   QT_TRANSLATE_NOOP("pravix::CableTesterDialog", "Atmel ByteBlaster下载线"),
                                   QT_TRANSLATE_NOOP("pravix::CableTesterDialog", "Altera ByteBlaster下载线")};

struct ToggleText {
    const char* objectName;
    const char* prefix;  // the button reads prefix=level
};
constexpr ToggleText kToggleTexts[] = {
    {"mosiButton", "MOSI"}, {"sckButton", "SCK"}, {"rstButton", "Rst"},
    {"r1Button", QT_TRANSLATE_NOOP("pravix::CableTesterDialog", "R1(保留)")},
    {"r2Button", QT_TRANSLATE_NOOP("pravix::CableTesterDialog", "R2(保留)")},
};

QString ToggleButtonText(int line, int level) {
    return QStringLiteral("%1=%2").arg(CableTesterDialog::tr(kToggleTexts[line].prefix)).arg(level);
}

QString HexByte(std::uint8_t value) { return QString::asprintf("%02X", value); }

}  // namespace

CableTesterDialog::CableTesterDialog(Dialogs& dialogs, std::string cableFile, const PortOpener& opener,
                                     const sim::Simulator* simulator, std::unique_ptr<PortIo> port,
                                     QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      messageSink_(dialogs, this, ProgramLanguage()),
      driver_(std::move(cableFile), opener, messageSink_, simulator) {
    setObjectName(QStringLiteral("cableTesterDialog"));
    setWindowTitle(QStringLiteral("Tovrin"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QIcon programIcon = SvgIcon(QStringLiteral("tovrin"));
    setWindowIcon(programIcon);

    // The window must fit a 640x480 screen in either language, so the column is packed
    // tight: the pin panel beside it is as tall as the connector drawing.
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(BuildRegisterGroup());
    right->addWidget(BuildCableGroup());
    right->addStretch();
    right->addLayout(BuildPortRow());
    portState_ = new QLabel(this);
    portState_->setObjectName(QStringLiteral("portState"));
    portState_->setWordWrap(true);
    portState_->setStyleSheet(QStringLiteral("color: #4a5568;"));
    right->addWidget(portState_);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    QPushButton* exitButton = MakeButton("exitButton", tr("退出程序"));
    exitButton->setMinimumWidth(96);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    exitRow->addWidget(exitButton);
    right->addLayout(exitRow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 12, 8);
    layout->setSpacing(14);
    layout->addWidget(BuildPinPanel(), 0, Qt::AlignTop);
    layout->addLayout(right, 1);

    // Linux desktops have no system menu to extend: the About box is on F1 and in
    // the window's context menu.
    InstallAboutAction(*this, dialogs_, tr("关于 Tovrin(&A)..."),
                       {tr("关于 Tovrin"), programIcon, {tr("Tovrin 1.0 版")}, tr("确定")});

    for (const char* name : kCableNames) cableList_->addItem(tr(name));
    cableList_->setCurrentIndex(0);
    connect(cableList_, &QComboBox::currentIndexChanged, this, &CableTesterDialog::OnCableChosen);

    if (port) driver_.UsePort(std::move(port));
    driver_.SelectCable(CABLE_NORVIK, true);
    ShowCablePins(0);
    ShowPortState();
    // What the port holds before anything is driven is the first thing a cable test
    // wants to know; reading it drives nothing.
    if (driver_.Io() != nullptr) RefreshAll();
    // Resizable, so that a large font or a small screen never cuts off 退出程序.
    ResizeToFitScreen(*this, sizeHint());
}

QPushButton* CableTesterDialog::MakeButton(const char* objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(objectName));
    // Enter does nothing in this window, so no button may take it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QWidget* CableTesterDialog::BuildPinPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pinPanel"));
    auto* connector = new ConnectorView(panel);
    connector->move(0, 0);
    const int left = ConnectorView::kWidth + 4;
    int widest = 0;
    for (int row = 0; row < ConnectorView::kRows; ++row) {
        const int pin = ConnectorView::PinAtRow(row);
        const int top = ConnectorView::RowCentre(row) - ConnectorView::kRowPitch / 2;
        QWidget* item = nullptr;
        if (pin > kLastPin) {
            auto* ground = new QLabel(QStringLiteral("GND"), panel);
            ground->setObjectName(QStringLiteral("gndLabel%1").arg(pin));
            ground->setStyleSheet(QStringLiteral("color: #6b7280;"));
            item = ground;
        } else {
            auto* box = new QCheckBox(PinBoxText(pin), panel);
            box->setObjectName(QStringLiteral("pin%1Box").arg(pin));
            if (IsControlPin(pin)) box->setToolTip(ControlReadNote());
            if (IsReadOnlyPin(pin)) box->setToolTip(tr("输入引脚: 只能读出它的电平"));
            connect(box, &QCheckBox::clicked, this, [this, pin](bool checked) { OnPinClicked(pin, checked); });
            pinBoxes_[static_cast<std::size_t>(pin)] = box;
            item = box;
        }
        item->adjustSize();
        item->setGeometry(left, top, item->width(), ConnectorView::kRowPitch);
        widest = std::max(widest, item->width());
    }
    panel->setFixedSize(left + widest + 4, connector->height());
    return panel;
}

QWidget* CableTesterDialog::BuildRegisterGroup() {
    auto* group = new QGroupBox(tr("并口"), this);
    group->setObjectName(QStringLiteral("portGroup"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    struct Row {
        const char* label;
        const char* editName;
        const char* buttonName;
        QLineEdit** edit;
        void (CableTesterDialog::*refresh)();
    };
    const Row rows[] = {
        {QT_TR_NOOP("数据字:"), "dataEdit", "dataRefreshButton", &dataEdit_, &CableTesterDialog::OnDataRefresh},
        {QT_TR_NOOP("控制字:"), "controlEdit", "controlRefreshButton", &controlEdit_, &CableTesterDialog::OnControlRefresh},
        {QT_TR_NOOP("状态字:"), "statusEdit", "statusRefreshButton", &statusEdit_, &CableTesterDialog::RefreshAll},
    };
    int row = 0;
    for (const Row& r : rows) {
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(r.editName));
        edit->setFixedWidth(44);
        edit->setAlignment(Qt::AlignCenter);
        *r.edit = edit;
        QPushButton* refresh = MakeButton(r.buttonName, tr("刷新"));
        connect(refresh, &QPushButton::clicked, this, r.refresh);
        // Without their own names all three would read as the group's title.
        const QString label = tr(r.label);
        const QString name = label.chopped(1);
        edit->setAccessibleName(name);
        refresh->setAccessibleName(tr("刷新%1").arg(name));
        grid->addWidget(new QLabel(label, group), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(refresh, row, 2);
        ++row;
    }
    statusEdit_->setReadOnly(true);
    controlEdit_->setToolTip(ControlReadNote());
    grid->setColumnStretch(3, 1);
    return group;
}

QWidget* CableTesterDialog::BuildCableGroup() {
    auto* group = new QGroupBox(tr("下载线"), this);
    group->setObjectName(QStringLiteral("cableGroup"));
    auto* column = new QVBoxLayout(group);
    column->setSpacing(6);
    auto* note = new QLabel(tr("注意:是否使用了器件的锁存控制和输出控制"), group);
    note->setWordWrap(true);
    column->addWidget(note);
    cableList_ = new QComboBox(group);
    cableList_->setObjectName(QStringLiteral("cableList"));
    cableList_->setMinimumWidth(190);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(cableList_);
    listRow->addStretch();
    column->addLayout(listRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(16, 2, 0, 0);
    // Top to bottom: MOSI, MISO, SCK, Rst, R1, R2; each with the pin its line uses.
    struct Line {
        PinLabel label;
        const char* labelName;
        int toggle;  // kToggleCount: the MISO button, which reads
        void (CableTesterDialog::*clicked)();
    };
    const Line lines[] = {
        {kMosiPin, "mosiPinLabel", kMosi, &CableTesterDialog::OnMosiClicked},
        {kMisoPin, "misoPinLabel", kToggleCount, &CableTesterDialog::OnMisoClicked},
        {kSckPin, "sckPinLabel", kSck, &CableTesterDialog::OnSckClicked},
        {kRstPin, "rstPinLabel", kRst, &CableTesterDialog::OnRstClicked},
        {kR1Pin, "r1PinLabel", kR1, &CableTesterDialog::OnR1Clicked},
        {kR2Pin, "r2PinLabel", kR2, &CableTesterDialog::OnR2Clicked},
    };
    int row = 0;
    for (const Line& line : lines) {
        QPushButton* button = nullptr;
        if (line.toggle == kToggleCount) {
            button = MakeButton("misoButton", QStringLiteral("MISO=1"));
            misoButton_ = button;
        } else {
            button = MakeButton(kToggleTexts[line.toggle].objectName, ToggleButtonText(line.toggle, 1));
            toggleButtons_[static_cast<std::size_t>(line.toggle)] = button;
        }
        button->setFixedWidth(104);
        connect(button, &QPushButton::clicked, this, line.clicked);
        auto* label = new QLabel(group);
        label->setObjectName(QString::fromLatin1(line.labelName));
        pinLabels_[line.label] = label;
        grid->addWidget(button, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    return group;
}

namespace {

constexpr QChar kWordJoiner(0x2060);

bool IsCjk(QChar c) { return c.unicode() >= 0x2E80; }

// Chinese has no spaces, so a label may break a line inside a word ("模拟器/件").
// Joining the characters of each word lets the port line break only at its spaces.
QString WordsKeptWhole(const QString& text) {
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) {
            const QChar before = text[i - 1];
            const QChar here = text[i];
            if (!before.isSpace() && !here.isSpace() && (IsCjk(before) || IsCjk(here))) joined += kWordJoiner;
        }
        joined += text[i];
    }
    return joined;
}

}  // namespace

// The tester tests parallel-port cables: it offers the parallel ports present, the
// automatic choice and the simulated cable, and keeps the choice in its cable file.
QLayout* CableTesterDialog::BuildPortRow() {
    portList_ = new QComboBox(this);
    portList_->setObjectName(QStringLiteral("portList"));
    portList_->setAccessibleName(tr("端口"));
    portList_->addItem(tr("自动选择"), QString());
    // Only the ppdev ports: the tester has no use for the GPIO and USB kinds.
    for (const std::string& path : ListParallelPorts()) {
        const QString device = QString::fromStdString(path);
        portList_->addItem(device, device);
    }
    portList_->addItem(tr("模拟电缆 (sim:none)"), QStringLiteral("sim:none"));
    const QString chosen = QString::fromStdString(driver_.ChosenPort());
    if (portList_->findData(chosen) < 0) portList_->addItem(chosen, chosen);  // as the file has it
    portList_->setCurrentIndex(portList_->findData(chosen));
    connect(portList_, &QComboBox::activated, this, &CableTesterDialog::OnPortChosen);
    auto* label = new QLabel(tr("端口:"), this);
    label->setBuddy(portList_);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(portList_, 1);
    return row;
}

void CableTesterDialog::OnPortChosen(int index) {
    const std::string device = portList_->itemData(index).toString().toStdString();
    if (!driver_.ChoosePort(device)) {
        dialogs_.ShowMessage(this, tr("无法写入 %1, 端口未更改.").arg(QString::fromStdString(driver_.CableFile())),
                             MessageKind::Error);
        portList_->setCurrentIndex(portList_->findData(QString::fromStdString(driver_.ChosenPort())));
        return;
    }
    ShowPortState();
    if (driver_.Io() != nullptr) RefreshAll();
}

void CableTesterDialog::ShowPortState() {
    if (driver_.Io() == nullptr) {
        portState_->setText(WordsKeptWhole(tr("并口未打开. 可在 %1 的 [ISP] 段用 device 选择端口.")
                                               .arg(QString::fromStdString(driver_.CableFile()))));
        return;
    }
    const QString device = driver_.DeviceSpec().empty() ? tr("自动选择")
                                                        : QString::fromStdString(driver_.DeviceSpec());
    QString state = driver_.OpenedDevice().empty()
                        ? tr("并口 0x%1: %2").arg(kTesterPortBase, 0, 16).arg(device)
                        : PortInUseText(kTesterPortBase, driver_.OpenedKind(), driver_.OpenedDevice(),
                                        ProgramLanguage());
    // The simulated port reads its control register for real; a real one may not.
    if (driver_.OpenedKind() != PortKind::Simulated) {
        state += QLatin1Char('\n') + tr("经 ppdev 访问时, 控制字读出的是上次写入的值.");
        portState_->setToolTip(ControlReadNote());
    }
    portState_->setText(WordsKeptWhole(state));
}

void CableTesterDialog::RefreshAll() {
    for (int pin = 1; pin <= kLastPin; ++pin) {
        pinBoxes_[static_cast<std::size_t>(pin)]->setChecked(driver_.GetPin(pin) != 0);
    }
    dataEdit_->setText(HexByte(driver_.ReadData()));
    controlEdit_->setText(HexByte(driver_.ReadControl()));
    statusEdit_->setText(HexByte(driver_.ReadStatus()));
}

void CableTesterDialog::ShowCablePins(int index) {
    driver_.SelectCable(index + 1, false);
    ShowBadValues();
    const int pins[kPinLabelCount] = {driver_.map.mosi, driver_.map.miso, driver_.map.sck,
                                      driver_.map.rst,  driver_.map.r1,   driver_.map.r2};
    for (int i = 0; i < kPinLabelCount; ++i) {
        pinLabels_[static_cast<std::size_t>(i)]->setText(tr("使用PIN%1").arg(pins[i]));
    }
}

// Each time the file is read, as the programmer tells of its settings file: the pins
// shown are then the defaults, not what the file seems to say.
void CableTesterDialog::ShowBadValues() {
    const auto qt = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    for (const IniBadNumber& v : driver_.BadValues()) {
        const QString text = tr("下载线配置文件中[%1]的%2=%3超出范围(%4到%5), 使用默认值%6!")
                                 .arg(qt(v.section), qt(v.key), qt(v.value), QString::number(v.min),
                                      QString::number(v.max), QString::number(v.used));
        dialogs_.ShowMessage(this, text + QLatin1Char('\n') + QString::fromUtf8(kTesterCableFileName),
                             MessageKind::Warning);
    }
}

void CableTesterDialog::OnPinClicked(int pin, bool checked) {
    // An input pin cannot be driven: the box simply shows the level again.
    if (!IsReadOnlyPin(pin)) driver_.SetPin(pin, checked ? 1 : 0);
    RefreshAll();
}

void CableTesterDialog::WriteRegisterText(QLineEdit* edit, void (ParallelPort::*write)(std::uint8_t)) {
    const std::optional<std::uint8_t> value = ParseRegisterText(edit->text().toStdString());
    if (value) {
        (driver_.*write)(*value);
    } else {
        dialogs_.ShowMessage(this, tr("请输入正确的数值."), MessageKind::Warning);
    }
    RefreshAll();
}

void CableTesterDialog::OnDataRefresh() { WriteRegisterText(dataEdit_, &ParallelPort::WriteData); }

void CableTesterDialog::OnControlRefresh() { WriteRegisterText(controlEdit_, &ParallelPort::WriteControl); }

void CableTesterDialog::OnCableChosen(int index) {
    if (index >= 0) ShowCablePins(index);
}

void CableTesterDialog::DriveToggleLine(ToggleLine line, int level) {
    switch (line) {
        case kMosi: driver_.SetMosiLine(level); break;
        case kSck: driver_.SetSckLine(level); break;
        case kRst: driver_.SetRstLine(level); break;
        // R1 and R2 bypass the latch on the cables that have them.
        case kR1: driver_.SetPin(driver_.map.r1, level); break;
        case kR2: driver_.SetPin(driver_.map.r2, level); break;
        case kToggleCount: break;
    }
}

void CableTesterDialog::Toggle(ToggleLine line) {
    int& state = toggleStates_[line];
    const int level = state == 1 ? 0 : 1;
    DriveToggleLine(line, level);
    toggleButtons_[line]->setText(ToggleButtonText(line, level));
    state = level;
    RefreshAll();
}

void CableTesterDialog::OnMisoClicked() {
    RefreshAll();
    const bool high = driver_.ReadMisoLine() != 0;
    misoButton_->setText(high ? QStringLiteral("MISO=1") : QStringLiteral("MISO=0"));
    RefreshAll();
}

void CableTesterDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();  // a dialog would close on Enter; this window stays as it is
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace pravix
