/*
 * Turns a label into a link that opens a URL or a local path. Mouse and key events both end in
 * Open, which converts the stored target with TargetUrl and hands it to the shared opener or to
 * QDesktopServices. Hover and focus changes go through UpdateLook, which writes the underline and
 * colour into the widget's own font and palette; changeEvent puts the colour back after a palette
 * change.
 */
#include "sharedwidgets/StaticLink.h"

#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

namespace
{
// One opener serves every link in the process; while it is empty, Open falls back to the desktop.
std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

CStaticLink::CStaticLink(const QString& text, const QString& target, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    SetTarget(target);
    UpdateLook();
}

void CStaticLink::SetTarget(const QString& target)
{
    m_strTarget = target;
    setToolTip(target);
}

QUrl CStaticLink::TargetUrl(const QString& target)
{
    // A path (absolute, or with no scheme) is a local file; anything else a URL.
    if (target.startsWith('/') || QDir::isAbsolutePath(target))
        return QUrl::fromLocalFile(target);
    const QUrl url(target);
    return url.scheme().isEmpty() ? QUrl::fromLocalFile(QDir(target).absolutePath()) : url;
}

void CStaticLink::SetOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}

bool CStaticLink::Open()
{
    const QUrl url = TargetUrl(m_strTarget);
    const bool ok = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!ok)
    {
        // open() returns at once, so Open reports false while the box is still showing;
        // WA_DeleteOnClose frees it afterwards.
        auto* pBox = new QMessageBox(QMessageBox::Warning, window()->windowTitle(),
                                     QString::fromUtf8("Не удалось открыть «%1».").arg(m_strTarget),
                                     QMessageBox::Ok, window());
        pBox->setObjectName("StaticLinkError");
        pBox->setAttribute(Qt::WA_DeleteOnClose);
        pBox->open();
    }
    return ok;
}

void CStaticLink::SetHover(bool bHover)
{
    if (bHover == m_bHover)
        return;
    m_bHover = bHover;
    UpdateLook();
}

void CStaticLink::UpdateLook()
{
    QFont f = font();
    f.setUnderline(m_bHover || hasFocus());
    setFont(f);
    QPalette p = palette();
    // setPalette can send PaletteChange back into changeEvent; WindowText equals Link by then, so
    // the colour check there stops the recursion.
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    setPalette(p);
}

void CStaticLink::enterEvent(QEnterEvent* event)
{
    SetHover(true);
    QLabel::enterEvent(event);
}

void CStaticLink::leaveEvent(QEvent* event)
{
    SetHover(false);
    QLabel::leaveEvent(event);
}

void CStaticLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bPressed = true;
    QLabel::mousePressEvent(event);
}

void CStaticLink::mouseMoveEvent(QMouseEvent* event)
{
    // While the button is held the link keeps the pointer; it is over the
    // link only inside it.
    SetHover(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before m_bPressed is cleared. A press inside and a release outside clears the
    // flag but opens nothing, so dragging off the link cancels the click.
    const bool bClick =
        m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_bPressed = false;
    SetHover(rect().contains(event->position().toPoint()));
    QLabel::mouseReleaseEvent(event);
    // A failure has been said in Open's box.
    if (bClick)
        (void)Open();
}

void CStaticLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
    {
        (void)Open(); // a failure has been said in Open's box
        // Skipping the base class leaves the event accepted, so Enter does not travel on to the
        // parent and press a dialog's default button.
        return;
    }
    QLabel::keyPressEvent(event);
}

void CStaticLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    UpdateLook();
}

void CStaticLink::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    UpdateLook();
}

void CStaticLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new look of the application brings its own link colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    {
        const QColor link = palette().color(QPalette::Link);
        if (palette().color(QPalette::WindowText) != link)
            UpdateLook();
    }
}
