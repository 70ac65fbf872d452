#pragma once

#include <QIcon>
#include <QString>

class QApplication;

namespace pravix {

// An icon drawn from one of the suite's SVG files, e.g. SvgIcon("meldra"); rendered
// at the usual sizes so that it stays sharp in title bars, task bars and buttons.
QIcon SvgIcon(const QString& name);

// The look every program of the suite shares: its name in message boxes, its program
// icon, Qt's own texts in Chinese like ours, and our button style.
void SetUpApplication(QApplication& app, const QString& displayName, const QIcon& programIcon);

}  // namespace pravix
