#include "ui_common/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace pravix {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

namespace {

bool Ask(QWidget* parent, const QString& question, QMessageBox::StandardButton preset) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(preset);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtDialogs::AskYesNo(QWidget* parent, const QString& question) { return Ask(parent, question, QMessageBox::Yes); }

bool QtDialogs::AskYesNoDefaultNo(QWidget* parent, const QString& question) {
    return Ask(parent, question, QMessageBox::No);
}

std::optional<QString> QtDialogs::ChooseFile(QWidget* parent, const FileDialogOptions& options,
                                             const QString& startFile) {
    QFileDialog dialog(parent, options.title);
    dialog.setNameFilters(options.filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (options.mode == FileDialogOptions::Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!startFile.isEmpty()) {
        dialog.setDirectory(QFileInfo(startFile).absolutePath());
        dialog.selectFile(startFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void QtDialogs::ShowAbout(QWidget* parent, const AboutBoxContent& content) {
    QMessageBox box(parent);
    box.setWindowTitle(content.title);
    if (!content.icon.isNull()) {
        box.setIconPixmap(content.icon.pixmap(48, 48));
    }
    box.setText(content.lines.join(QLatin1Char('\n')));
    // Each About box names its button in its own language, whatever language Qt's own
    // buttons speak.
    box.addButton(content.buttonText, QMessageBox::AcceptRole);
    box.exec();
}

std::optional<QString> FileChooser::Choose(QWidget* parent) {
    std::optional<QString> path = dialogs_.ChooseFile(parent, options_, lastFile_);
    if (path) {
        lastFile_ = *path;
    }
    return path;
}

}  // namespace pravix
