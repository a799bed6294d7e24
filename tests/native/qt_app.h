#pragma once

#include <QApplication>

namespace qbtest {

/// One QApplication for the tests that need widgets; offscreen, so no display is needed.
inline QApplication &ensureApp()
{
    static int argc = 1;
    static char name[] = "quillbook_tests";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

} // namespace qbtest
