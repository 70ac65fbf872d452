#include "cable_tester/cable_tester_dialog.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/ini_profile.h"
#include "platform/text_codec.h"
#include "port/recording_port_io.h"
#include "sim/sim_port_io.h"
#include "sim/simulator.h"
#include "tests/support/ui_language.h"
#include "ui_common/scripted_dialogs.h"

namespace pravix {
namespace {

constexpr auto kData = PortRegister::Data;
constexpr auto kControl = PortRegister::Control;
constexpr auto kStatus = PortRegister::Status;

// Stands in for whatever is plugged into the port: it holds the input pins where a
// test puts them.
class TestPlug final : public sim::PortHardware {
public:
    void OutputsChanged(sim::PinLevels) override {}
    sim::PinLevels Inputs() override { return inputs_; }
    void SetInput(int pin, bool high) {
        inputs_ = high ? (inputs_ | sim::PinBit(pin)) : (inputs_ & ~sim::PinBit(pin));
    }

private:
    sim::PinLevels inputs_ = sim::kInputPins;
};

class CableTesterTest : public ::testing::Test {
protected:
    std::string CableFile() const { return dir_.filePath(QStringLiteral("Norvik.ini")).toStdString(); }

    // The file is written in GBK, as the tester's users keep it.
    void WriteCableFile(const std::string& utf8) {
        const std::optional<std::string> gbk = Utf8ToGbk(utf8);
        ASSERT_TRUE(gbk.has_value());
        QFile file(QString::fromStdString(CableFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(gbk->data(), static_cast<qint64>(gbk->size()));
    }

    // The window on a port that keeps what is written to it and records every access.
    CableTesterDialog& Open() {
        auto plug = std::make_unique<TestPlug>();
        plug_ = plug.get();
        auto simulated = std::make_unique<sim::SimPortIo>(std::move(plug));
        simulated_ = simulated.get();
        auto recording = std::make_unique<RecordingPortIo>(std::move(simulated));
        port_ = recording.get();
        window_ = std::make_unique<CableTesterDialog>(dialogs_, CableFile(), opener_, &simulator_,
                                                      std::move(recording));
        return *window_;
    }
    // The window as the program opens it, on the port the cable file names.
    CableTesterDialog& OpenOwnPort() {
        window_ = std::make_unique<CableTesterDialog>(dialogs_, CableFile(), opener_, &simulator_);
        return *window_;
    }

    template <typename T>
    T* Find(const QString& name) {
        T* widget = window_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void Click(const QString& name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    void ClickPin(int pin) { Click(QStringLiteral("pin%1Box").arg(pin)); }
    bool BoxChecked(int pin) { return Find<QCheckBox>(QStringLiteral("pin%1Box").arg(pin))->isChecked(); }
    QString ButtonText(const QString& name) { return Find<QPushButton>(name)->text(); }
    // As read out: without the joiners that keep a line from breaking inside a word.
    QString LabelText(const QString& name) { return Find<QLabel>(name)->text().remove(QChar(0x2060)); }
    QLineEdit* Edit(const QString& name) { return Find<QLineEdit>(name); }
    void ChooseCable(int index) { Find<QComboBox>(QStringLiteral("cableList"))->setCurrentIndex(index); }
    bool PinHigh(int pin) const { return sim::PinHigh(simulated_->OutputPins(), pin); }

    QStringList PinLabels() {
        QStringList labels;
        for (const char* name : {"mosiPinLabel", "misoPinLabel", "sckPinLabel", "rstPinLabel",
                                 "r1PinLabel", "r2PinLabel"}) {
            labels << LabelText(QString::fromLatin1(name));
        }
        return labels;
    }

    QTemporaryDir dir_;
    ScriptedDialogs dialogs_;
    PortOpener opener_;
    sim::Simulator simulator_{opener_};
    TestPlug* plug_ = nullptr;
    sim::SimPortIo* simulated_ = nullptr;
    RecordingPortIo* port_ = nullptr;
    std::unique_ptr<CableTesterDialog> window_;
};

const QString kBadValue = QStringLiteral("请输入正确的数值.");

TEST_F(CableTesterTest, OpensWithNothingDrivenAndTheRegistersAsThePortHoldsThem) {
    CableTesterDialog& window = Open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tovrin"));
    EXPECT_TRUE(port_->Writes(kData).empty());
    EXPECT_TRUE(port_->Writes(kControl).empty()) << port_->Trace();
    const QRegularExpression hexByte(QStringLiteral("^[0-9A-F]{2}$"));
    for (const char* edit : {"dataEdit", "controlEdit", "statusEdit"}) {
        EXPECT_TRUE(hexByte.match(Edit(QString::fromLatin1(edit))->text()).hasMatch()) << edit;
    }
    // The boxes show the data register's levels as read.
    const bool data0 = (Edit(QStringLiteral("dataEdit"))->text().toInt(nullptr, 16) & 1) != 0;
    EXPECT_EQ(BoxChecked(2), data0);
    EXPECT_TRUE(Edit(QStringLiteral("statusEdit"))->isReadOnly());
    EXPECT_TRUE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("ppdev")));
    EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(CableTesterTest, DataRowWritesTheTypedByteAndShowsItOnPinsTwoToNine) {
    Open();
    Edit(QStringLiteral("dataEdit"))->setText(QStringLiteral("a5"));
    Click(QStringLiteral("dataRefreshButton"));
    EXPECT_EQ(port_->Writes(kData), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(Edit(QStringLiteral("dataEdit"))->text(), QStringLiteral("A5"));
    const bool expected[] = {true, false, true, false, false, true, false, true};  // pins 2 to 9
    for (int pin = 2; pin <= 9; ++pin) {
        EXPECT_EQ(BoxChecked(pin), expected[pin - 2]) << "pin " << pin;
    }
    // A pin changed afterwards starts from the byte that was written.
    port_->Clear();
    ClickPin(3);
    EXPECT_EQ(port_->Writes(kData), std::vector<std::uint8_t>{0xA7});
}

TEST_F(CableTesterTest, RegisterRowsWriteOnlyWhatParsesAsAByte) {
    struct Case {
        const char* text;
        std::optional<std::uint8_t> written;
    };
    const Case cases[] = {
        {"", 0x00}, {"F", 0x0F}, {"7", 0x07}, {"Ff", 0xFF}, {"0c", 0x0C},
        {"100", std::nullopt}, {"G1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"0x", std::nullopt}, {"-1", std::nullopt}, {"数", std::nullopt},
    };
    struct Row {
        const char* edit;
        const char* button;
        PortRegister reg;
    };
    const Row rows[] = {{"dataEdit", "dataRefreshButton", kData},
                        {"controlEdit", "controlRefreshButton", kControl}};
    Open();
    for (const Row& row : rows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(row.edit) + " \"" + c.text + "\"");
            dialogs_.messages.clear();
            port_->Clear();
            Edit(QString::fromLatin1(row.edit))->setText(QString::fromUtf8(c.text));
            Click(QString::fromLatin1(row.button));
            if (c.written) {
                EXPECT_EQ(port_->Writes(row.reg), std::vector<std::uint8_t>{*c.written});
                EXPECT_TRUE(dialogs_.messages.isEmpty());
            } else {
                EXPECT_EQ(dialogs_.messages, QStringList{kBadValue});
                EXPECT_TRUE(port_->Writes(row.reg).empty());
            }
            EXPECT_TRUE(port_->Writes(kData).size() + port_->Writes(kControl).size() <= 1);
            // Either way the box shows the register as it reads now.
            const std::uint8_t now = row.reg == kData ? simulated_->DataRegister() : simulated_->ControlRegister();
            EXPECT_EQ(Edit(QString::fromLatin1(row.edit))->text(), QString::asprintf("%02X", now));
        }
    }
}

TEST_F(CableTesterTest, ReadOnlyBoxesReturnToThePinLevel) {
    Open();
    for (const int pin : {10, 11, 12, 13, 15}) {
        for (const bool high : {false, true}) {
            SCOPED_TRACE("pin " + std::to_string(pin) + (high ? " high" : " low"));
            plug_->SetInput(pin, high);
            ClickPin(pin);
            ClickPin(pin);
            EXPECT_EQ(BoxChecked(pin), high);
        }
    }
    EXPECT_TRUE(port_->Writes(kData).empty());
    EXPECT_TRUE(port_->Writes(kControl).empty());
}

TEST_F(CableTesterTest, OutputBoxesDriveTheirPin) {
    Open();
    for (const int pin : {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17}) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        // Pins 14 and 17 are high by now: the port drives them high at rest, and
        // every click shows all the pins as they are.
        const bool wasChecked = BoxChecked(pin);
        for (const bool high : {!wasChecked, wasChecked}) {
            ClickPin(pin);
            EXPECT_EQ(PinHigh(pin), high);
            EXPECT_EQ(BoxChecked(pin), high);
        }
    }
}

TEST_F(CableTesterTest, DefaultMapUsesItsOwnPinsWithSckAndR1SharingPinThree) {
    Open();
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN14", "使用PIN15", "使用PIN3", "使用PIN16", "使用PIN3",
                                        "使用PIN4"}));
    Click(QStringLiteral("sckButton"));
    Click(QStringLiteral("sckButton"));
    EXPECT_TRUE(PinHigh(3));
    Click(QStringLiteral("r1Button"));
    EXPECT_FALSE(PinHigh(3));
    EXPECT_FALSE(BoxChecked(3));
    Click(QStringLiteral("r1Button"));
    EXPECT_TRUE(PinHigh(3));
    EXPECT_TRUE(BoxChecked(3));
}

TEST_F(CableTesterTest, ToggleButtonsDriveTheirLineAndNameTheLevel) {
    struct Case {
        const char* button;
        const char* low;
        const char* high;
        int pin;
        bool latched;
    };
    const Case cases[] = {
        {"mosiButton", "MOSI=0", "MOSI=1", 14, true},
        {"sckButton", "SCK=0", "SCK=1", 3, true},
        {"rstButton", "Rst=0", "Rst=1", 16, true},
        {"r1Button", "R1(保留)=0", "R1(保留)=1", 3, false},
        {"r2Button", "R2(保留)=0", "R2(保留)=1", 4, false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const QString button = QString::fromLatin1(c.button);
        EXPECT_EQ(ButtonText(button), QString::fromUtf8(c.high));
        for (const bool high : {false, true, false}) {
            port_->Clear();
            Click(button);
            EXPECT_EQ(ButtonText(button), QString::fromUtf8(high ? c.high : c.low));
            EXPECT_EQ(PinHigh(c.pin), high);
            EXPECT_EQ(BoxChecked(c.pin), high);
            // The latch (LE on pin 17, enabled high, resting low) is pulsed after the
            // line has its level, and only for the latched lines.
            const std::vector<std::uint8_t> control = port_->Writes(kControl);
            if (c.latched) {
                ASSERT_GE(control.size(), 2u);
                EXPECT_EQ(control[control.size() - 2] & 0x08, 0) << "LE high";
                EXPECT_EQ(control.back() & 0x08, 0x08) << "LE low";
            } else {
                EXPECT_TRUE(control.empty());
            }
            EXPECT_FALSE(PinHigh(17));
        }
    }
}

TEST_F(CableTesterTest, MosiPressWritesTheLineThenPulsesTheLatch) {
    Open();
    Click(QStringLiteral("mosiButton"));
    // Pin 14 low (inverted bit set), pin 17 high (inverted bit clear), pin 17 low.
    EXPECT_EQ(port_->Writes(kControl), (std::vector<std::uint8_t>{0x02, 0x02, 0x0A}));
    EXPECT_TRUE(port_->Writes(kData).empty());
}

TEST_F(CableTesterTest, MisoIsReadAfterALatchPulse) {
    Open();
    for (const bool high : {true, false, true}) {
        SCOPED_TRACE(high ? "MISO high" : "MISO low");
        plug_->SetInput(15, high);
        port_->Clear();
        Click(QStringLiteral("misoButton"));
        EXPECT_EQ(ButtonText(QStringLiteral("misoButton")), high ? QStringLiteral("MISO=1") : QStringLiteral("MISO=0"));
        EXPECT_EQ(BoxChecked(15), high);
        // The only writes are the pulse, and a status read follows it at once.
        const auto& accesses = port_->Accesses();
        std::vector<std::size_t> writes;
        for (std::size_t i = 0; i < accesses.size(); ++i) {
            if (accesses[i].write) writes.push_back(i);
        }
        ASSERT_EQ(writes.size(), 2u) << port_->Trace();
        EXPECT_EQ(accesses[writes[0]].value & 0x08, 0);
        EXPECT_EQ(accesses[writes[1]].value & 0x08, 0x08);
        ASSERT_LT(writes[1] + 1, accesses.size());
        EXPECT_EQ(accesses[writes[1] + 1].reg, kStatus);
        EXPECT_FALSE(accesses[writes[1] + 1].write);
    }
}

TEST_F(CableTesterTest, AlteraMapHoldsPinFourteenLowAndHasNoR1OrR2) {
    Open();
    port_->Clear();
    ChooseCable(2);
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN8", "使用PIN11", "使用PIN2", "使用PIN3", "使用PIN0",
                                        "使用PIN0"}));
    EXPECT_EQ(port_->Writes(kControl), std::vector<std::uint8_t>{0x02});
    EXPECT_FALSE(PinHigh(14));
    // Choosing a cable shows its pins only; the boxes are not read.
    EXPECT_EQ(port_->ReadCount(kData) + port_->ReadCount(kControl) + port_->ReadCount(kStatus), 0u);

    port_->Clear();
    Click(QStringLiteral("r1Button"));
    Click(QStringLiteral("r2Button"));
    EXPECT_EQ(ButtonText(QStringLiteral("r1Button")), QStringLiteral("R1(保留)=0"));
    EXPECT_EQ(ButtonText(QStringLiteral("r2Button")), QStringLiteral("R2(保留)=0"));
    EXPECT_TRUE(port_->Writes(kData).empty());
    EXPECT_TRUE(port_->Writes(kControl).empty());

    // MOSI is pin 8 here, and LE (pin 14) stays low through the pulse.
    Click(QStringLiteral("mosiButton"));
    Click(QStringLiteral("mosiButton"));
    EXPECT_TRUE(PinHigh(8));
    EXPECT_FALSE(PinHigh(14));
}

