#include "ui_common/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui_common/look.h"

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

QString BoxTitle() {
    return ProgramName().isEmpty() ? QApplication::applicationName() : ProgramName();
}

}  // namespace

void QtDialogs::ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
    QMessageBox box(IconOf(kind), BoxTitle(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

namespace {

bool Ask(QWidget* parent, const QString& question, QMessageBox::StandardButton preset) {
    QMessageBox box(QMessageBox::Question, BoxTitle(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(preset);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtDialogs::AskYesNo(QWidget* parent, const QString& question) { return Ask(parent, question, QMessageBox::Yes); }

bool QtDialogs::AskYesNoDefaultNo(QWidget* parent, const QString& question) {
    return Ask(parent, question, QMessageBox::No);
}

Answer QtDialogs::AskYesNoCancel(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, BoxTitle(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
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
