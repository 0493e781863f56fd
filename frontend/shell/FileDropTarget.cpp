/*
 * Once a widget is registered, its drag and drop events pass through the event filter before the
 * widget sees them. Enter, move and drop events face the same test, FirstLocalFile, and are
 * consumed whether accepted or refused, so the widget's own drag handlers don't run for them.
 * Other events go on untouched.
 */
#include "shell/FileDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

CFileDropTarget::CFileDropTarget(Handler handler, QObject* parent)
    : QObject(parent), m_Handler(std::move(handler))
{
}

void CFileDropTarget::Register(QWidget* pWidget)
{
    pWidget->setAcceptDrops(true);
    pWidget->installEventFilter(this);
}

QString CFileDropTarget::FirstLocalFile(const QMimeData* pData)
{
    if (!pData || !pData->hasUrls())
        return {};
    for (const QUrl& url : pData->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return {};
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    {
        // Drag enter and move events both derive from QDropEvent, which is where mimeData and
        // setDropAction live.
        auto* drag = static_cast<QDropEvent*>(event);
        if (FirstLocalFile(drag->mimeData()).isEmpty())
        {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop:
    {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = FirstLocalFile(drop->mimeData());
        if (path.isEmpty())
        {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The path is captured by value, as the event is gone by then; with this as the context,
        // the call is dropped if the target is destroyed first.
        QTimer::singleShot(0, this,
                           [this, path]
                           {
                               if (m_Handler)
                                   m_Handler(path);
                           });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