TEST_F(CableTesterTest, AtmelMapDrivesItsLatchLowTwicePerLinePress) {
    struct Case {
        const char* button;
        int pin;
        PortRegister reg;
    };
    const Case cases[] = {
        {"mosiButton", 2, kData},
        {"sckButton", 1, kControl},
        {"rstButton", 17, kControl},
    };
    Open();
    ChooseCable(1);
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN2", "使用PIN10", "使用PIN1", "使用PIN17", "使用PIN14",
                                        "使用PIN16"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ClickPin(4);  // LE high, so that its pulse shows
        ASSERT_TRUE(PinHigh(4));
        port_->Clear();
        Click(QString::fromLatin1(c.button));
        EXPECT_FALSE(PinHigh(c.pin));
        EXPECT_FALSE(PinHigh(4));
        const std::vector<std::uint8_t> data = port_->Writes(kData);
        ASSERT_EQ(data.size(), c.reg == kData ? 3u : 2u);
        EXPECT_EQ(data[data.size() - 2] & 0x04, 0);
        EXPECT_EQ(data.back() & 0x04, 0);
        EXPECT_EQ(port_->Writes(kControl).size(), c.reg == kControl ? 1u : 0u);
    }
    // R1 and R2 are pins 14 and 16 on this cable, driven without a latch pulse.
    port_->Clear();
    Click(QStringLiteral("r1Button"));
    Click(QStringLiteral("r2Button"));
    EXPECT_FALSE(PinHigh(14));
    EXPECT_FALSE(PinHigh(16));
    EXPECT_TRUE(port_->Writes(kData).empty());
}

