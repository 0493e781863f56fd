/*
 * Sorts the boxes asked for while keeping is on: those with a lone OK button on the UI thread wait
 * in m_Kept, the rest go on to the previous host. BeginKeeping comes first, then EndKeeping, and
 * ShowKept last.
 */
#include "dialogs/MessageBoxKeeper.h"

#include "dialogs/QXMessageBox.h"

#include <QApplication>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace
{
bool OnUiThread()
{
    return qApp != nullptr && QThread::currentThread() == qApp->thread();
}
} // namespace

CMessageBoxKeeper::~CMessageBoxKeeper()
{
    EndKeeping();
}

bool CMessageBoxKeeper::BeginKeeping()
{
    if (m_bKeeping.load())
        return false;
    // Stored before the object is installed, so that a box from another thread already finds the
    // host to forward to.
    m_pPrevious.store(GetMessageBoxHost());
    m_bKeeping.store(true);
    SetMessageBoxHost(this);
    return true;
}

void CMessageBoxKeeper::EndKeeping()
{
    // Once keeping has ended, a second call, such as the destructor's, does nothing.
    if (!m_bKeeping.exchange(false))
        return;
    // A host installed on top in the meantime is left in place.
    if (GetMessageBoxHost() == this)
        SetMessageBoxHost(m_pPrevious.load());
}

int CMessageBoxKeeper::Show(const std::string& text, unsigned flags)
{
    const bool bUiThread = OnUiThread();
    if (bUiThread && m_bKeeping.load() && (flags & MB_TYPEMASK) == MB_OK)
    {
        m_Kept.push_back({text, flags});
        return IDOK;
    }
    if (CMessageBoxHost* pPrevious = m_pPrevious.load())
        return pPrevious->Show(text, flags);
    // What a box does with no host installed (ShowMessageBox's and QxMessageBox's ways).
    if (bUiThread)
        return RunMessageBox(nullptr, QString::fromStdString(text), flags);
    std::fprintf(stderr, "%s\n", text.c_str());
    return DefaultMessageBoxAnswer(flags);
}

QString CMessageBoxKeeper::FailureText() const
{
    QStringList texts;
    for (const KEPT& kept : m_Kept)
    {
        const unsigned icon = kept.nFlags & MB_ICONMASK;
        if (icon == MB_ICONERROR || icon == MB_ICONWARNING)
            texts << QString::fromStdString(kept.strText).simplified();
    }
    return texts.join(' ');
}

// Call after EndKeeping: while keeping is on with this host installed, the boxes would land in
// m_Kept again.
void CMessageBoxKeeper::ShowKept()
{
    // Taken first: a box's event loop may start another piece of work that keeps.
    std::vector<KEPT> kept;
    kept.swap(m_Kept);
    for (const KEPT& box : kept)
        ShowMessageBox(QString::fromStdString(box.strText), box.nFlags);
}
