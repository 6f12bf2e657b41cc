/*
 * Polls a button on a worker thread and posts a message to the target when reports have come in.
 * Start and Stop run on the caller's side and Run on the worker. The path and target are shared
 * without a lock, so Start changes them only after Stop has joined the thread.
 */
#include "acquisition/CDeviceWatcher.h"

#include "acquisition/DriverHost.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "platform/CUsbDevice.h"

#include <cerrno>
#include <cstring>

CDeviceWatcher::CDeviceWatcher(HidOpener& opener) : m_pOpener(&opener) {}

CDeviceWatcher::~CDeviceWatcher()
{
    Stop();
}

void CDeviceWatcher::Start(const QString& path, DriverHost* target)
{
    Stop();
    m_strPath = path;
    if (path.isEmpty())
        return;
    m_pTarget = target;
    // Set before the thread starts, or a Run that fails at once could store false first and leave
    // the flag stuck at true.
    m_bRunning.store(true, std::memory_order_release);
    m_worker.Start([this] {
        Run();
        m_bRunning.store(false, std::memory_order_release);
    });
}

void CDeviceWatcher::Stop()
{
    m_worker.Stop();
    m_bRunning.store(false, std::memory_order_release);
}

void CDeviceWatcher::Run()
{
    CUsbDevice button(*m_pOpener);
    button.SetLog([](const QString& line) { MainLog().Printf("%s\n", qPrintable(line)); });
    if (!button.Open(m_strPath, kBufferCount)) {
        // Saved first because the logging may change errno.
        const int error = errno;
        MainLog().Printf("The patient button %s cannot be opened: %s\n", qPrintable(m_strPath), std::strerror(error));
        return;
    }
    // A lost button ends the watching: the scan that follows its leaving
    // finds it again when it comes back.
    while (button.IsOpen()) {
        if (button.Poll() > 0) {
            if (m_pTarget)
                m_pTarget->Post(WM_PATIENT_BUTTON);
            button.StartRead();
        }
        if (m_pause ? !m_pause(m_worker, kPeriodMs) : !m_worker.Sleep(kPeriodMs))
            break;
    }
    button.Close();
}