TEST_F(CableTesterTest, TogglesKeepTheirStateAcrossCableChanges) {
    Open();
    Click(QStringLiteral("mosiButton"));
    ChooseCable(1);
    ChooseCable(0);
    EXPECT_EQ(ButtonText(QStringLiteral("mosiButton")), QStringLiteral("MOSI=0"));
    Click(QStringLiteral("mosiButton"));
    EXPECT_EQ(ButtonText(QStringLiteral("mosiButton")), QStringLiteral("MOSI=1"));
    EXPECT_TRUE(PinHigh(14));
}

TEST_F(CableTesterTest, ReadsItsCableFileAgainWhenTheCableIsChosenAgain) {
    WriteCableFile("[引脚控制]\r\nMOSI=5\r\nLE=16\r\n[锁存控制(LE)]\r\nEnable=0\r\nDisable=1\r\n");
    Open();
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN5", "使用PIN15", "使用PIN3", "使用PIN16", "使用PIN3",
                                        "使用PIN4"}));
    port_->Clear();
    Click(QStringLiteral("mosiButton"));
    // The file's latch: enabled low, resting high, on pin 16.
    EXPECT_EQ(port_->Writes(kControl), (std::vector<std::uint8_t>{0x00, 0x04}));
    EXPECT_EQ(port_->Writes(kData), std::vector<std::uint8_t>{0x00});

    WriteCableFile("[引脚控制]\r\nMOSI=6\r\nMISO=13\r\n");
    EXPECT_EQ(LabelText(QStringLiteral("mosiPinLabel")), QStringLiteral("使用PIN5"));
    ChooseCable(2);
    ChooseCable(0);
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN6", "使用PIN13", "使用PIN3", "使用PIN16", "使用PIN3",
                                        "使用PIN4"}));
    EXPECT_TRUE(dialogs_.messages.isEmpty());
}

