#include "programmer_ui/programmer_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QThread>

#include <algorithm>
#include <utility>

#include "images/recent_files.h"
#include "platform/clock.h"
#include "platform/program_dir.h"
#include "platform/text_codec.h"
#include "port/cable_check.h"
#include "port/cable_config.h"
#include "programmer_ui/accessible_values.h"
#include "programmer_ui/buffer_view.h"
#include "programmer_ui/job_guards.h"
#include "library/avr_part_facts.h"
#include "library/device_options.h"
#include "programmer_ui/last_file_dialog.h"
#include "programmer_ui/log_panel.h"
#include "programmer_ui/memory_files.h"
#include "programmer_ui/pictures.h"
#include "programmer_ui/text_progress_bar.h"
#include "programmer_ui/window_notifier.h"
#include "settings/auto_sequence.h"
#include "ui_common/about_box.h"
#include "ui_common/dialogs.h"
#include "ui_common/gbk_text.h"
#include "ui_common/look.h"
#include "ui_common/port_text.h"

namespace pravix {

namespace {

const QColor kCurrentMemoryFace(128, 128, 192);

// The last filter lets a file without a known extension be chosen: it loads as binary.
constexpr char kFlashFilter[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "Intel Hex文件(*.hex);;二进制文件(*.bin);;EEPROM文件(*.eep);;所有文件 (*)");
constexpr char kEepromFilter[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "EEPROM文件(*.eep);;Intel Hex文件(*.hex);;二进制文件(*.bin);;所有文件 (*)");
constexpr char kSimulatedTitleMark[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", " [模拟]");

// Logged when a detection found another device than the one selected.
constexpr char kDetectedDeviceSelected[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "已选择检测到的器件: %1");

// "%04X/%04X", built by hand: it runs for every byte of a job. Both numbers take the
// digits the last address needs, so that a caption keeps its width through a job.
QString ProgressCaption(std::int32_t position, std::int32_t last) {
    char text[24];
    int n = 0;
    int digits = 4;
    while (digits < 8 && (static_cast<std::uint32_t>(last) >> (4 * digits)) != 0) ++digits;
    const auto put = [&](std::uint32_t value) {
        for (int d = digits - 1; d >= 0; --d) text[n++] = "0123456789ABCDEF"[(value >> (4 * d)) & 0xF];
    };
    put(static_cast<std::uint32_t>(position));
    text[n++] = '/';
    put(static_cast<std::uint32_t>(last));
    return QString::fromLatin1(text, n);
}

// A file the window writes for the user's sake, which could not be written: what was
// lost, and the file with the reason where there is one.
QString WriteRefusedText(const QString& lost, std::string_view fileName, const ReplaceError& error) {
    const auto qt = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    QString text = lost + QLatin1Char('\n') + qt(fileName);
    const std::string_view reason = ReplaceFaultText(error.fault, ProgramLanguage());
    if (!reason.empty()) text += QLatin1Char(' ') + qt(reason);
    return text;
}

QString FileNameText(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return QString::fromStdString(ShownFileName(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

constexpr char kCableNotText[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件不是文本文件!");
constexpr char kCableBadLine[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件不完整或已损坏!");
constexpr char kCableEmpty[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件中没有任何设置, 使用默认下载线!");
constexpr char kCableUnwired[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件中[%1]的%2没有连接, %2应为%3!");
constexpr char kCableNotAPin[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件中[%1]的%2=%3不是并口引脚, %2应为%4!");
constexpr char kCableInputPin[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件中[%1]的%2=%3是输入引脚, %2应为%4!");
constexpr char kCableNotANumber[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "下载线配置文件中[%1]的%2=%3不是数值, %2应为%4!");
constexpr char kCableFixIt[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "请修改该文件, 或在程序设置中选择其它下载线配置文件.");
constexpr char kGpioLine[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "GPIO线号");
constexpr char kFtdiBit[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "0到7");
constexpr char kLevel[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "0(低电平)或1(高电平)");
constexpr char kAnyPin[] = QT_TRANSLATE_NOOP("pravix::ProgrammerDialog", "1到17");
constexpr char kOutputPin[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "输出引脚1到9, 14, 16或17");
constexpr char kOutputPinOrNone[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "0(不连接)或输出引脚1到9, 14, 16或17");
constexpr char kSettingsNotText[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "设置文件不是文本文件, 本次使用默认设置, 关闭时不保存设置!");
constexpr char kSettingOutOfRange[] = QT_TRANSLATE_NOOP(
    "pravix::ProgrammerDialog", "设置文件中[%1]的%2=%3超出范围(%4到%5), 使用默认值%6!");

QString DialogText(const char* text) { return QCoreApplication::translate("pravix::ProgrammerDialog", text); }

// What a cable line takes, in the words of the cable file's own comments.
QString CableValuesText(const CableError& error) {
    const std::string_view section = error.section;
    if (section == kGpioSection || section == kSpiSection) return DialogText(kGpioLine);
    if (section == kFtdiSection) return DialogText(kFtdiBit);
    if (section == kLatchSection || section == kOutputSection) return DialogText(kLevel);
    if (std::string_view(error.key) == "MISO") return DialogText(kAnyPin);
    return DialogText(error.mayBeUnwired ? kOutputPinOrNone : kOutputPin);
}

// A cable file the jobs would trust at the user's expense: every job would fail
// with "no chip answers", or drive lines nobody meant.
QString CableFileText(const CableError& error, const std::string& path) {
    const QString section = QString::fromUtf8(error.section);
    const QString key = QString::fromUtf8(error.key);
    QString text;
    switch (error.fault) {
        case CableFault::NotText: text = DialogText(kCableNotText); break;
        case CableFault::BadLine: text = DialogText(kCableBadLine); break;
        case CableFault::NoEntries: text = DialogText(kCableEmpty); break;
        case CableFault::Unwired: text = DialogText(kCableUnwired).arg(section, key, CableValuesText(error)); break;
        case CableFault::NotAPin:
            text = DialogText(kCableNotAPin).arg(section, key, QString::number(error.value), CableValuesText(error));
            break;
        case CableFault::NotAnOutput:
            text = DialogText(kCableInputPin).arg(section, key, QString::number(error.value), CableValuesText(error));
            break;
        case CableFault::NotANumber:
            text = DialogText(kCableNotANumber).arg(section, key, QString::fromStdString(error.given),
                                                    CableValuesText(error));
            break;
        case CableFault::None: break;
    }
    return text + QLatin1Char('\n') + DialogText(kCableFixIt) + QLatin1Char('\n') + FileNameText(path);
}

}  // namespace

ProgrammerDialog::ProgrammerDialog(Dialogs& dialogs, FileLocations files, const PortOpener& opener,
                                   MessageSink& messages, Clock& clock, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      messages_(messages),
      files_(std::move(files)),
      settingsPath_(files_.UserFile(kSettingsFileName)),
      engine_(clock),
      notifier_(std::make_unique<WindowNotifier>(*this)),
      desktopHotkeys_(MakeDesktopHotkeyService()),
      hotkeys_(desktopHotkeys_.get()) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    InstallAccessibleValues();
    BuildControls();
    setAcceptDrops(true);
    memoryFiles_ = std::make_unique<MemoryFiles>(
        MemoryViews{flashWriteView_, flashReadView_, eepromWriteView_, eepromReadView_},
        [this](std::string_view utf8) { log_->AppendUtf8(utf8); }, messages_);
    guards_ = std::make_unique<JobGuards>(*memoryFiles_, dialogs_, this, [this](const QString& line) {
        log_->Append(line + QStringLiteral("\r\n"));
    });
    ConnectControls();
    SetJobButtonTextGrey(false);
    engine_.SetPortOpener(opener);
    engine_.UseMessageSink(messages_);
    // The log speaks the language of the window.
    engine_.SetLanguage(ProgramLanguage());
}

ProgrammerDialog::~ProgrammerDialog() {
    // Closing is refused while a job runs, so this returns at once; it is here so
    // that the engine's worker never outlives the notifier it reports to.
    engine_.WaitUntilIdle();
}

const Image& ProgrammerDialog::WriteImage(Memory memory) const { return memoryFiles_->WriteImage(memory); }

const Image& ProgrammerDialog::ReadImage(Memory memory) const { return memoryFiles_->ReadImage(memory); }

const std::string& ProgrammerDialog::FlashPath() const { return memoryFiles_->Path(Memory::Flash); }

const std::string& ProgrammerDialog::EepromPath() const { return memoryFiles_->Path(Memory::Eeprom); }

BufferView* ProgrammerDialog::View(Memory memory, int tab) const {
    if (memory == Memory::Flash) return tab == 0 ? flashWriteView_ : flashReadView_;
    return tab == 0 ? eepromWriteView_ : eepromReadView_;
}

void ProgrammerDialog::ConnectControls() {
    connect(deviceList_, &QComboBox::activated, this, &ProgrammerDialog::SelectDevice);
    connect(detectButton_, &QPushButton::clicked, this, &ProgrammerDialog::OnDetect);
    connect(flashButton_, &QPushButton::clicked, this, &ProgrammerDialog::OnFlashButton);
    connect(eepromButton_, &QPushButton::clicked, this, &ProgrammerDialog::OnEepromButton);
    connect(autoButton_, &QPushButton::clicked, this, &ProgrammerDialog::RunAutoSequence);
    connect(fileButton_, &QPushButton::clicked, this, &ProgrammerDialog::OpenImageFile);
    connect(eraseButton_, &QPushButton::clicked, this,
            [this] { StartMemoryJob(JOB_ERASE_FLASH, JOB_ERASE_EEPROM, false); });
    connect(writeButton_, &QPushButton::clicked, this,
            [this] { StartMemoryJob(JOB_WRITE_FLASH, JOB_WRITE_EEPROM, true); });
    connect(readButton_, &QPushButton::clicked, this,
            [this] { StartMemoryJob(JOB_READ_FLASH, JOB_READ_EEPROM, false); });
    connect(verifyButton_, &QPushButton::clicked, this, [this] {
        StartMemoryJob(JOB_READ_FLASH | JOB_VERIFY_FLASH, JOB_READ_EEPROM | JOB_VERIFY_EEPROM, false);
    });
    connect(writeSettingsButton_, &QPushButton::clicked, this,
            [this] { StartSettingsJob(JOB_DETECT | JOB_WRITE_SETTINGS | JOB_READ_SETTINGS); });
    connect(readSettingsButton_, &QPushButton::clicked, this,
            [this] { StartSettingsJob(JOB_READ_SETTINGS); });
    connect(readOnlyBox_, &QCheckBox::toggled, this, &ProgrammerDialog::OnReadOnlyToggled);
    connect(stopButton_, &QPushButton::clicked, this, &ProgrammerDialog::StopJob);
    connect(settingsLink_, &QLabel::linkActivated, this, &ProgrammerDialog::OpenSettings);
    connect(tabs_, &QTabBar::currentChanged, this, &ProgrammerDialog::ShowTab);

    AboutBoxContent about;
    about.title = QStringLiteral("About Pravix");
    about.icon = ProgramIcon();
    about.lines = {QStringLiteral("Pravix Version 1.3(2004.12.24)")};
    InstallAboutAction(*this, dialogs_, tr("关于Pravix(&A)..."), about);
}

void ProgrammerDialog::StartUp() { StartUp(ReadSettingsFile(settingsPath_)); }

void ProgrammerDialog::StartUp(SettingsRead settings) {
    readOnlyBox_->setChecked(readOnly_);
    ApplySettings(std::move(settings));
    UpdateHotkey(settings_.hotkeyEnable != 0, true);
    writeSettingsButton_->setEnabled(false);
    for (Memory memory : {Memory::Flash, Memory::Eeprom}) {
        const Image& write = WriteImage(memory);
        const Image& read = ReadImage(memory);
        View(memory, 0)->SetData(write.data(), static_cast<int>(write.size()));
        View(memory, 1)->SetData(read.data(), static_cast<int>(read.size()));
    }
    tabs_->addTab(tr("写数据(FLASH)"));
    tabs_->addTab(tr("读数据(FLASH)"));
    SelectMemory(Memory::Flash);
    ShowTab(0);
    log_->Append(QStringLiteral("Pravix v1.5(2005.3.12)\r\n"));
    LoadLibrary();
    savedTitle_ = windowTitle();
    const std::string& portSpec =
        portSpecOverride_.empty() ? settings_.device : portSpecOverride_;
    // A hand-edited address outside the I/O space opens the default port; the file
    // keeps what the user wrote, for them to correct.
    int port = settings_.port;
    if (!PortAddressValid(port)) {
        dialogs_.ShowMessage(this, tr("错误的并口I/O地址!"), MessageKind::Warning);
        port = Settings{}.port;
    }
    PortChoice choice = PortChoiceOf(settings_, portSpec);
    choice.base = static_cast<std::uint16_t>(port);
    if (choice.cableFile.empty()) choice.cableFile = DefaultCableFile(files_);
    const bool opened = engine_.Initialize(notifier_.get(), choice);
    // The settings dialog shows, and the file keeps, the cable file the engine read.
    settings_.config = engine_.CableFile();
    ShowPortInUse();
    if (!opened) LogPortFailure();
    CheckCableFile();
    if (!engine_.clock().WaitMicroseconds(0)) {
        log_->Append(QStringLiteral(
            "Installed hardware does not support a high-resolution performance counter!\r\n"));
    }
}

void ProgrammerDialog::ApplySettings(SettingsRead read) {
    settings_ = std::move(read.settings);
    settingsFileKept_ = read.notText.fault != IniTextFault::None;
    if (settingsFileKept_) {
        dialogs_.ShowMessage(this, tr(kSettingsNotText) + QLatin1Char('\n') + QString::fromUtf8(kSettingsFileName),
                             MessageKind::Warning);
    }
    const auto qt = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    for (const SettingOutOfRange& v : read.outOfRange) {
        const QString text = tr(kSettingOutOfRange)
                                 .arg(qt(v.section), qt(v.key), qt(v.value), QString::number(v.min),
                                      QString::number(v.max), QString::number(v.used));
        dialogs_.ShowMessage(this, text + QLatin1Char('\n') + QString::fromUtf8(kSettingsFileName),
                             MessageKind::Warning);
    }
    engine_.Configure(EngineOptionsOf(settings_));
    selectedIndex_ = settings_.chipSelect;
}

// Checked once the engine has read the file, for the kind of port it opened: the
// window goes on with the map as read, and the user knows why jobs fail.
void ProgrammerDialog::CheckCableFile() {
    const CableError error = pravix::CheckCableFile(engine_.CableFile(), engine_.Line().OpenedKind());
    if (error.fault == CableFault::None) return;
    dialogs_.ShowMessage(this, CableFileText(error, engine_.CableFile()), MessageKind::Warning);
}

void ProgrammerDialog::SaveSettings() {
    settings_.chipSelect = selectedIndex_;
    if (settingsFileKept_) return;
    files_.MakeUserFolder();
    ReplaceError error;
    if (!pravix::SaveSettings(settingsPath_, settings_, &error)) {
        // Said before the window goes: the next start would silently undo this run's
        // choices.
        dialogs_.ShowMessage(
            this, WriteRefusedText(tr("保存设置发生错误, 本次的设置未能保存!"), kSettingsFileName, error),
            MessageKind::Error);
    }
}

void ProgrammerDialog::LoadLibrary() {
    const std::string libraryPath = files_.ShippedFile(kLibraryFileName);
    if (library_.Load(libraryPath, messages_)) {
        for (int i = 0; i < library_.GetCount(); ++i) {
            deviceList_->addItem(GbkToQString(library_.GetAt(i)->name));
        }
        deviceList_->setCurrentIndex(-1);
        SelectDevice(selectedIndex_);
        engine_.SetLibrary(&library_);
        log_->Append(tr("加载器件库完成!") + QStringLiteral("\r\n"));
    } else {
        engine_.SetLibrary(nullptr);
        log_->Append(tr("加载器件库失败!") + QStringLiteral("\r\n"));
        // Installed or portable, the user needs to know which file was looked for.
        log_->Append(tr("器件库文件: %1").arg(QString::fromStdString(libraryPath)) + QStringLiteral("\r\n"));
    }
}

void ProgrammerDialog::ShowPortInUse() {
    const SerialLine& port = engine_.Line();
    const std::string& device = port.OpenedDevice();
    const QString line = PortInUseText(port.DataAddress(), port.OpenedKind(), device, ProgramLanguage());
    portLine_->setText(line);
    const bool simulated = port.OpenedKind() == PortKind::Simulated;
    // A bench left on the simulator "programs" nothing: it must not pass for a real
    // port on the screen, nor on a photo or screenshot of it.
    portLine_->setStyleSheet(simulated ? QStringLiteral("color: #b45309; font-weight: bold;") : QString());
    if (device.empty()) return;
    log_->Append(line + QStringLiteral("\r\n"));
    simulatedTitle_ = simulated;
    UpdateTitle();
}

// The title names the Flash file, so that two windows, or a screenshot, tell which
// build is being programmed; a simulated port is marked after it.
void ProgrammerDialog::UpdateTitle() {
    QString title = QString::fromUtf8(kTitle);
    const std::string& flash = memoryFiles_->LoadedPath(Memory::Flash);
    if (!flash.empty()) {
        title += QStringLiteral(" - ") + QFileInfo(QFile::decodeName(QByteArray::fromStdString(flash))).fileName();
    }
    if (simulatedTitle_) title += tr(kSimulatedTitleMark);
    savedTitle_ = title;
    // During a job the title shows its progress; the job's end puts this one back.
    if (!engine_.Busy()) setWindowTitle(title);
}

void ProgrammerDialog::LogPortFailure() {
    // The line "初始化并口失败!" came with the notification; on a machine without a
    // parallel port the user needs to know how to pick one, or the simulated chip.
    if (const std::string& error = engine_.Line().OpenError(); !error.empty()) {
        log_->Append(PortErrorText(QString::fromStdString(error), ProgramLanguage()) + QStringLiteral("\r\n"));
    }
    // The window writes its settings back at close, so an edit of the file while it
    // runs is lost: the choice belongs in the settings dialog.
    log_->Append(tr("请在 程序设置 → 并口设备 中选择端口 (并口设备, 直接访问端口地址, GPIO或FTDI下载线, "
                    "SPI控制器, Arduino或USBasp编程器, 或模拟器件 sim:器件名), 重新启动程序后生效.") +
                 QStringLiteral("\r\n"));
}

// ---- Commands --------------------------------------------------------------------

void ProgrammerDialog::SelectDevice(int index) {
    if (index < 0 || index >= library_.GetCount()) return;
    selectedIndex_ = index;
    selectedDevice_ = library_.GetAt(index);
    deviceList_->setCurrentIndex(index);
    settingsList_->clear();
    const std::vector<DeviceOption> entries = SplitDeviceOptions(selectedDevice_->options);
    // A part whose facts are known says what each bit does, on hover and to a screen reader.
    const bool described = FactsOfDevice(selectedDevice_->name, selectedDevice_->signature) != nullptr;
    for (const DeviceOption& entry : entries) {
        auto* item = new QListWidgetItem(GbkToQString(entry.text));
        const std::string_view description =
            described ? AvrBitDescription(entry.text, ProgramLanguage()) : std::string_view();
        // A screen reader hears what the bit does, then what its tick means.
        QString spoken = TickMeaning();
        if (!description.empty()) {
            const QString text = QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
            item->setToolTip(text);
            spoken = text + QStringLiteral("; ") + spoken;
        }
        item->setData(Qt::AccessibleDescriptionRole, spoken);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
        settingsList_->addItem(item);
    }
    RefreshViews();
}

void ProgrammerDialog::SelectMemory(Memory memory) {
    currentMemory_ = memory;
    if (memory == Memory::Flash) {
        tabs_->setTabText(0, tr("写数据(FLASH)"));
        tabs_->setTabText(1, tr("读数据(FLASH)"));
    } else {
        // Spelled as the tab has always been labelled: the guides and screenshots that
        // name it must still match.
        tabs_->setTabText(0, tr("写数据(EPPROM)"));
        tabs_->setTabText(1, tr("读数据(EPPROM)"));
    }
    UpdateMemoryButtonFaces();
    ShowTab(0);
}

void ProgrammerDialog::UpdateMemoryButtonFaces() {
    const QString current =
        QStringLiteral("QPushButton { background: rgb(%1,%2,%3); border-color: #5a5a9a; }")
            .arg(kCurrentMemoryFace.red())
            .arg(kCurrentMemoryFace.green())
            .arg(kCurrentMemoryFace.blue());
    flashButton_->setStyleSheet(currentMemory_ == Memory::Flash ? current : QString());
    eepromButton_->setStyleSheet(currentMemory_ == Memory::Eeprom ? current : QString());
}

void ProgrammerDialog::ShowTab(int tab) {
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(tab);
    }
    if (tab != 0 && tab != 1) return;
    pages_->setCurrentWidget(View(currentMemory_, tab));
}

void ProgrammerDialog::RefreshViews() {
    if (selectedDevice_ != nullptr) memoryFiles_->ShowInViews(*selectedDevice_);
}

void ProgrammerDialog::CommitViews() {
    if (selectedDevice_ != nullptr) memoryFiles_->CommitViews(*selectedDevice_);
}

std::uint32_t ProgrammerDialog::SettingsMask() const {
    std::uint32_t result = 0;
    std::uint32_t bit = 1;
    for (int i = 0; i < settingsList_->count(); ++i) {
        if (settingsList_->item(i)->checkState() == Qt::Checked) result |= bit;
        bit <<= 1;  // past the 32nd entry the bit is gone: such entries have no setting
    }
    return result;
}

void ProgrammerDialog::ShowReadSettings(std::uint32_t value) {
    chipSettings_ = value;
    chipSettingsIndex_ = selectedIndex_;
    std::uint32_t bit = 1;
    for (int i = 0; i < settingsList_->count(); ++i) {
        const bool set = (value & bit) != 0;
        settingsList_->item(i)->setCheckState(set ? Qt::Checked : Qt::Unchecked);
        bit <<= 1;
    }
}

void ProgrammerDialog::SetJobControls(bool enable) {
    deviceList_->setEnabled(enable);
    detectButton_->setEnabled(enable);
    readSettingsButton_->setEnabled(enable);
    writeSettingsButton_->setEnabled(enable && !readOnly_);
    stopButton_->setEnabled(!enable);
    SetJobButtonTextGrey(!enable);
}

void ProgrammerDialog::SetJobButtonTextGrey(bool grey) {
    // The five job buttons stay clickable during a job (their own busy test ignores
    // the click); grey text says that without the disabled look.
    const QString sheet = grey ? QStringLiteral("QPushButton { color: rgb(128,128,128); }")
                               : QStringLiteral("QPushButton { color: rgb(0,0,0); }");
    for (QPushButton* button : {fileButton_, eraseButton_, writeButton_, readButton_, verifyButton_}) {
        button->setStyleSheet(sheet);
    }
}

void ProgrammerDialog::ShowProgress(bool starting, std::int32_t position, std::int32_t length) {
    if (length < 2) return;
    progressShown_ = true;
    // A page write's end position is the address after its last page, which may lie
    // past the stage's last byte.
    position = std::clamp(position, 0, length - 1);
    progressBar_->SetCaption(ProgressCaption(position, length - 1));
    if (starting) titleBars_.clear();
    const int percent = static_cast<int>(static_cast<std::int64_t>(position) * 100 / (length - 1));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    progressBar_->SetPos(percent);
    if (percent % 10 == 0) {
        titleBars_ += QLatin1Char('|');
        setWindowTitle(titleBars_);
    }
    if (percent == 100) setWindowTitle(savedTitle_);
}

// ---- Notifications ---------------------------------------------------------------

void ProgrammerDialog::OnEngineNotify(const Note& note) {
    const int code = note.code;
    const std::int32_t position = note.position;
    const std::int32_t length = note.length;
    switch (code) {
    case NOTE_PORT_FAILED:
    case NOTE_PORT_READY: {
        // A GPIO or FTDI cable, or a programmer, is no parallel port.
        const bool ready = code == NOTE_PORT_READY;
        QString line = CableOrProgrammerOpenLine(engine_.Line().ChosenKind(), ready, ProgramLanguage());
        if (line.isEmpty()) line = ready ? tr("初始化并口完成!") : tr("初始化并口失败!");
        log_->Append(line + QStringLiteral("\r\n"));
        break;
    }
    case NOTE_FLASH_WRITE_BEGIN:
    case NOTE_FLASH_READ_BEGIN:
    case NOTE_EEPROM_WRITE_BEGIN:
    case NOTE_EEPROM_READ_BEGIN: ShowProgress(true, position, length); break;
    case NOTE_FLASH_WRITE_STEP:
    case NOTE_FLASH_WRITE_END:
    case NOTE_FLASH_READ_STEP:
    case NOTE_EEPROM_WRITE_STEP:
    case NOTE_EEPROM_WRITE_END:
    case NOTE_EEPROM_READ_STEP: ShowProgress(false, position, length); break;
    case NOTE_FLASH_READ_END:
    case NOTE_EEPROM_READ_END:
        ShowProgress(false, position, length);
        // The chip's memory as the stage left it: shown in the read view, and kept
        // for a save or an edit.
        memoryFiles_->TakeRead(code == NOTE_FLASH_READ_END ? Memory::Flash : Memory::Eeprom, note.bytes);
        RefreshViews();
        break;
    case NOTE_LOG: log_->AppendUtf8(note.text); break;
    case NOTE_SETTINGS_READ: ShowReadSettings(note.settings); break;
    case NOTE_JOB_BEGIN:
        progressShown_ = false;
        SetJobControls(false);
        break;
    case NOTE_JOB_END:
        SetJobControls(true);
        log_->JobEnded();
        if (note.result != nullptr) {
            EndProgress(note.result->ok);
            KeepDetectedDevice(*note.result);
        }
        if (closePending_) {
            // The worker is past its last notification; it clears busy and ends by
            // itself, and the close waits for that through the event loop.
            QMetaObject::invokeMethod(this, &ProgrammerDialog::FinishPendingClose,
                                      Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    emit NoteHandled(code);
}

// The title and the bar say nothing of a job that is over: a failed or stopped one
// leaves no half-way caption behind, a finished one its final value.
void ProgrammerDialog::EndProgress(bool ok) {
    titleBars_.clear();
    setWindowTitle(savedTitle_);
    if (ok && progressShown_) return;
    progressBar_->SetText(QString());
    progressBar_->SetPos(0);
    lastPercent_ = 0;
}

// The job went on with the device detection found; so must the next one, or a read
// would show part of a larger chip as the whole of it. Also when the job then
// stopped (a settings write made for the device selected): that is the chip there.
void ProgrammerDialog::KeepDetectedDevice(const JobResult& result) {
    if (result.Stage(JOB_DETECT) == nullptr || result.device == nullptr || result.device == selectedDevice_) return;
    for (int i = 0; i < library_.GetCount(); ++i) {
        if (library_.GetAt(i) != result.device) continue;
        SelectDevice(i);
        log_->AppendNote(tr(kDetectedDeviceSelected).arg(GbkToQString(result.device->name)) + QStringLiteral("\r\n"));
        return;
    }
}

// ---- Jobs ------------------------------------------------------------------------

bool ProgrammerDialog::StartJobIfIdle(std::uint32_t bits, std::uint32_t settingsValue, bool anyFamily,
                                      std::uint32_t lockoutBits) {
    if (engine_.Busy()) return false;
    if (!FollowDisk(bits)) return false;
    JobRequest request;
    request.device = selectedDevice_;
    request.steps = bits;
    // The window programs whatever device its user chose, but only a chip that
    // answers; and a write that nothing read back proves nothing.
    request.requireChip = true;
    request.verifyWrites = settings_.verifyAfterWrite != 0;
    request.detectAnyFamily = anyFamily;
    request.flash = memoryFiles_->WriteImage(Memory::Flash);
    request.flashDefined = memoryFiles_->FlashDefined();
    request.eeprom = memoryFiles_->WriteImage(Memory::Eeprom);
    request.settingsValue = settingsValue;
    request.lockoutBits = lockoutBits;
    if (!engine_.Start(std::move(request))) return false;
    lastStarted_ = {bits, settingsValue};
    return true;
}

bool ProgrammerDialog::FollowDisk(std::uint32_t bits) {
    const JobGuards::DiskFollow follow = guards_->FollowDisk(bits);
    if (follow != JobGuards::DiskFollow::Unchanged) RefreshViews();
    if (follow == JobGuards::DiskFollow::Reloaded) UpdateTitle();
    return follow != JobGuards::DiskFollow::ReloadFailed;
}

bool ProgrammerDialog::CurrentMemoryPresent() { return guards_->MemoryPresent(*selectedDevice_, currentMemory_); }

void ProgrammerDialog::StartMemoryJob(std::uint32_t flashBits, std::uint32_t eepromBits,
                                      bool commitFirst) {
    if (engine_.Busy()) return;
    if (!DeviceSelected()) return;
    if (commitFirst) CommitViews();
    if (!CurrentMemoryPresent()) return;
    const std::uint32_t bits = currentMemory_ == Memory::Flash ? flashBits : eepromBits;
    if (!guards_->HasDataFor(currentMemory_, bits)) return;
    StartJobIfIdle(bits);
}

void ProgrammerDialog::StartSettingsJob(std::uint32_t bits) {
    if (engine_.Busy()) return;
    if (!DeviceSelected()) return;
    const std::uint32_t value = SettingsMask();
    std::uint32_t lockout = 0;
    if ((bits & JOB_WRITE_SETTINGS) != 0 && !ConfirmSettingsWrite(value, lockout)) return;
    StartJobIfIdle(bits, value, false, lockout);
}

// What the chip was last read to hold counts only for the device it was read as.
bool ProgrammerDialog::ConfirmSettingsWrite(std::uint32_t value, std::uint32_t& lockout) {
    const bool known = chipSettings_ && chipSettingsIndex_ == selectedIndex_;
    return guards_->ConfirmSettingsWrite(*selectedDevice_, known ? chipSettings_ : std::nullopt, value, lockout);
}

void ProgrammerDialog::OnDetect() {
    if (engine_.Busy()) return;
    if (!DeviceSelected()) return;
    // The button asks which chip is there, whatever its kind.
    StartJobIfIdle(JOB_DETECT, 0, true);
}

// Every command works on the device selected; without one it says so in the log.
bool ProgrammerDialog::DeviceSelected() {
    if (selectedDevice_ != nullptr) return true;
    log_->Append(tr("请先选择器件!") + QStringLiteral("\r\n"));
    return false;
}

void ProgrammerDialog::OnFlashButton() {
    if (!DeviceSelected()) return;
    if (selectedDevice_->flashSize != 0) {
        SelectMemory(Memory::Flash);
    } else {
        log_->Append(tr("该器件无FLASH ROM!") + QStringLiteral("\r\n"));
    }
}

void ProgrammerDialog::OnEepromButton() {
    if (!DeviceSelected()) return;
    if (selectedDevice_->eepromSize != 0) {
        SelectMemory(Memory::Eeprom);
    } else {
        log_->Append(tr("该器件无EEPROM!") + QStringLiteral("\r\n"));
    }
}

void ProgrammerDialog::OnReadOnlyToggled(bool checked) {
    readOnly_ = checked;
    // During a job the button stays locked; the job's end applies readOnly.
    writeSettingsButton_->setEnabled(!readOnly_ && !engine_.Busy());
}

void ProgrammerDialog::RunAutoSequence() {
    if (engine_.Busy()) return;
    if (!DeviceSelected()) return;
    log_->Clear();
    // The command line plans its cycle the same way, so both program a chip alike.
    const AutoSequencePlan plan =
        PlanAutoSequence(settings_, selectedDevice_->flashSize, selectedDevice_->eepromSize);
    if (plan.loadFlash && (!FileChosen(Memory::Flash) || !LoadImage(Memory::Flash))) return;
    if (plan.loadEeprom && (!FileChosen(Memory::Eeprom) || !LoadImage(Memory::Eeprom))) return;
    if (!guards_->CycleHasData(plan.jobBits)) return;
    const std::uint32_t value = plan.writeSettings ? SettingsMask() : 0;
    std::uint32_t lockout = 0;
    if (plan.writeSettings && !ConfirmSettingsWrite(value, lockout)) return;
    StartJobIfIdle(plan.jobBits, value, false, lockout);
}

// ---- Files -----------------------------------------------------------------------

bool ProgrammerDialog::FileChosen(Memory memory) {
    const bool flash = memory == Memory::Flash;
    if (!memoryFiles_->Path(memory).empty()) return true;
    // The default cycle reloads both files; a user who never needs one must learn
    // which switch leaves the step out, not only that a file is missing.
    const QString text = flash ? tr("请先打开FLASH ROM文件.\n"
                                    "不需要时, 可在 程序设置 → 自动完成 中取消 \"打开FLASH ROM文件\".")
                               : tr("请先打开EEPROM文件.\n"
                                    "不需要时, 可在 程序设置 → 自动完成 中取消 \"打开EEPROM文件\".");
    dialogs_.ShowMessage(this, text, MessageKind::Warning);
    return false;
}

void ProgrammerDialog::OpenImageFile() {
    if (!DeviceSelected()) return;
    // The running job took a copy of the images, so a load now would show data that
    // is not what the chip is being programmed with, and a read's end would mix
    // into the views.
    if (engine_.Busy()) {
        // Said at once: a line in the log would wait for the stage's line to end.
        dialogs_.ShowMessage(this, tr("正在操作器件, 请等待完成后再打开文件."),
                             MessageKind::Information);
        return;
    }
    if (!CurrentMemoryPresent()) return;
    const bool flash = currentMemory_ == Memory::Flash;
    std::unique_ptr<LastFileDialog>& dialog = flash ? flashDialog_ : eepromDialog_;
    if (!dialog) {
        dialog = std::make_unique<LastFileDialog>(
            files_.UserFolder(), std::string(flash ? kRecentFlashList : kRecentEepromList),
            flash ? QStringLiteral("hex") : QStringLiteral("eep"),
            tr(flash ? kFlashFilter : kEepromFilter), this);
    }
    files_.MakeUserFolder();  // the dialog writes its list file as it opens
    const int chosen = dialog->Run(fileDialogRunner_);
    if (ReplaceError error; !dialog->ListSaved(&error)) {
        dialogs_.ShowMessage(
            this, WriteRefusedText(tr("保存最近打开的文件列表发生错误!"), dialog->ListName(), error),
            MessageKind::Error);
    }
    if (chosen != 1) return;
    // The dialog is modal, but a hotkey could have started a job meanwhile.
    if (engine_.Busy()) return;
    memoryFiles_->Open(flash ? Memory::Flash : Memory::Eeprom, dialog->ChosenPath());
    RefreshViews();
    UpdateTitle();
}

bool ProgrammerDialog::LoadImage(Memory memory) {
    const bool loaded = memoryFiles_->Load(memory);
    RefreshViews();
    UpdateTitle();
    return loaded;
}

namespace {

// The one local file of a drop, when it is an image file by its name; empty otherwise.
QString DroppedImageFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1) return QString();
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return QString();
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("hex") && suffix != QStringLiteral("eep") && suffix != QStringLiteral("bin")) {
        return QString();
    }
    return path;
}

}  // namespace

void ProgrammerDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedImageFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ProgrammerDialog::dropEvent(QDropEvent* event) {
    const QString path = DroppedImageFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    DropImageFile(path);
}

// A dropped file is opened as the 文件 button would open it, into the memory shown;
// an .eep file is always EEPROM data, whatever is shown.
void ProgrammerDialog::DropImageFile(const QString& path) {
    if (!DeviceSelected()) return;
    if (engine_.Busy()) {
        dialogs_.ShowMessage(this, tr("正在操作器件, 请等待完成后再打开文件."), MessageKind::Information);
        return;
    }
    const bool eep = QFileInfo(path).suffix().toLower() == QStringLiteral("eep");
    if (eep && currentMemory_ != Memory::Eeprom) {
        if (selectedDevice_->eepromSize == 0) {
            log_->Append(tr("该器件无EEPROM!") + QStringLiteral("\r\n"));
            return;
        }
        SelectMemory(Memory::Eeprom);
    }
    if (!CurrentMemoryPresent()) return;
    memoryFiles_->Open(currentMemory_, QFile::encodeName(path).toStdString());
    RefreshViews();
    UpdateTitle();
}

void ProgrammerDialog::SaveViewData(const QByteArray& data) {
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Save;
    options.title = QStringLiteral("Save Data");
    // The name's extension decides the format, as for every file the programs write.
    options.filter = tr("二进制文件(*.bin);;Intel Hex文件(*.hex)");
    options.defaultSuffix = QStringLiteral("bin");
    const std::optional<QString> path = dialogs_.ChooseFile(nullptr, options, QString());
    if (!path) return;
    if (!SaveViewBytes(path->toStdString(), data)) {
        dialogs_.ShowMessage(this, tr("保存文件发生错误!"), MessageKind::Error);
    }
}

void ProgrammerDialog::OpenSettings() {
    // The dialog shows the cable file the engine uses, the default's full path
    // included.
    const std::string cableInUse = settings_.config;
    if (!EditSettings(this, dialogs_, settings_, cableInUse, PortDeviceChoices(library_),
                      hotkeys_->Available(), settingsDialogRunner_)) {
        return;
    }
    engine_.Configure(EngineOptionsOf(settings_));
    UpdateHotkey(settings_.hotkeyEnable != 0, false);
}

void ProgrammerDialog::UpdateHotkey(bool enable, bool initial) {
    hotkey_.Update(*hotkeys_, this, settings_, enable, initial);
}

// ---- Keys and closing ------------------------------------------------------------

bool ProgrammerDialog::event(QEvent* event) {
    // The hotkey's message runs the automatic sequence and is then handled as any other.
    if (event->type() == HotkeyEvent::EventType() &&
        static_cast<HotkeyEvent*>(event)->Param() == kAutoRunHotkeyParam) {
        RunAutoSequence();
    }
    return QDialog::event(event);
}

void ProgrammerDialog::keyPressEvent(QKeyEvent* event) {
    // Enter is the window's default command: the automatic sequence, never a close.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            QWidget* focus = focusWidget();
            // A user who tabbed to 擦除 means 擦除, not the cycle that erases and writes.
            if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
                if (button->isEnabled()) button->click();
                return;
            }
            if (EnterStartsTheCycleFrom(focus)) RunAutoSequence();
            return;
        }
    }
    // Esc closes the program, but during a job the user means the job.
    if (event->key() == Qt::Key_Escape && engine_.Busy()) {
        if (dialogs_.AskYesNo(this, tr("是否停止当前操作?"))) StopJob();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgrammerDialog::StopJob() {
    // The engine stops at its next step and ends the job the usual way; the button
    // goes grey again with the job's end.
    if (engine_.Busy()) engine_.RequestCancel();
}

bool ProgrammerDialog::EnterStartsTheCycleFrom(const QWidget* focus) const {
    // The cycle erases the chip. Enter in the log (clicked to copy a line) or in the
    // settings list is a slip, not a command; the views keep Enter for themselves.
    return focus == nullptr || focus == this || focus == deviceList_ || deviceList_->isAncestorOf(focus);
}

void ProgrammerDialog::reject() {
    // The engine may not be destroyed while its worker runs, and the worker may be
    // waiting for this very thread; so a close during a job is put off until the
    // job has ended, and the settings are written then. The user hears of it at once
    // and may stop the job rather than wait for it.
    if (engine_.Busy()) {
        if (!closePending_) {
            closePending_ = true;
            if (dialogs_.AskYesNo(this, tr("正在操作器件, 完成后将关闭程序.\n是否停止当前操作?"))) {
                StopJob();
            }
        }
        return;
    }
    SaveSettings();
    QDialog::reject();
}

void ProgrammerDialog::FinishPendingClose() {
    if (engine_.Busy()) {
        // The worker has sent its last note and is only returning; let it.
        QMetaObject::invokeMethod(this, &ProgrammerDialog::FinishPendingClose,
                                  Qt::QueuedConnection);
        QThread::yieldCurrentThread();
        return;
    }
    closePending_ = false;
    reject();
}

}  // namespace pravix
