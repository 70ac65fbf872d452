#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ini_profile.h"
#include "programmer_ui/buffer_view.h"
#include "programmer_ui/last_file_dialog.h"
#include "programmer_ui/text_progress_bar.h"
#include "sim/simulator.h"
#include "tests/programmer_ui/window_bench.h"
#include "tests/support/file_open_counter.h"

namespace pravix {
namespace {

using Memory = ProgrammerDialog::Memory;

const QString kBanner = QStringLiteral("Pravix v1.5(2005.3.12)");
const QString kSimulatedPort = QStringLiteral("并口 0x378: sim:AT89S52 (模拟器件)");
const QString kSimulatedTitle = QStringLiteral("Pravix v1.5 [模拟]");

class PravixWindow : public WindowBench {
protected:
    void SetUp() override { WriteLibrary(StandardDevices()); }

    void OpenWithThreeByteFlashFile() {
        WriteFile("image.bin", std::string("\x01\x02\x03", 3));
        Open();
        window->SetFileDialogRunner([&](LastFileDialog& dialog) {
            dialog.AcceptFile(QString::fromStdString(PathOf("image.bin")));
            return dialog.result();
        });
        Click("fileButton");
    }

    // Types `hex` digits at `index` of a view, as a person would.
    void TypeInto(BufferView* view, int index, const char* hex) {
        view->setFocus();
        view->SetCaret(index);
        QTest::keyClicks(view, hex);
    }

    QStringList Checked() const {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("settingsList"));
        QStringList checked;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked) checked << list->item(i)->text();
        }
        return checked;
    }

    void SetChecked(const QStringList& entries) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("settingsList"));
        for (int i = 0; i < list->count(); ++i) {
            const bool on = entries.contains(list->item(i)->text());
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
};

TEST_F(PravixWindow, FirstStartShowsTheDefaultsAndLogsBannerLibraryAndPortInOrder) {
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pravix v1.5 [模拟]"));
    EXPECT_EQ(window->CurrentMemory(), Memory::Flash);
    auto* tabs = Find<QTabBar>("memoryTabs");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("写数据(FLASH)"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("读数据(FLASH)"));
    EXPECT_TRUE(Find<BufferView>("flashWriteView")->isVisible());
    EXPECT_TRUE(Find<QCheckBox>("readOnlyBox")->isChecked());
    EXPECT_FALSE(Find<QPushButton>("writeSettingsButton")->isEnabled());
    EXPECT_EQ(Find<QComboBox>("deviceList")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>("deviceList")->currentText(), QStringLiteral("AT89S52"));
    ASSERT_NE(window->SelectedDevice(), nullptr);
    EXPECT_EQ(window->SelectedDevice()->name, "AT89S52");
    EXPECT_EQ(Find<BufferView>("flashWriteView")->Count(), 8192);
    EXPECT_EQ(LogLines(), (QStringList{kBanner, QStringLiteral("加载器件库完成!"),
                                       QStringLiteral("初始化并口完成!"), kSimulatedPort}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

class PravixWindowWithoutLibrary : public WindowBench {};

TEST_F(PravixWindowWithoutLibrary, StaysUsableWithNoDeviceSelected) {
    Open();
    EXPECT_EQ(LogLines(), (QStringList{kBanner, QStringLiteral("加载器件库失败!"),
                                       QStringLiteral("器件库文件: %1").arg(QString::fromStdString(PathOf("Meldra.chip"))),
                                       QStringLiteral("初始化并口完成!"), kSimulatedPort}));
    EXPECT_EQ(dialogs.messages.size(), 1);  // the library's own message
    EXPECT_EQ(window->SelectedDevice(), nullptr);
    EXPECT_EQ(Find<QComboBox>("deviceList")->count(), 0);
    Click("readButton");
    EXPECT_EQ(LogLines().back(), QStringLiteral("请先选择器件!"));
}

TEST_F(PravixWindow, EscapeWritesTheSettingsAndClosesTheWindow) {
    Open();
    window->SelectDevice(1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "PROG", "chip select", -1), 1);
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "HOTKEY", "key", -1), 0x50);
}

TEST_F(PravixWindow, InstalledItKeepsTheUsersFilesInTheirFolderAndFindsThemAtTheNextStart) {
    // The bench's folder plays the installed data folder, with the library in it; the
    // program folder is not the user's to write.
    FileLocationFacts facts;
    facts.programDir = Dir() + "bin/";
    facts.dataDir = Dir();
    facts.home = Dir() + "home";
    files = FileLocations::Decide(facts);
    const std::string userFolder = Dir() + "home/.config/pravix/";
    WriteFile("blink.hex", ":0400000001020304F2\n:00000001FF\n");

    Open();
    EXPECT_EQ(LogLines()[1], QStringLiteral("加载器件库完成!"));
    window->SetFileDialogRunner([&](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf("blink.hex")));
        return dialog.result();
    });
    Click("fileButton");
    window->SelectDevice(1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(GetProfileInt(userFolder + "setting.ini", "PROG", "chip select", -1), 1);
    EXPECT_EQ(GetProfileString(userFolder + "LastFlash.ini", "LastFile", "File 0", ""), PathOf("blink.hex"));
    for (const char* written : {"setting.ini", "LastFlash.ini"}) {
        EXPECT_FALSE(QFile::exists(QString::fromStdString(PathOf(written)))) << written;
    }

    window.reset();
    Open();
    EXPECT_EQ(window->SelectedIndex(), 1);
    EXPECT_EQ(window->SelectedDevice()->name, "ATmega8");
}