// A value its key cannot take would otherwise wrap to another pin, or silently become
// the default: it reads as the default and is named once per read of the file.
TEST_F(CableTesterTest, ACableFileValueThatIsNoPinReadsAsTheDefaultAndIsNamed) {
    WriteCableFile("[引脚控制]\r\nMOSI=4294967298\r\nMISO=0013\r\nSCK=26\r\nRST=-1\r\nLE=18\r\n"
                   "R1=2x\r\nR2= 25 \r\n[锁存控制(LE)]\r\nEnable=one\r\nDisable=1\r\n");
    Open();
    const QString file = QStringLiteral("\nNorvik.ini");
    const QStringList says = {
        QStringLiteral("下载线配置文件中[引脚控制]的MOSI=4294967298超出范围(0到25), 使用默认值14!") + file,
        QStringLiteral("下载线配置文件中[引脚控制]的SCK=26超出范围(0到25), 使用默认值3!") + file,
        QStringLiteral("下载线配置文件中[引脚控制]的RST=-1超出范围(0到25), 使用默认值16!") + file,
        QStringLiteral("下载线配置文件中[引脚控制]的R1=2x超出范围(0到25), 使用默认值3!") + file,
        QStringLiteral("下载线配置文件中[锁存控制(LE)]的Enable=one超出范围(-2147483648到2147483647), 使用默认值1!") +
            file,
    };
    EXPECT_EQ(dialogs_.messages, says);
    EXPECT_EQ(PinLabels(), (QStringList{"使用PIN14", "使用PIN13", "使用PIN3", "使用PIN16", "使用PIN3",
                                        "使用PIN25"}));
    EXPECT_EQ(window_->Driver().map.le, 18);
    EXPECT_EQ(window_->Driver().map.leEnable, 1);
    EXPECT_EQ(window_->Driver().map.leDisable, 1);

    dialogs_.messages.clear();
    ChooseCable(1);
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    ChooseCable(0);
    EXPECT_EQ(dialogs_.messages, says);
}

