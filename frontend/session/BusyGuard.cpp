#include "session/BusyGuard.h"

#include <QMetaObject>

CBusyGuard::CBusyGuard(QObject* context) : m_pContext(context) {}

CBusyGuard::CScope::CScope(CBusyGuard& guard) : m_Guard(guard)
{
    m_Guard.m_nDepth++;
}

CBusyGuard::CScope::~CScope()
{
    m_Guard.Leave();
}

bool CBusyGuard::RunOrHold(std::function<void()> fn)
{
    // Work kept earlier goes first, so that command lines run in the order
    // they came.
    if (IsBusy() || !m_Held.empty())
    {
        m_Held.push_back(std::move(fn));
        if (!IsBusy() && !m_bRunPosted && m_pContext)
        {
            m_bRunPosted = true;
            QMetaObject::invokeMethod(
                m_pContext, [this] { RunNextHeld(); }, Qt::QueuedConnection);
        }
        return false;
    }
    CScope scope(*this);
    fn();
    return true;
}

void CBusyGuard::Leave()
{
    if (--m_nDepth > 0 || m_Held.empty() || m_bRunPosted || !m_pContext)
        return;
    // Not from here: the code that ends the scope is still on the stack and
    // goes on after it. The event loop runs the held work once that is done.
    m_bRunPosted = true;
    QMetaObject::invokeMethod(
        m_pContext, [this] { RunNextHeld(); }, Qt::QueuedConnection);
}

void CBusyGuard::RunNextHeld()
{
    m_bRunPosted = false;
    // Busy again meanwhile: the scope that ends last posts the next run.
    if (IsBusy() || m_Held.empty())
        return;
    std::function<void()> fn = std::move(m_Held.front());
    m_Held.pop_front();
    {
        CScope scope(*this);
        fn();
    } // leaving posts the next one, if any
}
