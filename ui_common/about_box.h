#pragma once

#include <QAction>
#include <QWidget>

#include "ui_common/dialogs.h"

namespace pravix {

// Linux desktops have no system menu to put "About" in, so a window offers its About
// box where users look for it here: F1 anywhere in the window and an entry of the
// window's context menu. Returns the action so that a window can add it elsewhere too.
QAction* InstallAboutAction(QWidget& window, Dialogs& dialogs, const QString& actionText,
                            const AboutBoxContent& content);

}  // namespace pravix
