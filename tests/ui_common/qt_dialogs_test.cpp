#include "ui_common/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pravix {
namespace {

// Runs `answer` on the modal box that the next call opens, from the event loop of
// that box itself.
template <typename Box>
void AnswerNextBox(std::function<void(Box&)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(*box);
    });
}

TEST(QtDialogs, AMessageBoxHasOnlyAnOkButton) {
    QtDialogs dialogs;
    QString shownText;
    int buttons = 0;
    AnswerNextBox<QMessageBox>([&](QMessageBox& box) {
        shownText = box.text();
        buttons = static_cast<int>(box.buttons().size());
        box.button(QMessageBox::Ok)->click();
    });
    dialogs.ShowMessage(nullptr, QStringLiteral("整理列表完成!"), MessageKind::Information);
    EXPECT_EQ(shownText, QStringLiteral("整理列表完成!"));
    EXPECT_EQ(buttons, 1);
}

TEST(QtDialogs, AQuestionAnswersYesOrNo) {
    QtDialogs dialogs;
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        AnswerNextBox<QMessageBox>([yes](QMessageBox& box) {
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(dialogs.AskYesNo(nullptr, QStringLiteral("发现重复器件! 是否删除重复?")), yes);
    }
}

TEST(QtDialogs, AThreeWayQuestionAnswersYesNoOrCancelAndEscapeCancels) {
    QtDialogs dialogs;
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> press;
        Answer answer;
    };
    const Case cases[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, Answer::Yes},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, Answer::No},
        {"Cancel", [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }, Answer::Cancel},
        {"Esc", [](QMessageBox& box) { box.reject(); }, Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerNextBox<QMessageBox>([&c](QMessageBox& box) {
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            c.press(box);
        });
        EXPECT_EQ(dialogs.AskYesNoCancel(nullptr, QStringLiteral("器件库已修改, 是否保存?")), c.answer);
    }
}

TEST(QtDialogs, AFileDialogOpensOnItsStartFileAndAddsTheDefaultSuffix) {
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("last.chip"));
    QFile file(start);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QtDialogs dialogs;
    const FileDialogOptions save{FileDialogOptions::Mode::Save, QStringLiteral("保存文件"),
                                 QStringLiteral("器件列表文件(*.chip)"), QStringLiteral("chip")};
    QString openedIn;
    QStringList preselected;
    AnswerNextBox<QFileDialog>([&](QFileDialog& dialog) {
        openedIn = dialog.directory().absolutePath();
        preselected = dialog.selectedFiles();
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        dialog.selectFile(dir.filePath(QStringLiteral("typed")));
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides the override
    });
    const std::optional<QString> chosen = dialogs.ChooseFile(nullptr, save, start);
    EXPECT_EQ(openedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(preselected, QStringList({start}));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir.filePath(QStringLiteral("typed.chip")));

    AnswerNextBox<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(dialogs.ChooseFile(nullptr, save, start).has_value());
}

}  // namespace
}  // namespace pravix
