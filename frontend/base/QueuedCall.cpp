#include "base/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>

#include <memory>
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

void RunOnPool(std::function<void()> fn)
{
    auto work = std::make_shared<std::function<void()>>();
    {
        std::lock_guard<std::mutex> lock(g_QueueLock);
        *work = std::move(fn);
    }
    QThreadPool::globalInstance()->start(
        [work]
        {
            std::function<void()> run;
            {
                std::lock_guard<std::mutex> lock(g_QueueLock);
                run = std::move(*work);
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
