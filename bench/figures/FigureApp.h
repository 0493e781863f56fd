#pragma once
// The one application object of the figures that need Qt (offscreen unless told otherwise).
// QX_FIGURE_SOUND_DELAY, when set, is the "Sound delay" of the main windows the
// figures make (and of the programs they start): 120 is the output that fills
// all its buffers, to compare with.
#include "settings/Config.h"

#include <QApplication>

#include <cstdlib>

inline int FigureSoundDelay()
{
    const char* value = getenv("QX_FIGURE_SOUND_DELAY");
    return value && *value ? std::atoi(value) : 0;
}

inline QApplication& FigureApplication()
{
    static int argc = 1;
    static char name[] = "qx_figures";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_Config.m_nSoundDelay = FigureSoundDelay();
    // Never destroyed: at exit Qt's own globals may already be gone.
    static QApplication* pApp = new QApplication(argc, argv);
    return *pApp;
}
