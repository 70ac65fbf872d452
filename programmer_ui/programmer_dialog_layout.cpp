#include "programmer_ui/programmer_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "programmer_ui/buffer_view.h"
#include "programmer_ui/device_search.h"
#include "programmer_ui/log_panel.h"
#include "programmer_ui/pictures.h"
#include "programmer_ui/text_progress_bar.h"
#include "ui_common/look.h"

// The window's controls and their layout, kept apart from the commands they start:
// a change to how the window looks touches only this file.

namespace pravix {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // No button is the dialog's default: the window decides what Enter does (it
    // presses the focused button, and runs the automatic sequence elsewhere).
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton* MakeWordButton(QWidget* parent, const char* objectName, const QString& words,
                            const QColor& ink) {
    QPushButton* button = MakeButton(parent, objectName, QString());
    button->setIcon(QIcon(WordPicture(words, ink)));
    button->setIconSize(QSize(150, 24));
    button->setToolTip(words);
    // The words are only drawn: screen readers need them as the button's name.
    button->setAccessibleName(words);
    button->setMinimumHeight(34);
    return button;
}

QPushButton* MakeJobButton(QWidget* parent, const char* objectName, const QIcon& icon,
                           const QString& text) {
    QPushButton* button = MakeButton(parent, objectName, text);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(34);
    button->setMinimumWidth(84);
    return button;
}

}  // namespace

// What a tick in the settings list means, above it and to screen readers on each
// entry: the chip's bits are active low, so a ticked entry is a bit programmed to 0.
QString ProgrammerDialog::TickMeaning() { return tr("勾选 = 已编程(0)"); }

void ProgrammerDialog::BuildControls() {
    auto* top = new QHBoxLayout;
    top->addLayout(BuildDevicePanel(), 0);
    top->addLayout(BuildJobPanel(), 0);
    top->addLayout(BuildViewPanel(), 1);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(10, 10, 10, 6);
    whole->addLayout(top, 5);
    BuildLogAndStatus(*whole);
    ResizeToFitScreen(*this, QSize(820, 660));
}

// Left: the device and its settings.
QLayout* ProgrammerDialog::BuildDevicePanel() {
    deviceList_ = new QComboBox(this);
    deviceList_->setObjectName(QStringLiteral("deviceList"));
    deviceList_->setMinimumWidth(110);
    deviceList_->setMaxVisibleItems(20);
    deviceList_->setAccessibleName(tr("器件"));
    deviceSearch_ = new DeviceSearch(*deviceList_, [this](int index) { SelectDevice(index); },
                                     [this] { RunAutoSequence(); });
    detectButton_ = MakeButton(this, "detectButton", tr("检测器件"));
    flashButton_ = MakeWordButton(this, "flashButton", QStringLiteral("FLASH ROM"), QColor(40, 44, 60));
    eepromButton_ = MakeWordButton(this, "eepromButton", QStringLiteral("EEPROM"), QColor(40, 44, 60));
    autoButton_ = MakeWordButton(this, "autoButton", QStringLiteral("AUTORUN!"), QColor(24, 72, 210));
    settingsList_ = new QListWidget(this);
    settingsList_->setObjectName(QStringLiteral("settingsList"));
    settingsList_->setMinimumHeight(120);
    settingsList_->setAccessibleName(tr("器件设置"));
    settingsList_->setAccessibleDescription(TickMeaning());
    settingsMeaning_ = new QLabel(TickMeaning(), this);
    settingsMeaning_->setObjectName(QStringLiteral("settingsMeaning"));
    settingsMeaning_->setBuddy(settingsList_);
    readOnlyBox_ = new QCheckBox(tr("只读"), this);
    readOnlyBox_->setObjectName(QStringLiteral("readOnlyBox"));
    writeSettingsButton_ = MakeButton(this, "writeSettingsButton", tr("写入"));
    readSettingsButton_ = MakeButton(this, "readSettingsButton", tr("读出"));

    auto* left = new QVBoxLayout;
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(deviceList_, 1);
    deviceRow->addWidget(detectButton_);
    left->addLayout(deviceRow);
    left->addSpacing(4);
    left->addWidget(flashButton_);
    left->addWidget(eepromButton_);
    left->addWidget(autoButton_);
    left->addSpacing(4);
    left->addWidget(settingsMeaning_);
    left->addWidget(settingsList_, 1);
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(readOnlyBox_);
    settingsRow->addStretch(1);
    settingsRow->addWidget(writeSettingsButton_);
    settingsRow->addWidget(readSettingsButton_);
    left->addLayout(settingsRow);
    return left;
}

