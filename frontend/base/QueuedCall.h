#pragma once
// Calls queued from any thread to the thread of a Qt object. Qt hands a
// queued call over through its event queue, whose lock lies inside Qt, where
// ThreadSanitizer does not see it; these calls also pass through a lock of
// ours that it does see: the call is queued while the lock is held, and the
// receiving thread takes the lock (in an application-wide event filter)
// before it runs any queued call. Everything the caller did before queueing
// is then plainly done before the call runs. Without ThreadSanitizer it costs
// one uncontended lock per call.
#include <functional>

class QObject;

// Runs fn on the thread of context, from its event loop.
void QueueCall(QObject* context, std::function<void()> fn);
// Runs fn on a thread of Qt's global pool, handed over through the same lock:
// what the caller did before is plainly done before fn runs.
void RunOnPool(std::function<void()> fn);
// Puts the filter on the application, once (UI thread; the machine session does
// it, and each window whose own worker thread queues calls to it).
void InstallQueuedCallOrdering();
