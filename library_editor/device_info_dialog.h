#pragma once

#include <QDialog>
#include <QString>

#include "library/device_record.h"
#include "ui_common/dialogs.h"

class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pravix {

// Edits the seven fields of one record in place: OK writes all of them once every field
// has passed its check; Cancel leaves the record exactly as it was.
class DeviceInfoDialog : public QDialog {
    Q_OBJECT

public:
    DeviceInfoDialog(DeviceRecord& record, Dialogs& dialogs, QWidget* parent = nullptr);

    // Runs the dialog modally; true when it ended with OK.
    bool Run();

    // OK: checks the fields in a fixed order and stays open on the first that fails.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the boxes showed when the dialog opened: a box left as it was gives back
    // the record's own value, so OK changes nothing the user did not touch (not a
    // voltage's last bits, nor a lone carriage return in the options).
    struct Shown {
        QString name, fid, flashSize, eepromSize, voltage, options, signature;
    };

    void BuildLayout();
    void BuildEdits();
    QLayout* BuildFieldGrid();
    QLayout* BuildButtons();
    void SetTabOrder();
    void FillFromRecord();
    void UpperCaseSignature(const QString& text);
    bool Refuse(QWidget* field, const QString& message);
    bool ReadText(QLineEdit* edit, const QString& shown, const std::string& original,
                  const QString& label, std::string& out);

    DeviceRecord& record_;
    Dialogs& dialogs_;
    Shown shown_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* fidEdit_ = nullptr;
    QLineEdit* flashEdit_ = nullptr;
    QLineEdit* eepromEdit_ = nullptr;
    QLineEdit* voltageEdit_ = nullptr;
    QPlainTextEdit* optionsEdit_ = nullptr;
    QLineEdit* signatureEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace pravix
