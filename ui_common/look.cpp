#include "ui_common/look.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTranslator>

// Q_INIT_RESOURCE must be used outside any namespace; the resources live in this static
// library, whose initialiser the linker would otherwise drop.
static void InitUiCommonResources() { Q_INIT_RESOURCE(ui_common); }

namespace pravix {

namespace {

// Flat, light buttons with a blue edge, in the spirit of the suite's icons; the
// pressed and focused states stay visible without relying on the platform theme.
constexpr char kStyleSheet[] = R"(
QPushButton {
    color: #14327a;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3eaf6);
    border: 1px solid #8fa6cc;
    border-radius: 4px;
    padding: 4px 12px;
    min-height: 20px;
}
QPushButton:hover { border-color: #3c6fd1; background: #eef4ff; }
QPushButton:pressed { background: #cddcf5; }
QPushButton:focus { border: 1px solid #2456b8; }
QPushButton:default { border: 2px solid #2456b8; }
QPushButton:disabled { color: #9aa3b2; border-color: #c9d0dc; background: #f2f2f2; }
QHeaderView::section {
    background: #e8edf5;
    color: #1e2b45;
    border: none;
    border-right: 1px solid #c7cfdd;
    border-bottom: 1px solid #c7cfdd;
    padding: 3px;
}
)";

QString& ProgramNameStore() {
    static QString name;
    return name;
}

}  // namespace

QIcon SvgIcon(const QString& name) {
    InitUiCommonResources();
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int size : {16, 20, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QString& ProgramName() { return ProgramNameStore(); }

QTranslator* InstallQtTranslations(QCoreApplication& app, const QString& folder) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        // Without the translations Qt's own buttons stay English; nothing else changes.
        delete translator;
        return nullptr;
    }
    return translator;
}

void SetUpApplication(QApplication& app, const QString& programName, const QIcon& programIcon) {
    InitUiCommonResources();
    // The name goes to our message boxes, not to Qt's display name: Qt appends that to
    // every window title, and a title must read exactly as the window sets it.
    ProgramNameStore() = programName;
    QApplication::setWindowIcon(programIcon);
    // A Wayland desktop finds the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pravix.") + QCoreApplication::applicationName());
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    // Our texts are Chinese, so Qt's own (Yes, No, Cancel, the file dialog) are too.
    InstallQtTranslations(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

}  // namespace pravix