TEST_F(PravixWindow, ARefusedSettingsWriteIsSaidBeforeTheWindowCloses) {
    WriteSetting("PROG", "chip select", "0");
    ASSERT_EQ(::chmod(PathOf("setting.ini").c_str(), 0444), 0);
    Open();
    window->SelectDevice(1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("保存设置发生错误, 本次的设置未能保存!\nsetting.ini 是只读文件")});
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "PROG", "chip select", -1), 0);
}

TEST_F(PravixWindow, ARecentFilesListThatCannotBeWrittenIsSaidAndTheFileStillLoads) {
    ASSERT_EQ(::mkdir(PathOf("LastFlash.ini").c_str(), 0755), 0);
    WriteFile("blink.hex", ":0400000001020304F2\n:00000001FF\n");
    Open();
    window->SetFileDialogRunner([&](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf("blink.hex")));
        return dialog.result();
    });
    Click("fileButton");
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("保存最近打开的文件列表发生错误!\nLastFlash.ini 是文件夹")});
    EXPECT_EQ(window->FlashPath(), PathOf("blink.hex"));
    EXPECT_EQ(window->WriteImage(ImageMemory::Flash)[3], 0x04);
}

TEST_F(PravixWindow, ASavedDeviceIndexBeyondTheLibrarySelectsNothingAndJobsSaySo) {
    WriteSetting("PROG", "chip select", "7");
    Open();
    EXPECT_EQ(Find<QComboBox>("deviceList")->currentIndex(), -1);
    EXPECT_EQ(window->SelectedDevice(), nullptr);
    EXPECT_EQ(window->SelectedIndex(), 7);
    for (const char* id : {"detectButton", "flashButton", "eepromButton", "fileButton", "eraseButton", "writeButton", "readButton", "verifyButton", "readSettingsButton", "autoButton"}) {
        SCOPED_TRACE(id);
        const int before = LogLines().size();
        Click(id);
        EXPECT_FALSE(window->Engine().Busy());
        EXPECT_EQ(LogLines().size(), before + 1);
        EXPECT_EQ(LogLines().back(), QStringLiteral("请先选择器件!"));
    }
    // The index is kept for the next run as it was, so a library that grows back
    // finds the same device again.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "PROG", "chip select", -1), 7);
}

TEST_F(PravixWindow, APortThatCannotBeOpenedTellsHowToChooseOne) {
    Open("/dev/no-such-parport");
    const QStringList lines = LogLines();
    const int failed = lines.indexOf(QStringLiteral("初始化并口失败!"));
    ASSERT_GE(failed, 2);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{kBanner, QStringLiteral("加载器件库完成!")}));
    const QString rest = lines.mid(failed + 1).join('\n');
    EXPECT_TRUE(rest.contains(QStringLiteral("程序设置"))) << rest.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral("并口设备"))) << rest.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral("sim:"))) << rest.toStdString();
}

TEST_F(PravixWindow, APortAddressOutsideTheIoSpaceIsRefusedAndKeptForTheUserToCorrect) {
    WriteSetting("ISP", "port", "-1");
    Open();
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("错误的并口I/O地址!")});
    EXPECT_TRUE(LogLines().contains(QStringLiteral("初始化并口完成!")));
    EXPECT_TRUE(LogLines().back().startsWith(QStringLiteral("并口 0x378:"))) << LogLines().back().toStdString();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "ISP", "port", 0), -1);
}

