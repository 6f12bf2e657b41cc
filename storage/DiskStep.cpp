#include "storage/DiskStep.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

void RunDiskStep(const std::function<void()>& step)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        step();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // Its queued call wakes the loop below once the step ran; one still
    // queued when it goes is dropped with it.
    QObject waker;
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
    });
    // Not a QEventLoop: an exit asked for meanwhile (a quit signal) ends
    // every loop, and the step must still be waited for.
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}
