#include "base/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <mutex>

namespace
{
std::mutex g_QueueLock;

class CQueuedCallOrdering : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            std::lock_guard<std::mutex> lock(g_QueueLock);
        return false;
    }
};
} // namespace

void QueueCall(QObject* context, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(g_QueueLock);
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void InstallQueuedCallOrdering()
{
    static QPointer<CQueuedCallOrdering> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || filter)
        return;
    filter = new CQueuedCallOrdering(app);
    app->installEventFilter(filter);
}