// The window cannot refuse to start: it says what is wrong with the files it reads,
// goes on with what it can, and writes nothing over a file it could not read.
TEST_F(PravixWindow, SettingsAndCableFilesThatMakeNoSenseAreNamedInAMessageBox) {
    const std::string binary("[ISP]\r\nspeed=100\r\n\0\0\0", 21);
    WriteFile("setting.ini", binary);
    Open();
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("设置文件不是文本文件, 本次使用默认设置, 关闭时不保存设置!\nsetting.ini")});
    EXPECT_EQ(window->Engine().Options().lineDelayUs, 100);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QFile kept(QString::fromStdString(PathOf("setting.ini")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(), binary);
    window.reset();

    struct Case {
        const char* name;
        std::string speed;
        std::string cable;
        QString says;
        int saved = 100;  // the speed the close writes back
    };
    const QString fixIt = QStringLiteral("\n请修改该文件, 或在程序设置中选择其它下载线配置文件.\ncable.ini");
    const Case cases[] = {
        {"a speed far too high", "99999", "",
         QStringLiteral("设置文件中[ISP]的speed=99999超出范围(0到100), 使用默认值0!\nsetting.ini"), 0},
        {"a speed too long for its field", "4294967396", "",
         QStringLiteral("设置文件中[ISP]的speed=4294967396超出范围(0到100), 使用默认值0!\nsetting.ini"), 0},
        {"MOSI that is no number", "100", "[引脚控制]\r\nMOSI=2x\r\n",
         QStringLiteral("下载线配置文件中[引脚控制]的MOSI=2x不是数值, MOSI应为输出引脚1到9, 14, 16或17!") + fixIt},
        {"MOSI on no pin", "100", "[引脚控制]\r\nMOSI=999\r\n",
         QStringLiteral("下载线配置文件中[引脚控制]的MOSI=999不是并口引脚, MOSI应为输出引脚1到9, 14, 16或17!") + fixIt},
        {"OE on an input pin", "100", "[引脚控制]\r\nOE=15\r\n",
         QStringLiteral("下载线配置文件中[引脚控制]的OE=15是输入引脚, OE应为0(不连接)或输出引脚1到9, 14, 16或17!") + fixIt},
        {"an empty cable file", "100", "\r\n", QStringLiteral("下载线配置文件中没有任何设置, 使用默认下载线!") + fixIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        WriteFile("setting.ini", "[ISP]\r\nspeed=" + c.speed + "\r\n");
        if (!c.cable.empty()) {
            WriteFile("cable.ini", c.cable);
            WriteSetting("ISP", "config", PathOf("cable.ini"));
        }
        Open();
        EXPECT_EQ(dialogs.messages, QStringList{c.says});
        QTest::keyClick(window.get(), Qt::Key_Escape);
        window.reset();
        EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "ISP", "speed", -1), c.saved);
    }
}

TEST_F(PravixWindow, StartUpReadsTheSettingsFileOnceAndTellsOfEachBadValueOnce) {
    WriteFile("setting.ini", "[ISP]\r\nspeed=4294967396\r\n[PROG]\r\ndetect=yes\r\n");
    testing::FileOpenCounter counter(PathOf("setting.ini"));
    if (!counter.Watching()) GTEST_SKIP() << "no inotify here to count the reads";
    Open();
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_EQ(dialogs.messages,
              (QStringList{QStringLiteral("设置文件中[ISP]的speed=4294967396超出范围(0到100), 使用默认值0!\nsetting.ini"),
                           QStringLiteral("设置文件中[PROG]的detect=yes超出范围(-2147483648到2147483647), "
                                          "使用默认值1!\nsetting.ini")}));
}

TEST_F(PravixWindow, EachJobButtonRunsItsJobOnTheChipWithWholeLogLines) {
    Open();
    TypeInto(Find<BufferView>("flashWriteView"), 0, "C0DE");
    struct Step { const char* button; QStringList lines; };
    const Step steps[] = {
        {"detectButton", {QStringLiteral("读特征ID=1E,52,06"),
                  QStringLiteral("检测到器件:AT89S52   FLASH ROM:8192字节   EEPROM:0字节")}},
        {"eraseButton", {QStringLiteral("擦除器件...完成")}},
        // 写 reads back what it wrote (写后校验, on by default) and says so as a verify does.
        {"writeButton", {QStringLiteral("写FLASH ROM(2字节)...完成"), QStringLiteral("校验FLASH ROM数据...OK")}},
        {"readButton", {QStringLiteral("读FLASH ROM(8192字节)...完成")}},
        {"verifyButton", {QStringLiteral("读FLASH ROM(8192字节)...完成"), QStringLiteral("校验FLASH ROM数据...OK")}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        const int before = LogLines().size();
        Click(step.button);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(LogLines().mid(before), step.lines);
    }
    const QByteArray read = Find<BufferView>("flashReadView")->Data();
    EXPECT_EQ(read.left(3), QByteArray("\xC0\xDE\xFF", 3));
}

TEST_F(PravixWindow, JobControlsAreLockedDuringAJobAndRestoredAfter) {
    Open();
    struct Seen { bool list, detect, readSettings, writeSettings; QString textColour; };
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        if (Find<QCheckBox>("readOnlyBox")->isChecked() != readOnly) Click("readOnlyBox");
        std::vector<Seen> during;
        const auto connection = QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
            if (code != NOTE_FLASH_READ_STEP || !during.empty()) return;
            during.push_back({Find<QComboBox>("deviceList")->isEnabled(), Find<QPushButton>("detectButton")->isEnabled(),
                              Find<QPushButton>("readSettingsButton")->isEnabled(), Find<QPushButton>("writeSettingsButton")->isEnabled(),
                              Find<QPushButton>("readButton")->styleSheet()});
        });
        Click("readButton");
        ASSERT_TRUE(WaitForIdle());
        QObject::disconnect(connection);
        ASSERT_EQ(during.size(), 1u);
        EXPECT_FALSE(during[0].list);
        EXPECT_FALSE(during[0].detect);
        EXPECT_FALSE(during[0].readSettings);
        EXPECT_FALSE(during[0].writeSettings);
        EXPECT_TRUE(during[0].textColour.contains(QStringLiteral("128,128,128")));
        EXPECT_TRUE(Find<QComboBox>("deviceList")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("detectButton")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("readSettingsButton")->isEnabled());
        EXPECT_EQ(Find<QPushButton>("writeSettingsButton")->isEnabled(), !readOnly);
        EXPECT_FALSE(Find<QPushButton>("readButton")->styleSheet().contains(QStringLiteral("128,128,128")));
        EXPECT_TRUE(Find<QPushButton>("readButton")->isEnabled());
    }
}

