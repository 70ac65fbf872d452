#include "ui_common/about_box.h"

namespace pravix {

QAction* InstallAboutAction(QWidget& window, Dialogs& dialogs, const QString& actionText,
                            const AboutBoxContent& content) {
    auto* action = new QAction(actionText, &window);
    action->setObjectName(QStringLiteral("aboutAction"));
    action->setShortcut(QKeySequence::HelpContents);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &window,
                     [&window, &dialogs, content] { dialogs.ShowAbout(&window, content); });
    window.addAction(action);
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    return action;
}

}  // namespace pravix
