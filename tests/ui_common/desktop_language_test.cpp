#include <QApplication>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include "port/parallel_port.h"
#include "sim/simulator.h"
#include "ui_common/look.h"
#include "ui_common/message_box_sink.h"
#include "ui_common/port_text.h"
#include "ui_common/scripted_dialogs.h"

namespace pravix {
namespace {

TEST(QtTranslations, QtsOwnButtonsSpeakChineseAndAMissingFolderChangesNothing) {
    const QString yes = QStringLiteral("&Yes");
    QTemporaryDir empty;
    EXPECT_EQ(InstallQtTranslations(*QCoreApplication::instance(), empty.path()), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);

    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance(),
                                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN.qm is missing (scripts/deps.sh installs it)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST(QtTranslations, EnglishNeedsOnlyOursAndChineseOnlyQtsOwn) {
    QCoreApplication& app = *QCoreApplication::instance();
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    EXPECT_EQ(InstallQtTranslations(app, qtFolder, Language::English), nullptr);
    EXPECT_EQ(InstallOurTranslations(app, Language::Chinese, OurTranslationFile()), nullptr);
    QTemporaryDir empty;
    EXPECT_EQ(InstallOurTranslations(app, Language::English, empty.filePath(QStringLiteral("pravix_en.qm"))), nullptr);

    const char* context = "pravix::LibraryEditorDialog";
    EXPECT_EQ(QCoreApplication::translate(context, "整理列表完成!"), QStringLiteral("整理列表完成!"));
    QTranslator* ours = InstallOurTranslations(app, Language::English, OurTranslationFile());
    ASSERT_NE(ours, nullptr) << OurTranslationFile().toStdString();
    EXPECT_EQ(QCoreApplication::translate(context, "整理列表完成!"), QStringLiteral("The list has been tidied!"));
    QCoreApplication::removeTranslator(ours);
    delete ours;
}

TEST(ProgramSetUp, LeavesWindowTitlesUndecorated) {
    // Qt appends a display name to every title that does not already end with it.
    SetUpApplication(*qApp, QStringLiteral("Tovrin"), QIcon());
    EXPECT_EQ(ProgramName(), QStringLiteral("Tovrin"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST(PortText, ABenchOnTheSimulatorNeverPassesForARealPort) {
    struct Case {
        const char* device;
        PortKind kind;
        QString shown;
    };
    const Case cases[] = {
        {"/dev/parport0", PortKind::Ppdev, QStringLiteral("并口 0x378: /dev/parport0")},
        {"io", PortKind::DirectIo, QStringLiteral("并口 0x378: 直接访问端口")},
        {"sim:ATmega8", PortKind::Simulated, QStringLiteral("并口 0x378: sim:ATmega8 (模拟器件)")},
        {"sim:ATmega8,state=chip.state", PortKind::Simulated,
         QStringLiteral("并口 0x378: sim:ATmega8,state=chip.state (模拟器件)")},
        {"sim:none,miso=low", PortKind::Simulated, QStringLiteral("并口 0x378: sim:none,miso=low (模拟电缆, 无器件)")},
        {"", PortKind::None, QStringLiteral("并口 0x378: 未打开")},
        {"gpio:/dev/gpiochip0", PortKind::Gpio, QStringLiteral("GPIO 下载线: gpio:/dev/gpiochip0")},
        {"ftdi:0403:6001", PortKind::Ftdi, QStringLiteral("FTDI 下载线: ftdi:0403:6001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(PortInUseText(0x378, c.kind, c.device), c.shown);
    }
}

TEST(PortText, TheChoicesOfAnUnknownDeviceFollowTheRegisteredBackends) {
    struct Case {
        const char* english;
        QString chinese;
    };
    const Case cases[] = {
        {"unknown port device \"lpt1\" (use a /dev/parportN path, \"io\" or nothing)",
         QStringLiteral("未知的端口设备 \"lpt1\" (可用 /dev/parportN, io, 或者留空)")},
        {"unknown port device \"lpt1\" (use a /dev/parportN path, \"io\", \"sim:NAME\", \"gpio:/dev/gpiochipN\", "
         "\"ftdi:[VID:PID[:SERIAL]]\" or nothing)",
         QStringLiteral("未知的端口设备 \"lpt1\" (可用 /dev/parportN, io, sim:器件名, gpio:/dev/gpiochipN, "
                        "ftdi:[VID:PID[:SERIAL]], 或者留空)")},
        {"unknown port device \"lpt1\" (use a /dev/parportN path, \"io\", \"spi:/dev/spidevB.C\", "
         "\"arduino:/dev/ttyACMN[:BAUD]\", \"usbasp[:BUS:DEVICE]\" or nothing)",
         QStringLiteral("未知的端口设备 \"lpt1\" (可用 /dev/parportN, io, spi:/dev/spidevB.C, "
                        "arduino:/dev/ttyACMN[:BAUD], usbasp[:BUS:DEVICE], 或者留空)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(ChinesePortError(QString::fromUtf8(c.english)), c.chinese);
    }
}

TEST(PortText, APortThatWillNotOpenIsExplainedInChinese) {
    PortOpener opener;
    sim::Simulator simulator(opener);
    ScriptedDialogs dialogs;
    MessageBoxSink sink(dialogs);
    struct Case {
        const char* device;
        QString said;
    };
    const Case cases[] = {
        {"/dev/no-such-parport", QStringLiteral("/dev/no-such-parport: 没有该设备 (是否已加载 parport_pc 模块?)")},
        {"/dev/null", QStringLiteral("/dev/null: 不是并口设备")},
        {"lpt1", QStringLiteral("未知的端口设备 \"lpt1\" (可用 /dev/parportN, io, sim:器件名, 或者留空)")},
        {"sim:NoSuchChip", QStringLiteral("模拟器: 没有该器件的模型 \"NoSuchChip\"")},
        {"sim:ATmega8,speed=9", QStringLiteral("模拟器: 错误的选项 \"speed=9\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        dialogs.messages.clear();
        ParallelPort port;
        port.SetPortOpener(opener);
        port.UseMessageSink(sink);
        port.SetDeviceSpec(c.device);
        ASSERT_FALSE(port.OpenPort(0x378));
        EXPECT_TRUE(port.OpenedDevice().empty());
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("初始化并口I/O失败!\n")));
        EXPECT_TRUE(dialogs.messages[0].contains(c.said)) << dialogs.messages[0].toStdString();
        EXPECT_EQ(ChinesePortError(QString::fromStdString(port.OpenError())), dialogs.messages[0].section('\n', 1));
    }
}

TEST(ScriptedDialogs, AnswersAThreeWayQuestionAndCancelsWithoutAnAnswer) {
    ScriptedDialogs dialogs;
    dialogs.QueueChoice(Answer::No);
    EXPECT_EQ(dialogs.AskYesNoCancel(nullptr, QStringLiteral("器件库已修改, 是否保存?")), Answer::No);
    EXPECT_EQ(dialogs.AskYesNoCancel(nullptr, QStringLiteral("器件库已修改, 是否保存?")), Answer::Cancel);
    EXPECT_EQ(dialogs.unanswered, 1);
    EXPECT_EQ(dialogs.questions.size(), 2);
}

}  // namespace
}  // namespace pravix