TEST_F(CableTesterTest, APortThatFailsToOpenIsReportedAndTheWindowWorksOn) {
    WriteCableFile("[ISP]\r\ndevice=/nonexistent/parport9\r\n");
    OpenOwnPort();
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("初始化并口I/O失败!")));
    EXPECT_TRUE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("Norvik.ini")));
    Edit(QStringLiteral("dataEdit"))->setText(QStringLiteral("5A"));
    Click(QStringLiteral("dataRefreshButton"));
    Click(QStringLiteral("mosiButton"));
    Click(QStringLiteral("misoButton"));
    EXPECT_EQ(ButtonText(QStringLiteral("mosiButton")), QStringLiteral("MOSI=0"));
    EXPECT_EQ(dialogs_.messages.size(), 1);
}

TEST_F(CableTesterTest, TheRegisterRowsHaveTheirOwnNamesForScreenReaders) {
    Open();
    struct Named {
        const char* id;
        QString name;
    };
    const Named named[] = {
        {"dataEdit", QStringLiteral("数据字")},
        {"controlEdit", QStringLiteral("控制字")},
        {"statusEdit", QStringLiteral("状态字")},
        {"dataRefreshButton", QStringLiteral("刷新数据字")},
        {"controlRefreshButton", QStringLiteral("刷新控制字")},
        {"statusRefreshButton", QStringLiteral("刷新状态字")},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.id);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Find<QWidget>(QString::fromLatin1(n.id)));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), n.name);
    }
}