TEST_F(PravixWindow, ProgressCaptionAndTitleMarksFollowAStageAndTheTitleComesBack) {
    Open();
    window->SelectDevice(2);  // 256 bytes
    auto* bar = Find<TextProgressBar>("progressBar");
    QStringList captions;
    QStringList titles;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        if (code == NOTE_FLASH_READ_STEP) captions << bar->Caption();
        if (titles.isEmpty() || titles.back() != window->windowTitle()) titles << window->windowTitle();
    });
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(captions.size(), 256);
    EXPECT_EQ(captions.front(), QStringLiteral("0000/00FF"));
    EXPECT_EQ(captions[0x80], QStringLiteral("0080/00FF"));
    EXPECT_EQ(captions.back(), QStringLiteral("00FF/00FF"));
    EXPECT_EQ(bar->Pos(), 100);
    // The first stage after start-up adds no mark at 0 %: nothing was shown before.
    QStringList expected{kSimulatedTitle};
    for (int marks = 1; marks <= 9; ++marks) expected << QString(marks, QLatin1Char('|'));
    expected << kSimulatedTitle;
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(window->windowTitle(), window->SavedTitle());

    // A second stage starts from 100 %, so its 0 % is a change and gets a mark.
    titles.clear();
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[1], QStringLiteral("|"));
    EXPECT_EQ(titles.back(), kSimulatedTitle);
}

// The worker does not wait for the window at each step, yet the window sees every
// code of the job, on its own thread, in the order sent, each step with its own
// position; also when a handler runs an event loop of its own in between.
TEST_F(PravixWindow, EveryCodeOfAJobReachesTheWindowThreadInOrder) {
    Open();
    window->SelectDevice(2);  // 256 bytes
    auto* bar = Find<TextProgressBar>("progressBar");
    std::vector<int> codes;
    QStringList captions;
    bool offThread = false;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        offThread = offThread || QThread::currentThread() != window->thread();
        codes.push_back(code);
        if (code != NOTE_FLASH_READ_STEP) return;
        captions << bar->Caption();
        if (captions.size() == 10) {
            for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    });
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_FALSE(offThread);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), NOTE_JOB_BEGIN);
    EXPECT_EQ(codes.back(), NOTE_JOB_END);
    const auto begin = std::find(codes.begin(), codes.end(), NOTE_FLASH_READ_BEGIN);
    ASSERT_NE(begin, codes.end());
    EXPECT_EQ(std::vector<int>(begin + 1, begin + 257), std::vector<int>(256, NOTE_FLASH_READ_STEP));
    ASSERT_EQ(captions.size(), 256);
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(captions[i], QStringLiteral("%1/00FF").arg(i, 4, 16, QLatin1Char('0')).toUpper()) << i;
    }
    EXPECT_TRUE(LogLines().contains(QStringLiteral("读FLASH ROM(256字节)...完成")));
}

TEST_F(PravixWindow, AStageOfOneByteLeavesBarCaptionAndTitleAloneUntilItsJobEnds) {
    Open();
    window->SelectDevice(2);
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    auto* bar = Find<TextProgressBar>("progressBar");
    const QString caption = bar->Caption();
    window->SelectDevice(3);  // one byte
    QStringList titles;
    QStringList captionsAtReadEnd;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        titles << window->windowTitle();
        if (code == NOTE_FLASH_READ_END) captionsAtReadEnd << bar->Caption();
    });
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("读FLASH ROM(1字节)...完成")));
    EXPECT_EQ(captionsAtReadEnd, QStringList{caption});
    EXPECT_EQ(titles.filter(QStringLiteral("|")), QStringList());
    // The job's end clears what no stage of this job showed: the last job's caption
    // would pass for this one's.
    EXPECT_EQ(bar->Caption(), QString());
    EXPECT_EQ(bar->Pos(), 0);
}

TEST_F(PravixWindow, AReadEndingShowsTheReadDataAndDiscardsEditsInTheViews) {
    Open();
    TypeInto(Find<BufferView>("flashWriteView"), 4, "5A");
    Click("writeButton");
    ASSERT_TRUE(WaitForIdle());
    // An edit in the read view and one in the write view after the write.
    TypeInto(Find<BufferView>("flashReadView"), 0, "11");
    TypeInto(Find<BufferView>("flashWriteView"), 0, "22");
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Find<BufferView>("flashReadView")->Data().left(6), QByteArray("\xFF\xFF\xFF\xFF\x5A\xFF", 6));
    EXPECT_EQ(static_cast<std::uint8_t>(Find<BufferView>("flashWriteView")->Data()[0]), 0xFF);
    EXPECT_EQ(window->WriteImage(ImageMemory::Flash)[0], 0xFF);
}

