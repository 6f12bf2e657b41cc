#pragma once
// Watches the patient's push-button: a thread polls the button's reports
// every 50 ms and tells the main window of each pass that found any
// (WM_PATIENT_BUTTON), however many presses it held. The reports' content
// does not matter.

#include "acquisition/CDrvWorker.h"
#include "platform/HidOpener.h"

#include <QString>

#include <atomic>
#include <functional>

class DriverHost;

class CDeviceWatcher
{
public:
    static constexpr int kPeriodMs = 50;
    static constexpr int kBufferCount = 256;

    explicit CDeviceWatcher(HidOpener& opener = DeviceNodeOpener::Instance());
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    /// Where later Starts open the button; it outlives this object.
    void SetOpener(HidOpener& opener) { m_pOpener = &opener; }

    /// Stops first; with a path, watches the button there and posts to
    /// \a target, which outlives the watching. An empty path leaves the
    /// watcher stopped (the button is gone).
    void Start(const QString& path, DriverHost* target);
    /// Ends the thread and waits for it: at most one pass.
    void Stop();

    /// The thread runs: it ends by itself when the button cannot be
    /// opened or is lost.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    /// The path of the last Start.
    const QString& GetPath() const { return m_strPath; }

    /// The wait between passes: false ends the thread. Tests step the
    /// passes with their own; the default sleeps on \a worker, which Stop
    /// wakes.
    using Pause = std::function<bool(CDrvWorker& worker, int ms)>;
    void SetPause(Pause pause) { m_pause = std::move(pause); }

private:
    void Run();

    HidOpener* m_pOpener;
    QString m_strPath;
    DriverHost* m_pTarget = nullptr;
    Pause m_pause;
    std::atomic<bool> m_bRunning{false};
    CDrvWorker m_worker;
};
