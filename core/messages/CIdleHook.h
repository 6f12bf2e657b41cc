#pragma once
// Idle processing: runs its handlers whenever the thread's event loop has
// nothing left to do and is about to wait. A handler that asks for more is
// run again on the next round (with a higher count) before the loop waits;
// the count starts from 0 again once a real event has been handled.

#include <QObject>

#include <functional>
#include <map>

class CIdleHook : public QObject
{
    Q_OBJECT
public:
    // \a count: the number of idle rounds in a row before this one. Returns
    // true to be run again before the loop waits.
    using Handler = std::function<bool(int count)>;

    // Hooks the event loop of the calling thread, which must have one.
    explicit CIdleHook(QObject* parent = nullptr);

    int Add(Handler handler);
    void Remove(int handle);

    // One idle round now; true when a handler asked for more.
    bool RunIdle();

private:
    void OnAboutToBlock();
    void OnAwake();

    std::map<int, Handler> m_handlers;
    int m_nextHandle = 1;
    int m_count = 0;
    bool m_running = false;
    bool m_rearmed = false;
};