TEST_F(PravixWindow, SettingsWriteAndReadCheckTheEntriesOfTheChipsBits) {
    Open("sim:ATmega8");
    window->SelectDevice(1);
    Click("readOnlyBox");  // read-only off
    ASSERT_TRUE(Find<QPushButton>("writeSettingsButton")->isEnabled());
    // Fuse bits only, and SPIEN left programmed: serial programming cannot clear it.
    // The clock stays the internal RC oscillator (8 MHz): the bench has no crystal.
    const QStringList wanted{QStringLiteral("CKSEL0"), QStringLiteral("CKSEL1"), QStringLiteral("CKSEL3"),
                             QStringLiteral("SUT0"), QStringLiteral("BOOTSZ0"), QStringLiteral("SPIEN")};
    SetChecked(wanted);
    Click("writeSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("写器件设置...完成")));

    SetChecked({QStringLiteral("LB2"), QStringLiteral("EESAVE")});
    Click("readSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(LogLines().back(), QStringLiteral("读器件设置...完成"));
    EXPECT_EQ(Checked(), wanted);
}

// A programmed lock bit stays so until an erase: the write that clears it fails in
// the log, and the panel shows what the chip holds.
TEST_F(PravixWindow, ASettingsBitTheChipKeepsFailsTheWrite) {
    Open("sim:ATmega8");
    window->SelectDevice(1);
    Click("readOnlyBox");  // read-only off
    simulator.CableOf(window->Engine().Line().Io())->Chip()->SetLockBits(0xFE);  // LB1 programmed
    Click("readSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    QStringList held = Checked();
    ASSERT_TRUE(held.contains(QStringLiteral("LB1")));

    QStringList wanted = held;
    wanted.removeAll(QStringLiteral("LB1"));
    SetChecked(wanted);
    Click("writeSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("写器件设置...完成"), QStringLiteral("器件设置回读不符: 第0位 LB1")}));
    EXPECT_FALSE(window->Engine().LastResult().ok);
    EXPECT_EQ(Checked(), held);
}

// Entries past the lock, low and high bytes are the extended fuse: the panel writes
// and reads them like the others.
TEST_F(PravixWindow, SettingsPastTheHighFuseReachTheExtendedFuse) {
    WriteLibrary({MakeDevice("ATmega328P", 5, 32768, 1024,
                             "LB1,LB2,BLB01,BLB02,BLB11,BLB12,CKSEL0=1,CKSEL1,CKSEL2=1,CKSEL3=1,SUT0=1,SUT1,"
                             "CKOUT,CKDIV8=1,BOOTRST,BOOTSZ0=1,BOOTSZ1=1,EESAVE,WDTON,SPIEN=1,DWEN,RSTDISBL,"
                             "BODLEVEL0,BODLEVEL1,BODLEVEL2",
                             "1E,95,0F")});
    Open("sim:ATmega328P");
    window->SelectDevice(0);
    Click("readOnlyBox");  // read-only off
    QStringList wanted = Checked();
    ASSERT_EQ(wanted.size(), 8);  // the factory settings
    wanted << QStringLiteral("BODLEVEL1");
    SetChecked(wanted);
    Click("writeSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("写器件设置...完成")));
    EXPECT_EQ(simulator.CableOf(window->Engine().Line().Io())->Chip()->FuseExtended(), 0xFD);

    SetChecked({});
    Click("readSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Checked(), wanted);
}

TEST_F(PravixWindow, ASettingsWriteThatCouldLockTheChipOutIsAskedAboutAndNoStartsNoJob) {
    // The automatic cycle writes the settings and does nothing else.
    for (const char* key : {"open flash", "open eeprom", "detect", "erase flash", "write flash", "check flash",
                            "erase eeprom", "write eeprom", "check eeprom"}) {
        WriteSetting("PROG", key, "0");
    }
    WriteSetting("PROG", "write op", "1");
    Open("sim:ATmega8");
    window->SelectDevice(1);
    Click("readOnlyBox");  // read-only off
    const sim::SimChip& chip = *simulator.CableOf(window->Engine().Line().Io())->Chip();
    SetChecked(Checked() << QStringLiteral("RSTDISBL"));
    int jobs = 0;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&jobs](int code) {
        if (code == NOTE_JOB_BEGIN) ++jobs;
    });

    for (const char* button : {"writeSettingsButton", "autoButton"}) {
        SCOPED_TRACE(button);
        dialogs.QueueAnswer(false);
        Click(button);
        EXPECT_FALSE(window->Engine().Busy());
        ASSERT_FALSE(dialogs.defaultNoQuestions.isEmpty());
        const QString question = dialogs.defaultNoQuestions.back();
        EXPECT_TRUE(question.contains(QStringLiteral("RSTDISBL: 复位脚变为I/O脚"))) << question.toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral("是否仍然写入?")));
    }
    EXPECT_EQ(dialogs.defaultNoQuestions.size(), 2);
    EXPECT_EQ(jobs, 0);
    EXPECT_EQ(chip.FuseHigh(), 0xD9);

    dialogs.QueueAnswer(true);
    Click("writeSettingsButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("写器件设置...完成")));
    EXPECT_EQ(chip.FuseHigh() & 0x80, 0) << "RSTDISBL programmed, as the user confirmed";
    EXPECT_TRUE(dialogs.AllAnswersUsed());
    EXPECT_EQ(dialogs.unanswered, 0);
}

TEST_F(PravixWindow, WriteCommitsViewEditsBeforeItChecksTheMemory) {
    Open();
    TypeInto(Find<BufferView>("flashWriteView"), 0x10, "AB");
    Click("writeButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(window->WriteImage(ImageMemory::Flash)[0x10], 0xAB);

    // With EEPROM current on a device without EEPROM the click only logs; the Flash
    // edit still reaches the image.
    window->SelectDevice(1);
    Click("eepromButton");
    ASSERT_EQ(window->CurrentMemory(), Memory::Eeprom);
    window->SelectDevice(0);
    TypeInto(Find<BufferView>("flashWriteView"), 0x11, "CD");
    Click("writeButton");
    EXPECT_FALSE(window->Engine().Busy());
    EXPECT_EQ(LogLines().back(), QStringLiteral("该器件无EEPROM!"));
    EXPECT_EQ(window->WriteImage(ImageMemory::Flash)[0x11], 0xCD);
}

TEST_F(PravixWindow, ADeviceChangeDiscardsAnEditThatWasNotWritten) {
    Open();
    TypeInto(Find<BufferView>("flashWriteView"), 0, "12");
    ASSERT_EQ(static_cast<std::uint8_t>(Find<BufferView>("flashWriteView")->Data()[0]), 0x12);
    Find<QComboBox>("deviceList")->setCurrentIndex(1);
    emit Find<QComboBox>("deviceList")->activated(1);
    EXPECT_EQ(window->SelectedDevice()->name, "ATmega8");
    EXPECT_EQ(static_cast<std::uint8_t>(Find<BufferView>("flashWriteView")->Data()[0]), 0xFF);
    EXPECT_EQ(window->WriteImage(ImageMemory::Flash)[0], 0xFF);
    EXPECT_EQ(Find<BufferView>("eepromWriteView")->Count(), 512);
}

TEST_F(PravixWindow, MemoryButtonsSwitchTabsAndViewsOrRefuseAMissingMemory) {
    Open();
    Click("eepromButton");
    EXPECT_EQ(window->CurrentMemory(), Memory::Flash);
    EXPECT_EQ(LogLines().back(), QStringLiteral("该器件无EEPROM!"));

    window->SelectDevice(1);
    Click("eepromButton");
    auto* tabs = Find<QTabBar>("memoryTabs");
    EXPECT_EQ(window->CurrentMemory(), Memory::Eeprom);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("写数据(EPPROM)"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("读数据(EPPROM)"));
    EXPECT_TRUE(Find<BufferView>("eepromWriteView")->isVisible());

    tabs->setCurrentIndex(1);
    EXPECT_TRUE(Find<BufferView>("eepromReadView")->isVisible());
    for (const char* hidden : {"flashWriteView", "flashReadView", "eepromWriteView"}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(Find<BufferView>(hidden)->isVisible());
    }
    Click("flashButton");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("写数据(FLASH)"));
    EXPECT_TRUE(Find<BufferView>("flashWriteView")->isVisible());
}

TEST_F(PravixWindow, FileButtonOnADeviceWithoutEepromOpensNoDialog) {
    Open();
    window->SelectDevice(1);
    Click("eepromButton");
    window->SelectDevice(0);
    int shown = 0;
    window->SetFileDialogRunner([&](LastFileDialog&) { return ++shown, 0; });
    Click("fileButton");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(LogLines().back(), QStringLiteral("该器件无EEPROM!"));
}

TEST_F(PravixWindow, FileButtonLoadsTheChosenFileAndTheRecentListOpensItAgain) {
    WriteFile("blink.hex", ":0400000001020304F2\n:00000001FF\n");
    WriteFile("other.bin", std::string("\x77\x66", 2));
    Open();
    window->SetFileDialogRunner([&](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf("blink.hex")));
        return dialog.result();
    });
    Click("fileButton");
    EXPECT_EQ(window->FlashPath(), PathOf("blink.hex"));
    EXPECT_EQ(LogLines().back(),
              QStringLiteral("读入FLASH ROM文件:%1(4字节).").arg(QString::fromStdString(PathOf("blink.hex"))));
    EXPECT_EQ(Find<BufferView>("flashWriteView")->Data().left(5), QByteArray("\x01\x02\x03\x04\xFF", 5));

    window->SetFileDialogRunner([&](LastFileDialog& dialog) {
        dialog.AcceptFile(QString::fromStdString(PathOf("other.bin")));
        return dialog.result();
    });
    Click("fileButton");
    EXPECT_EQ(Find<BufferView>("flashWriteView")->Data().left(3), QByteArray("\x77\x66\xFF", 3));

    // The list shows the newest on top: row 1 is the HEX file, opened by a double click.
    QStringList listed;
    window->SetFileDialogRunner([&](LastFileDialog& dialog) {
        for (int i = 0; i < dialog.RecentList()->count(); ++i) listed << dialog.RecentList()->item(i)->text();
        dialog.PickRecent(1);
        return dialog.result();
    });
    Click("fileButton");
    EXPECT_EQ(listed, (QStringList{QString::fromStdString(PathOf("other.bin")),
                                   QString::fromStdString(PathOf("blink.hex"))}));
    EXPECT_EQ(window->FlashPath(), PathOf("blink.hex"));
    EXPECT_EQ(Find<BufferView>("flashWriteView")->Data().left(5), QByteArray("\x01\x02\x03\x04\xFF", 5));
    EXPECT_EQ(GetProfileInt(PathOf("LastFlash.ini"), "File Number", "n", -1), 2);

    // Cancelled: nothing changes.
    window->SetFileDialogRunner([](LastFileDialog&) { return 0; });
    const int before = LogLines().size();
    Click("fileButton");
    EXPECT_EQ(LogLines().size(), before);
    EXPECT_EQ(window->FlashPath(), PathOf("blink.hex"));
}

TEST_F(PravixWindow, AFileLoadIsRefusedWhileAJobRuns) {
    WriteFile("data.bin", std::string("\x12\x34", 2));
    Open();
    int shown = 0;
    window->SetFileDialogRunner([&](LastFileDialog&) { return ++shown, 0; });
    bool tried = false;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        if (code != NOTE_FLASH_READ_STEP || tried) return;
        tried = true;
        window->OpenImageFile();
    });
    QStringList messagesWhenTried;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        if (code == NOTE_FLASH_READ_STEP && tried && messagesWhenTried.isEmpty()) messagesWhenTried = dialogs.messages;
    });
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(tried);
    EXPECT_EQ(shown, 0);
    // Said at once, in the middle of the job, and the stage's line stays whole.
    EXPECT_EQ(messagesWhenTried, QStringList{QStringLiteral("正在操作器件, 请等待完成后再打开文件.")});
    EXPECT_TRUE(LogLines().contains(QStringLiteral("读FLASH ROM(8192字节)...完成")));
}

