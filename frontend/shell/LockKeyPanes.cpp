/*
 * Shows three lock states on three labels by asking a key source that may be absent.
 * SourceForPlatform supplies the source or the reason for having none, the two things the
 * constructor takes; the constructor then reads the state once. After that an application-wide
 * event filter decides when Update asks again; it just watches, and passes the events on.
 */
#include "shell/LockKeyPanes.h"

#include "base/FrontendStrings.h"
#include "platform/X11LockKeySource.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

CLockKeyPanes::CLockKeyPanes(std::array<QLabel*, 3> panes, std::unique_ptr<CLockKeySource> pSource,
                             QString strWhyUnknown, QObject* parent)
    : QObject(parent), m_Panes(panes), m_pSource(std::move(pSource)),
      m_strWhyUnknown(std::move(strWhyUnknown))
{
    // Every window of the program: a lock key pressed in a dialog counts too.
    qApp->installEventFilter(this);
    Update();
}

CLockKeyPanes::~CLockKeyPanes()
{
    qApp->removeEventFilter(this);
}

std::unique_ptr<CLockKeySource> CLockKeyPanes::SourceForPlatform(QString* pWhy)
{
    const QString platform = QGuiApplication::platformName();
    LOCK_KEYS_UNAVAILABLE why = LOCK_KEYS_UNAVAILABLE::NONE;
    std::unique_ptr<CLockKeySource> pSource;
    if (platform == "xcb")
        pSource = CX11LockKeySource::Open(nullptr, &why);
    // A caller that gave a null pWhy gets the empty source without a reason.
    if (pSource || !pWhy)
        return pSource;
    switch (why)
    {
    case LOCK_KEYS_UNAVAILABLE::NOT_BUILT:
        *pWhy = QxText(IDS_LOCK_NOT_BUILT);
        break;
    case LOCK_KEYS_UNAVAILABLE::NO_DISPLAY:
        *pWhy = QxText(IDS_LOCK_NO_DISPLAY).arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        break;
    case LOCK_KEYS_UNAVAILABLE::NO_XKB:
        *pWhy = QxText(IDS_LOCK_NO_XKB);
        break;
    // Still NONE when no source was tried, as on a platform other than xcb, so the text names the
    // platform.
    case LOCK_KEYS_UNAVAILABLE::NONE:
        *pWhy = QxText(IDS_LOCK_PLATFORM).arg(platform);
        break;
    }
    return nullptr;
}

void CLockKeyPanes::Update()
{
    m_nUpdates++;
    LOCK_KEY_STATE state;
    const bool read = m_pSource && m_pSource->Read(state);
    // A failed read or an absent source makes all three unknown; after a good read, each key can
    // still be unknown by itself.
    const bool known[3] = {read && state.bCapsKnown, read && state.bNumKnown, read && state.bScrollKnown};
    const bool on[3] = {state.bCaps, state.bNum, state.bScroll};
    static const int kOn[3] = {IDS_LOCK_CAPS_ON, IDS_LOCK_NUM_ON, IDS_LOCK_SCROLL_ON};
    static const int kOff[3] = {IDS_LOCK_CAPS_OFF, IDS_LOCK_NUM_OFF, IDS_LOCK_SCROLL_OFF};
    static const int kUnknown[3] = {IDS_LOCK_CAPS_UNKNOWN, IDS_LOCK_NUM_UNKNOWN, IDS_LOCK_SCROLL_UNKNOWN};
    for (int i = 0; i < 3; i++)
    {
        QLabel* pPane = m_Panes[i];
        if (!pPane)
            continue;
        // A key known to be off greys the pane just as an unknown one does; the tooltip tells them
        // apart.
        pPane->setEnabled(known[i] && on[i]);
        // An unknown key gets a second line with the reason: m_strWhyUnknown when there is no
        // source, IDS_LOCK_NOT_TOLD when there is one that did not tell.
        if (known[i])
            pPane->setToolTip(QxText(on[i] ? kOn[i] : kOff[i]));
        else
            pPane->setToolTip(QxText(kUnknown[i]) + "\n" +
                              (m_pSource ? QxText(IDS_LOCK_NOT_TOLD) : m_strWhyUnknown));
    }
}

bool CLockKeyPanes::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    {
        // Whichever widget has the keyboard (an event that travels up to its
        // parents is read again: a few cheap questions to the server).
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            Update();
        break;
    }
    case QEvent::ApplicationStateChange:
        // Going inactive needs no read: what changes meanwhile is picked up on return.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive)
            Update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
