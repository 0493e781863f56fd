#pragma once
// The status bar's CAP, NUM and SCRL panes: lit while the PC keyboard's lock is
// on, grey while it is off, and grey with a tooltip that says why where the
// window system cannot tell (the offscreen platform, Wayland). The state is
// read again whenever it may have changed: at every press or release of a lock
// key in any of the program's windows, and whenever the program becomes the
// active one again (the user may have changed it in another window).
#include "platform/LockKeySource.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QLabel;

class CLockKeyPanes : public QObject
{
    Q_OBJECT
public:
    // The panes in the order CAP, NUM, SCRL. A null source: the state cannot be
    // known, strWhyUnknown says why.
    CLockKeyPanes(std::array<QLabel*, 3> panes, std::unique_ptr<CLockKeySource> pSource,
                  QString strWhyUnknown, QObject* parent = nullptr);
    ~CLockKeyPanes() override;

    // The source for this platform: XKB on X11, none elsewhere, with the
    // reason in *pWhy.
    static std::unique_ptr<CLockKeySource> SourceForPlatform(QString* pWhy);

    // Reads the state and shows it.
    void Update();
    bool IsKnown() const { return m_pSource != nullptr; }
    int UpdateCount() const { return m_nUpdates; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLabel*, 3> m_Panes;
    std::unique_ptr<CLockKeySource> m_pSource;
    QString m_strWhyUnknown;
    int m_nUpdates = 0;
};
