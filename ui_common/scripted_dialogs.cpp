#include "ui_common/scripted_dialogs.h"

namespace pravix {

void ScriptedDialogs::ShowMessage(QWidget*, const QString& text, MessageKind) {
    messages.push_back(text);
}

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& question) {
    questions.push_back(question);
    if (answers_.empty()) {
        ++unanswered;
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

bool ScriptedDialogs::AskYesNoDefaultNo(QWidget* parent, const QString& question) {
    defaultNoQuestions.push_back(question);
    return AskYesNo(parent, question);
}

Answer ScriptedDialogs::AskYesNoCancel(QWidget*, const QString& question) {
    questions.push_back(question);
    if (choices_.empty()) {
        ++unanswered;
        return Answer::Cancel;
    }
    const Answer answer = choices_.front();
    choices_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::ChooseFile(QWidget*, const FileDialogOptions& options,
                                                   const QString& startFile) {
    fileRequests.push_back({options, startFile});
    if (files_.empty()) {
        ++unanswered;
        return std::nullopt;
    }
    const FileAnswer answer = files_.front();
    files_.pop_front();
    if (answer.cancelled) {
        return std::nullopt;
    }
    return answer.path;
}

void ScriptedDialogs::ShowAbout(QWidget*, const AboutBoxContent& content) {
    aboutBoxes.push_back(content);
}

}  // namespace pravix
