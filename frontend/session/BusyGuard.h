#pragma once
// Keeps the front end from being entered a second time while it is in the
// middle of something. A board change, a state load, a request the emulation
// thread waits on, or a command line being started can each open a modal box
// or dialog, and the event loop of that box would otherwise serve a second
// start's command line (or a drop, or a command that replaces the board) in the
// middle of the first: a board freed while the outer code still uses it, or a
// wait for a frame that cannot end because the emulation thread waits for the
// box. Such work is handed to RunOrHold: it runs at once when nothing is under
// way, else it is kept, in order, and run from the event loop once the last
// piece of work under way is over.
//
// UI thread only.
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class CBusyGuard
{
public:
    // context: the object whose thread's event loop runs the held work.
    explicit CBusyGuard(QObject* context);
    CBusyGuard(const CBusyGuard&) = delete;
    CBusyGuard& operator=(const CBusyGuard&) = delete;

    // Marks the front end busy for the scope's life; scopes nest.
    class CScope
    {
    public:
        explicit CScope(CBusyGuard& guard);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CBusyGuard& m_Guard;
    };
    [[nodiscard]] CScope Enter() { return CScope(*this); }

    bool IsBusy() const { return m_nDepth > 0; }
    // Runs fn at once (itself inside a scope) when the front end is not busy;
    // otherwise keeps it until it is not. True when fn ran at once.
    bool RunOrHold(std::function<void()> fn);
    // Work kept for later.
    int HeldCount() const { return static_cast<int>(m_Held.size()); }
    // Drops what is kept (the program is ending).
    void DropHeld() { m_Held.clear(); }

private:
    void Leave();
    void RunNextHeld();

    QPointer<QObject> m_pContext;
    int m_nDepth = 0;
    bool m_bRunPosted = false;
    std::deque<std::function<void()>> m_Held;
};