TEST_F(PravixWindow, ClosingDuringAJobWaitsForItsEndAndThenSavesTheSettings) {
    Open();
    window->SelectDevice(2);
    bool asked = false;
    QObject::connect(window.get(), &ProgrammerDialog::NoteHandled, [&](int code) {
        if (code != NOTE_FLASH_READ_STEP || asked) return;
        asked = true;
        dialogs.QueueAnswer(false);  // let the job finish
        window->close();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("正在操作器件, 完成后将关闭程序.\n是否停止当前操作?")});
    });
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    ASSERT_TRUE(asked);
    EXPECT_TRUE(RunEventsUntil([this] { return !window->isVisible(); }, 10000));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("读FLASH ROM(256字节)...完成")));
    EXPECT_EQ(GetProfileInt(PathOf("setting.ini"), "PROG", "chip select", -1), 2);
}

TEST_F(PravixWindow, EnterInTheWindowRunsTheAutomaticSequence) {
    OpenWithThreeByteFlashFile();
    for (const char* focus : {"deviceList"}) {
        SCOPED_TRACE(focus);
        QWidget* target = Find<QWidget>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_TRUE(window->isVisible());
        const QStringList lines = LogLines();
        ASSERT_FALSE(lines.isEmpty());
        // The sequence empties the log, reloads the file and programs and verifies it.
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("读入FLASH ROM文件:")));
        EXPECT_TRUE(lines.contains(QStringLiteral("校验FLASH ROM数据...OK"))) << lines.join('\n').toStdString();
    }
}

