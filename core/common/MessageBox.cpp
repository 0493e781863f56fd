/*
 * Passes a message box to the installed host, or prints it to stderr and answers with the default
 * button. The host pointer is atomic and loaded once per box, so the host tested is the one
 * called.
 */
#include "common/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<CMessageBoxHost*> g_pMessageBoxHost{nullptr};
}

void SetMessageBoxHost(CMessageBoxHost* host)
{
    g_pMessageBoxHost.store(host);
}

CMessageBoxHost* GetMessageBoxHost()
{
    return g_pMessageBoxHost.load();
}

int DefaultMessageBoxAnswer(unsigned flags)
{
    // Rows follow the button type, columns the default button: flags 0x104 pick row 4, column 1,
    // IDNO.
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    unsigned type = flags & MB_TYPEMASK;
    unsigned def = (flags & MB_DEFMASK) >> 8;
    if (type > 5)
        type = 0;
    if (def > 2)
        def = 0;
    return buttons[type][def];
}

int QxMessageBox(const std::string& text, unsigned flags)
{
    if (CMessageBoxHost* host = g_pMessageBoxHost.load())
        return host->Show(text, flags);
    std::fprintf(stderr, "%s\n", text.c_str());
    return DefaultMessageBoxAnswer(flags);
}
