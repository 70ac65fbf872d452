#pragma once

#include <QIcon>
#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace pravix {

// An icon drawn from one of the suite's SVG files, e.g. SvgIcon("meldra"); rendered
// at the usual sizes so that it stays sharp in title bars, task bars and buttons.
QIcon SvgIcon(const QString& name);

// The look every program of the suite shares: its name in message boxes, its program
// icon, Qt's own texts in Chinese like ours, and our button style. Window titles are
// left exactly as each window sets them.
void SetUpApplication(QApplication& app, const QString& programName, const QIcon& programIcon);

// The name SetUpApplication was given ("" before): the title of our message boxes.
const QString& ProgramName();

// Installs Qt's own Chinese texts (qtbase_zh_CN) from `folder` and returns their
// translator (owned by `app`); nullptr, and Qt stays English, when they are not there.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& folder);

}  // namespace pravix
