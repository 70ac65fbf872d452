#include "library/device_library.h"
#include "ui_common/about_box.h"
#include "ui_common/dialogs.h"
#include "ui_common/look.h"
#include "ui_common/message_box_sink.h"
#include "ui_common/scripted_dialogs.h"

#include <QThread>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pravix {
namespace {

const FileDialogOptions kOpenChip{FileDialogOptions::Mode::Open, QStringLiteral("打开文件"),
                                  QStringLiteral("器件列表文件(*.chip)"), QStringLiteral("chip")};

TEST(FileChooser, OpensOnTheFileLastChosenInItAndForgetsNothingOnCancel) {
    ScriptedDialogs dialogs;
    FileChooser first(dialogs, kOpenChip);
    FileChooser second(dialogs, kOpenChip);
    dialogs.QueueFile(QStringLiteral("/tmp/a.chip"));
    dialogs.QueueCancelledFile();
    dialogs.QueueFile(QStringLiteral("/tmp/b.chip"));

    EXPECT_EQ(first.Choose(nullptr), QStringLiteral("/tmp/a.chip"));
    EXPECT_EQ(first.Choose(nullptr), std::nullopt);
    EXPECT_EQ(second.Choose(nullptr), QStringLiteral("/tmp/b.chip"));

    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    EXPECT_EQ(dialogs.fileRequests[0].startFile, QString());
    EXPECT_EQ(dialogs.fileRequests[1].startFile, QStringLiteral("/tmp/a.chip"));
    EXPECT_EQ(dialogs.fileRequests[2].startFile, QString()) << "choosers share no memory";
    EXPECT_EQ(first.LastFile(), QStringLiteral("/tmp/a.chip"));
    EXPECT_EQ(dialogs.fileRequests[0].options.filter, QStringLiteral("器件列表文件(*.chip)"));
}

TEST(ScriptedDialogs, AnswersInOrderAndCountsQuestionsItHadNoAnswerFor) {
    ScriptedDialogs dialogs;
    dialogs.QueueAnswer(true);
    dialogs.QueueAnswer(false);
    EXPECT_TRUE(dialogs.AskYesNo(nullptr, QStringLiteral("q1")));
    EXPECT_FALSE(dialogs.AskYesNo(nullptr, QStringLiteral("q2")));
    EXPECT_EQ(dialogs.unanswered, 0);
    EXPECT_FALSE(dialogs.AskYesNo(nullptr, QStringLiteral("q3")));
    EXPECT_FALSE(dialogs.ChooseFile(nullptr, kOpenChip, QString()).has_value());
    EXPECT_EQ(dialogs.unanswered, 2);
    EXPECT_EQ(dialogs.questions, QStringList({"q1", "q2", "q3"}));
}

TEST(MessageBoxSink, ShowsTheMessagesOfTheCoreCallsItIsHandedTo) {
    ScriptedDialogs dialogs;
    MessageBoxSink sink(dialogs);
    DeviceLibrary library;
    EXPECT_FALSE(library.Load("/nonexistent/Meldra.chip", sink));
    EXPECT_FALSE(library.Load("/nonexistent/Meldra.chip", StderrMessages()));
    EXPECT_EQ(dialogs.messages, QStringList({QStringLiteral("打开文件发生错误!")}));
}

TEST(MessageBoxSink, AMessageFromAnotherThreadIsShownOnTheUserInterfaceThread) {
    ScriptedDialogs dialogs;
    QThread* shownOn = nullptr;
    struct RecordingDialogs : Dialogs {
        ScriptedDialogs& inner;
        QThread*& shownOn;
        RecordingDialogs(ScriptedDialogs& d, QThread*& t) : inner(d), shownOn(t) {}
        void ShowMessage(QWidget* p, const QString& text, MessageKind kind) override {
            shownOn = QThread::currentThread();
            inner.ShowMessage(p, text, kind);
        }
        bool AskYesNo(QWidget*, const QString&) override { return false; }
        std::optional<QString> ChooseFile(QWidget*, const FileDialogOptions&,
                                          const QString&) override {
            return std::nullopt;
        }
        void ShowAbout(QWidget*, const AboutBoxContent&) override {}
    } recording(dialogs, shownOn);
    MessageBoxSink threadedSink(recording);

    bool returned = false;
    QThread* worker = QThread::create([&] {
        threadedSink.ShowMessage("保存文件发生错误!");
        returned = true;
    });
    worker->start();
    // The worker blocks until the event loop here has shown its message.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    worker->wait();
    delete worker;
    EXPECT_TRUE(returned);
    EXPECT_EQ(shownOn, QThread::currentThread());
    EXPECT_EQ(dialogs.messages, QStringList({QStringLiteral("保存文件发生错误!")}));
}

TEST(AboutBox, F1InTheWindowShowsIt) {
    ScriptedDialogs dialogs;
    QWidget window;
    const AboutBoxContent content{QStringLiteral("About Meldra"), SvgIcon(QStringLiteral("meldra")),
                                  {QStringLiteral("Meldra Version 2.0(2004.1.28)")}};
    QAction* about = InstallAboutAction(window, dialogs, QStringLiteral("&About Meldra..."), content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_EQ(dialogs.aboutBoxes.size(), 1u);
    EXPECT_EQ(dialogs.aboutBoxes[0].title, QStringLiteral("About Meldra"));
    EXPECT_FALSE(dialogs.aboutBoxes[0].icon.isNull());
    EXPECT_TRUE(window.actions().contains(about)) << "offered in the context menu";
}

TEST(Look, EveryIconOfTheSuiteIsAValidDrawing) {
    for (const char* name : {"meldra", "pravix", "tovrin", "open", "save", "add", "modify", "delete", "tidy", "merge"}) {
        SCOPED_TRACE(name);
        const QIcon icon = SvgIcon(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(32, 32).toImage().allGray()) << "drawn in colour, not blank";
    }
}

}  // namespace
}  // namespace pravix
