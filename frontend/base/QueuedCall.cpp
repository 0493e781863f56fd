#include "base/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <mutex>

namespace
{
std::mutex g_QueueLock;
std::deque<std::function<void()>> g_PoolWork; // RunOnPool's, under g_QueueLock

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

void RunOnPool(std::function<void()> fn)
{
    // The work waits in a queue of ours; the pool's task carries nothing and
    // takes the oldest under the lock, so no byte of the work passes through
    // Qt's hand-over unseen.
    {
        std::lock_guard<std::mutex> lock(g_QueueLock);
        g_PoolWork.push_back(std::move(fn));
    }
    QThreadPool::globalInstance()->start(
        []
        {
            std::function<void()> run;
            {
                std::lock_guard<std::mutex> lock(g_QueueLock);
                run = std::move(g_PoolWork.front());
                g_PoolWork.pop_front();
            }
            run();
        });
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
