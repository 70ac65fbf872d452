#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pravix {

// How a file dialog looks and what it accepts.
struct FileDialogOptions {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;
    QString filter;         // "器件列表文件(*.chip)"; several filters separated by ";;"
    QString defaultSuffix;  // added to a name typed without an extension ("chip")
};

struct AboutBoxContent {
    QString title;
    QIcon icon;
    QStringList lines;
    QString buttonText = QStringLiteral("OK");  // the one button that closes the box
};

enum class MessageKind { Information, Warning, Error };

enum class Answer { Yes, No, Cancel };

// Every box that waits for a person goes through here, so that a window can be driven
// by a test (ScriptedDialogs) exactly as by a user (QtDialogs). Each call is modal and
// returns only when the box is closed.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with a single OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text,
                             MessageKind kind = MessageKind::Warning) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;
    // The same for a step that cannot be undone: No is the button that Enter (or a
    // key pressed by mistake) picks.
    virtual bool AskYesNoDefaultNo(QWidget* parent, const QString& question) { return AskYesNo(parent, question); }
    // A question with the buttons Yes, No and Cancel (Esc and the close box cancel).
    // Boxes that cannot offer Cancel answer as AskYesNo does.
    virtual Answer AskYesNoCancel(QWidget* parent, const QString& question) {
        return AskYesNo(parent, question) ? Answer::Yes : Answer::No;
    }
    // A file dialog that opens on `startFile` (empty: the current folder). nullopt when
    // cancelled. A save dialog asks before it lets an existing file be overwritten.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const FileDialogOptions& options,
                                              const QString& startFile) = 0;
    virtual void ShowAbout(QWidget* parent, const AboutBoxContent& content) = 0;
};

// The real boxes. Their title is the program's name (ProgramName).
class QtDialogs final : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override;
    bool AskYesNo(QWidget* parent, const QString& question) override;
    bool AskYesNoDefaultNo(QWidget* parent, const QString& question) override;
    Answer AskYesNoCancel(QWidget* parent, const QString& question) override;
    std::optional<QString> ChooseFile(QWidget* parent, const FileDialogOptions& options,
                                      const QString& startFile) override;
    void ShowAbout(QWidget* parent, const AboutBoxContent& content) override;
};

// One file dialog of a window, kept for the window's life: each opens on the file last
// chosen in it, and no other dialog shares that memory.
class FileChooser {
public:
    FileChooser(Dialogs& dialogs, FileDialogOptions options)
        : dialogs_(dialogs), options_(std::move(options)) {}

    std::optional<QString> Choose(QWidget* parent);
    const QString& LastFile() const { return lastFile_; }
    // Where the dialog opens until a file is chosen in it.
    void StartAt(QString file) { lastFile_ = std::move(file); }

private:
    Dialogs& dialogs_;
    FileDialogOptions options_;
    QString lastFile_;
};

}  // namespace pravix
