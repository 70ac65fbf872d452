#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "ui_common/dialogs.h"

namespace pravix {

// Dialogs for tests: answers come from queues filled beforehand, and everything that
// was shown is recorded. A question or file dialog with no answer queued is counted in
// `unanswered` and gets No or Cancel, so a test that forgot an answer fails instead of
// hanging.
class ScriptedDialogs final : public Dialogs {
public:
    struct FileRequest {
        FileDialogOptions options;
        QString startFile;
    };

    void QueueAnswer(bool yes) { answers_.push_back(yes); }
    void QueueChoice(Answer answer) { choices_.push_back(answer); }
    void QueueFile(const QString& path) { files_.push_back({false, path}); }
    void QueueCancelledFile() { files_.push_back({true, QString()}); }

    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override;
    bool AskYesNo(QWidget* parent, const QString& question) override;
    // Answered from the same queue; the question also goes to `defaultNoQuestions`.
    bool AskYesNoDefaultNo(QWidget* parent, const QString& question) override;
    Answer AskYesNoCancel(QWidget* parent, const QString& question) override;
    std::optional<QString> ChooseFile(QWidget* parent, const FileDialogOptions& options,
                                      const QString& startFile) override;
    void ShowAbout(QWidget* parent, const AboutBoxContent& content) override;

    bool AllAnswersUsed() const { return answers_.empty() && choices_.empty() && files_.empty(); }

    QStringList messages;
    QStringList questions;
    QStringList defaultNoQuestions;
    std::vector<FileRequest> fileRequests;
    std::vector<AboutBoxContent> aboutBoxes;
    int unanswered = 0;

private:
    std::deque<bool> answers_;
    std::deque<Answer> choices_;
    struct FileAnswer {
        bool cancelled;
        QString path;
    };
    std::deque<FileAnswer> files_;
};

}  // namespace pravix
