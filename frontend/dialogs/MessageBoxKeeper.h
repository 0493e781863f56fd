#pragma once
// The boxes of a piece of work whose outcome someone is waiting for (a second
// start's command line): while it runs, a box that only tells (one OK button,
// on the UI thread) is kept instead of shown, and shown once the outcome has
// been given, so that the one waiting hears it without waiting for the user
// to close the box. A box that asks is shown at once, through the host that
// was installed before; so is every box of another thread.
//
// Its owner keeps it for longer than any thread that may show a box: a thread
// that found it installed may still be forwarded through it after the keeping
// ended.
#include "common/MessageBox.h"

#include <QString>

#include <atomic>
#include <string>
#include <vector>

class CMessageBoxKeeper : public CMessageBoxHost
{
public:
    CMessageBoxKeeper() = default;
    ~CMessageBoxKeeper() override;
    CMessageBoxKeeper(const CMessageBoxKeeper&) = delete;
    CMessageBoxKeeper& operator=(const CMessageBoxKeeper&) = delete;

    // UI thread. Installs itself in front of the host installed now; false
    // (and nothing changes) when it keeps already.
    bool BeginKeeping();
    // Puts the host of before back; what was kept stays kept for ShowKept.
    void EndKeeping();
    bool IsKeeping() const { return m_bKeeping.load(); }

    // What the kept boxes said of failures (those with the error or the
    // warning icon), first first, as one line; empty when none did.
    QString FailureText() const;
    // Shows the kept boxes, in the order they were asked for, and forgets them.
    void ShowKept();
    int KeptCount() const { return static_cast<int>(m_Kept.size()); }

    int Show(const std::string& text, unsigned flags) override;

private:
    struct KEPT
    {
        std::string strText;
        unsigned nFlags;
    };

    std::atomic<CMessageBoxHost*> m_pPrevious{nullptr};
    std::atomic<bool> m_bKeeping{false};
    std::vector<KEPT> m_Kept; // UI thread only
};