TEST_F(CableTesterTest, CableFileCanChooseTheSimulatedCable) {
    struct Case {
        const char* device;
        int cable;
        const char* miso;
    };
    // A cable with no chip: MISO floats high unless it is stuck low. On the Atmel map
    // MISO is pin 10, so the stuck line follows the chosen cable's wiring.
    const Case cases[] = {
        {"sim:none", 0, "MISO=1"},
        {"sim:none,miso=low", 0, "MISO=0"},
        {"sim:none,miso=low", 1, "MISO=0"},
        {"sim:none,miso=low", 2, "MISO=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " cable " + std::to_string(c.cable));
        WriteCableFile(std::string("[ISP]\r\ndevice=") + c.device + "\r\n");
        OpenOwnPort();
        EXPECT_TRUE(dialogs_.messages.isEmpty());
        EXPECT_TRUE(LabelText(QStringLiteral("portState")).contains(QString::fromUtf8(c.device)));
        EXPECT_TRUE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("(模拟电缆, 无器件)")));
        // The simulated port reads its control register back; no ppdev caveat applies.
        EXPECT_FALSE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("ppdev")));
        ChooseCable(c.cable);
        Click(QStringLiteral("misoButton"));
        EXPECT_EQ(ButtonText(QStringLiteral("misoButton")), QString::fromUtf8(c.miso));
    }
}

TEST_F(CableTesterTest, EnterDoesNothingAndEscapeCloses) {
    CableTesterDialog& window = Open();
    window.show();
    for (const char* focus : {"dataEdit", "mosiButton", "exitButton"}) {
        SCOPED_TRACE(focus);
        QWidget* widget = Find<QWidget>(QString::fromLatin1(focus));
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClick(widget, Qt::Key_Enter);
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(ButtonText(QStringLiteral("mosiButton")), QStringLiteral("MOSI=1"));
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CableTesterTest, ExitButtonClosesTheWindow) {
    CableTesterDialog& window = Open();
    window.show();
    Click(QStringLiteral("exitButton"));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CableTesterTest, OffersTheAboutBoxOnF1AndInTheContextMenu) {
    CableTesterDialog& window = Open();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(dialogs_.aboutBoxes.size(), 1u);
    EXPECT_EQ(dialogs_.aboutBoxes[0].title, QStringLiteral("关于 Tovrin"));
    EXPECT_EQ(dialogs_.aboutBoxes[0].lines, QStringList{QStringLiteral("Tovrin 1.0 版")});
    EXPECT_EQ(dialogs_.aboutBoxes[0].buttonText, QStringLiteral("确定"));
    EXPECT_FALSE(dialogs_.aboutBoxes[0].icon.isNull());
    EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* about = window.findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("关于 Tovrin(&A)..."));
    EXPECT_TRUE(window.actions().contains(about));
}

// Every state a text can change in: each toggle pressed, MISO read, each cable
// chosen, a refused register value and the About box.
void VisitEveryText(CableTesterDialog& window, ScriptedDialogs& dialogs) {
    for (const char* button : {"mosiButton", "sckButton", "rstButton", "r1Button", "r2Button", "misoButton"}) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    auto* cables = window.findChild<QComboBox*>(QStringLiteral("cableList"));
    for (int i = cables->count() - 1; i >= 0; --i) cables->setCurrentIndex(i);
    window.findChild<QLineEdit*>(QStringLiteral("dataEdit"))->setText(QStringLiteral("G1"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("dataRefreshButton")), Qt::LeftButton);
    window.findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.aboutBoxes.size(), 1u);
}

QStringList ChineseInDialogs(const ScriptedDialogs& dialogs) {
    QStringList texts = dialogs.messages + dialogs.questions;
    for (const AboutBoxContent& about : dialogs.aboutBoxes) texts << about.title << about.lines << about.buttonText;
    QStringList chinese;
    for (const QString& text : texts) {
        if (testing::HasCjk(text)) chinese << text;
    }
    return chinese;
}

TEST_F(CableTesterTest, InEnglishNoTextOfTheWindowOrItsBoxesIsChinese) {
    testing::EnglishWindows english;
    ASSERT_TRUE(english.Loaded()) << OurTranslationFile().toStdString();
    CableTesterDialog& window = Open();
    VisitEveryText(window, dialogs_);
    EXPECT_EQ(testing::ChineseTexts(window), QStringList());
    EXPECT_EQ(ChineseInDialogs(dialogs_), QStringList());
    EXPECT_EQ(ButtonText(QStringLiteral("r1Button")), QStringLiteral("R1(reserved)=0"));
    EXPECT_EQ(dialogs_.messages.value(0), QStringLiteral("Please enter a valid value."));
}

