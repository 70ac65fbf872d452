#include "tests/programmer_ui/qt_app.h"

#include <QApplication>

namespace pravix {

void EnsureQtApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "test_programmer_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace pravix
