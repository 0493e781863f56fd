#pragma once
// The one application object of the figures that need Qt (offscreen unless told otherwise).
#include <QApplication>

#include <cstdlib>

inline QApplication& FigureApplication()
{
    static int argc = 1;
    static char name[] = "qx_figures";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: at exit Qt's own globals may already be gone.
    static QApplication* pApp = new QApplication(argc, argv);
    return *pApp;
}