TEST_F(PravixWindow, TypingInTheDeviceListFindsADeviceAndEnterOnlyChoosesIt) {
    OpenWithThreeByteFlashFile();
    auto* list = Find<QComboBox>("deviceList");
    ASSERT_TRUE(list->isEditable());
    struct Case {
        const char* typed;
        const char* chosen;  // the device selected after Enter
    };
    // Any part of the name in any case; a text no device holds keeps the selection.
    const Case cases[] = {{"mega", "ATmega8"}, {"tiny256", "Tiny256"}, {"ONE", "One"},
                          {"s52", "AT89S52"}, {"zz", "AT89S52"}, {"  ", "AT89S52"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        window->SelectDevice(0);
        list->setFocus();
        list->lineEdit()->selectAll();
        QTest::keyClicks(list->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(window->SelectedDevice()->name, c.chosen);
        // The field shows the device, never the search, and a search started no job:
        // the cycle's Enter would have erased and written the chip.
        EXPECT_EQ(list->currentText(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(window->LastStartedJob().steps, 0u);
    }
    // With the selected name untouched, Enter is the window's default command again.
    QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_NE(window->LastStartedJob().steps, 0u);
}

TEST_F(PravixWindow, EnterPressesTheFocusedButtonOrCheckBoxInsteadOfStartingTheCycle) {
    OpenWithThreeByteFlashFile();
    // Every button the user can tab to, the automatic sequence's own included: each
    // press is that control's own action, once, and never the cycle besides.
    // The cycle is the one job that both erases and writes; the cycle's own button goes last
    // so that what an earlier press started is still the last job seen.
    constexpr std::uint32_t kCycleMark = JOB_ERASE_FLASH | JOB_WRITE_FLASH;
    QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    ASSERT_GE(buttons.size(), 12);
    std::stable_partition(buttons.begin(), buttons.end(), [](const QAbstractButton* button) {
        return button->objectName() != QStringLiteral("autoButton");
    });
    for (QAbstractButton* button : buttons) {
        if (!button->isVisible() || !button->isEnabled() || button->focusPolicy() == Qt::NoFocus) continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const bool wasChecked = button->isChecked();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(clicks.count(), 1);
        if (button->isCheckable()) {
            EXPECT_NE(button->isChecked(), wasChecked);
        }
        const bool cycleRan = (window->LastStartedJob().steps & kCycleMark) == kCycleMark;
        EXPECT_EQ(cycleRan, button->objectName() == QStringLiteral("autoButton"));
        window->SelectMemory(Memory::Flash);
    }
}

TEST_F(PravixWindow, EnterInAHexViewNeverStartsTheAutomaticSequence) {
    OpenWithThreeByteFlashFile();
    const QStringList before = LogLines();
    auto* view = Find<BufferView>("flashWriteView");
    TypeInto(view, 0, "AA");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(window->Engine().Busy());
    EXPECT_EQ(LogLines(), before);
    EXPECT_EQ(static_cast<std::uint8_t>(view->Data()[0]), 0xAA);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(PravixWindow, DeviceSizesOutsideTheImagesNeverReachBeyondThem) {
    WriteLibrary({MakeDevice("Negative", 0, -1, -5, "LB1", "1E,52,06"),
                  MakeDevice("Huge", 0, 300000, 280000, "LB1", "1E,52,06"),
                  MakeDevice("AT89S52", 0, 8192, 0, "LB1,LB2,LB3", "1E,52,06")});
    Open();
    struct Case { int index; int flashBytes; int eepromBytes; };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 262144, 262144}}) {
        SCOPED_TRACE(c.index);
        window->SelectDevice(c.index);
        EXPECT_EQ(Find<BufferView>("flashWriteView")->Count(), c.flashBytes);
        EXPECT_EQ(Find<BufferView>("flashReadView")->Count(), c.flashBytes);
        EXPECT_EQ(Find<BufferView>("eepromWriteView")->Count(), c.eepromBytes);
        EXPECT_EQ(Find<BufferView>("eepromReadView")->Count(), c.eepromBytes);
        TypeInto(Find<BufferView>("flashWriteView"), 262143, "00");
        for (const char* job : {"writeButton", "readButton"}) {
            Click(job);
            ASSERT_TRUE(WaitForIdle());
        }
        Find<BufferView>("flashWriteView")->grab();
    }
    const QStringList lines = LogLines();
    // Both jobs of each device are refused; the negative one's view holds no byte to
    // edit, so its write image stays unfilled and its 写 starts no job at all.
    const std::pair<const char*, int> refusals[] = {{"Negative", 1}, {"Huge", 2}};
    for (const auto& [name, count] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lines.filter(QStringLiteral("器件%1的容量超出范围").arg(QLatin1String(name))).size(), count);
    }
    EXPECT_TRUE(lines.filter(QStringLiteral("FLASH ROM(")).isEmpty()) << lines.join('\n').toStdString();
    // A device that fits still works afterwards.
    window->SelectDevice(2);
    Click("readButton");
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("读FLASH ROM(8192字节)...完成")));
}