TEST_F(CableTesterTest, InEnglishAPortThatFailsToOpenIsExplainedInEnglish) {
    testing::EnglishWindows english;
    WriteCableFile("[ISP]\r\ndevice=/nonexistent/parport9\r\n");
    CableTesterDialog& window = OpenOwnPort();
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("The parallel port I/O could not be initialised!")));
    EXPECT_EQ(ChineseInDialogs(dialogs_), QStringList());
    EXPECT_EQ(testing::ChineseTexts(window), QStringList());
}

TEST_F(CableTesterTest, ThePortChosenInTheWindowOpensAndIsKeptInTheCableFile) {
    WriteCableFile("[ISP]\r\ndevice=/nonexistent/parport9\r\nMOSI=2\r\n");
    OpenOwnPort();
    ASSERT_EQ(dialogs_.messages.size(), 1);  // the port named by hand does not open
    auto* ports = Find<QComboBox>(QStringLiteral("portList"));
    EXPECT_EQ(ports->currentData().toString(), QStringLiteral("/nonexistent/parport9"));
    EXPECT_EQ(ports->itemData(0).toString(), QString());  // the automatic choice comes first

    const int simulated = ports->findData(QStringLiteral("sim:none"));
    ASSERT_GE(simulated, 0);
    ports->setCurrentIndex(simulated);
    emit ports->activated(simulated);
    EXPECT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("sim:none")));
    EXPECT_FALSE(Edit(QStringLiteral("statusEdit"))->text().isEmpty()) << "the new port's registers are shown";
    // Only the port's line changed: the cable's own settings stay.
    EXPECT_EQ(GetProfileString(CableFile(), "ISP", "device", "?"), "sim:none");
    EXPECT_EQ(GetProfileString(CableFile(), "ISP", "MOSI", "?"), "2");

    // The next start opens the chosen port.
    OpenOwnPort();
    EXPECT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(Find<QComboBox>(QStringLiteral("portList"))->currentData().toString(), QStringLiteral("sim:none"));
}

TEST_F(CableTesterTest, ThePortLineBreaksOnlyAtItsSpaces) {
    WriteCableFile("[ISP]\r\ndevice=sim:none\r\n");
    OpenOwnPort();
    auto* label = Find<QLabel>(QStringLiteral("portState"));
    const QString text = label->text();
    ASSERT_TRUE(LabelText(QStringLiteral("portState")).contains(QStringLiteral("模拟")));
    for (const int width : {90, 140, 200}) {
        SCOPED_TRACE(width);
        QTextLayout layout(text, label->font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            if (end >= text.size()) continue;
            EXPECT_TRUE(text[end - 1].isSpace() || text[end - 1] == QLatin1Char('\n') || text[end] == QLatin1Char('\n'))
                << QStringView(text).left(end).toString().remove(QChar(0x2060)).toStdString();
        }
        layout.endLayout();
    }
}

TEST_F(CableTesterTest, EveryTextFitsTheWindowWhichFitsASmallScreenInBothLanguages) {
    for (const Language language : {Language::Chinese, Language::English}) {
        SCOPED_TRACE(language == Language::Chinese ? "Chinese" : "English");
        std::optional<testing::EnglishWindows> english;
        if (language == Language::English) english.emplace();
        CableTesterDialog& window = Open();
        VisitEveryText(window, dialogs_);
        dialogs_.messages.clear();
        dialogs_.aboutBoxes.clear();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(testing::SizeFaults(window), QStringList());
        EXPECT_EQ(testing::UnnamedControls(window), QStringList());
        EXPECT_EQ(testing::CutTexts(window), QStringList());
        // Resizable: the user may make it larger, and on a small screen smaller.
        window.resize(window.width() + 100, window.height() + 60);
        QCoreApplication::processEvents();
        EXPECT_EQ(testing::CutTexts(window), QStringList());
        window.resize(640, 480);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(640, 480));
        window.hide();
    }
}

}  // namespace
}  // namespace pravix