// Middle: the jobs and their progress.
QLayout* ProgrammerDialog::BuildJobPanel() {
    fileButton_ = MakeJobButton(this, "fileButton", FolderIcon(), tr("文件"));
    eraseButton_ = MakeJobButton(this, "eraseButton", ChipIcon(ChipMark::Erase), tr("擦除"));
    writeButton_ = MakeJobButton(this, "writeButton", ChipIcon(ChipMark::Write), tr("写"));
    readButton_ = MakeJobButton(this, "readButton", ChipIcon(ChipMark::Read), tr("读"));
    verifyButton_ = MakeJobButton(this, "verifyButton", ChipIcon(ChipMark::Verify), tr("校验"));
    // A full read at a slow speed takes minutes; this is the one way to end it early.
    stopButton_ = MakeButton(this, "stopButton", tr("停止"));
    stopButton_->setMinimumHeight(30);
    stopButton_->setEnabled(false);
    progressBar_ = new TextProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    // Small enough, with the log's own minimum, for the window to fit a 640x480 screen.
    progressBar_->setMinimumHeight(80);
    progressBar_->setAccessibleName(tr("进度"));
    progressBar_->SetShowPercent(true);
    auto* middle = new QVBoxLayout;
    for (QPushButton* button : {fileButton_, eraseButton_, writeButton_, readButton_, verifyButton_}) {
        middle->addWidget(button);
    }
    middle->addWidget(stopButton_);
    middle->addSpacing(4);
    middle->addWidget(progressBar_, 1);
    return middle;
}

// Right: two tabs over the four views.
QLayout* ProgrammerDialog::BuildViewPanel() {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("memoryTabs"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setAccessibleName(tr("数据"));
    auto* page = new QFrame(this);
    page->setFrameShape(QFrame::StyledPanel);
    pages_ = new QStackedLayout(page);
    pages_->setContentsMargins(0, 0, 0, 0);
    struct ViewSlot {
        BufferView** view;
        const char* objectName;
        const char* accessibleName;
    };
    const ViewSlot views[] = {{&flashWriteView_, "flashWriteView", QT_TR_NOOP("写数据(FLASH)")},
                              {&flashReadView_, "flashReadView", QT_TR_NOOP("读数据(FLASH)")},
                              {&eepromReadView_, "eepromReadView", QT_TR_NOOP("读数据(EEPROM)")},
                              {&eepromWriteView_, "eepromWriteView", QT_TR_NOOP("写数据(EEPROM)")}};
    for (const ViewSlot& slot : views) {
        BufferView* view = new BufferView(page);
        view->setObjectName(QString::fromLatin1(slot.objectName));
        view->setAccessibleName(tr(slot.accessibleName));
        view->setFrameShape(QFrame::NoFrame);
        view->SetSaveHandler([this](const QByteArray& data) { SaveViewData(data); });
        pages_->addWidget(view);
        *slot.view = view;
    }
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(tabs_);
    right->addWidget(page, 1);
    return right;
}

// Bottom: the log across the window, the settings link and the port in use.
void ProgrammerDialog::BuildLogAndStatus(QVBoxLayout& whole) {
    log_ = std::make_unique<LogPanel>(this);
    // Image files dropped on the log are the window's to open, not text to insert.
    log_->Control()->setAcceptDrops(false);
    log_->Control()->viewport()->setAcceptDrops(false);
    settingsLink_ = new QLabel(this);
    settingsLink_->setObjectName(QStringLiteral("settingsLink"));
    settingsLink_->setText(
        QStringLiteral("<a href=\"settings\" style=\"color: rgb(0,0,200); text-decoration: none\">%1</a>")
            .arg(tr("程序设置")));
    settingsLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    settingsLink_->setCursor(Qt::PointingHandCursor);
    settingsLink_->setAccessibleName(tr("程序设置"));
    portLine_ = new QLabel(this);
    portLine_->setObjectName(QStringLiteral("portLine"));
    portLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    whole.addWidget(log_->Control(), 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(settingsLink_);
    bottom->addStretch(1);
    bottom->addWidget(portLine_);
    whole.addLayout(bottom);
}

}  // namespace pravix