TEST_F(PravixWindow, TheAboutBoxComesWithF1AndFromTheContextMenu) {
    Open();
    QAction* about = window->findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(window->actions().contains(about));
    about->trigger();
    ASSERT_EQ(dialogs.aboutBoxes.size(), 1u);
    EXPECT_EQ(dialogs.aboutBoxes[0].title, QStringLiteral("About Pravix"));
    EXPECT_EQ(dialogs.aboutBoxes[0].lines, QStringList{QStringLiteral("Pravix Version 1.3(2004.12.24)")});
}

TEST_F(PravixWindow, SaveDataWritesAViewsBytesWithoutTheErasedTail) {
    Open();
    auto* view = Find<BufferView>("flashReadView");
    window->ShowTab(1);
    TypeInto(view, 0, "01FF02");
    dialogs.QueueFile(QString::fromStdString(PathOf("saved.bin")));
    view->SaveData();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].options.mode, FileDialogOptions::Mode::Save);
    EXPECT_EQ(dialogs.fileRequests[0].options.defaultSuffix, QStringLiteral("bin"));
    QFile saved(QString::fromStdString(PathOf("saved.bin")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("\x01\xFF\x02", 3));
    // A cancelled dialog writes nothing.
    dialogs.QueueCancelledFile();
    view->SaveData();
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

}  // namespace
}  // namespace pravix
