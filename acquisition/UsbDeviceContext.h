#pragma once
// What a USB driver learns of the machine from the application's scan: how
// device nodes open, where the photic stimulator is, and which host
// controllers the devices hang from. The scan changes it on the
// user-interface thread while drivers read it on their workers.

#include "platform/HidOpener.h"
#include "platform/UsbHostControllers.h"

#include <QList>
#include <QString>

#include <mutex>

class UsbDeviceContext
{
public:
    /// \a opener outlives the context and every driver given it.
    explicit UsbDeviceContext(HidOpener& opener = DeviceNodeOpener::Instance()) : m_pOpener(&opener) {}

    HidOpener& Opener() const
    {
        std::lock_guard lock(m_mutex);
        return *m_pOpener;
    }
    void SetOpener(HidOpener& opener)
    {
        std::lock_guard lock(m_mutex);
        m_pOpener = &opener;
    }

    /// The photic stimulator's node and USB device, empty when it is absent.
    QString PhoticPath() const
    {
        std::lock_guard lock(m_mutex);
        return m_strPhoticPath;
    }
    QString PhoticInstance() const
    {
        std::lock_guard lock(m_mutex);
        return m_strPhoticInstance;
    }
    void SetPhotic(const QString& path, const QString& instance)
    {
        std::lock_guard lock(m_mutex);
        m_strPhoticPath = path;
        m_strPhoticInstance = instance;
    }

    /// The USB device of the acquisition device the scan found last.
    QString DeviceInstance() const
    {
        std::lock_guard lock(m_mutex);
        return m_strDeviceInstance;
    }
    void SetDeviceInstance(const QString& instance)
    {
        std::lock_guard lock(m_mutex);
        m_strDeviceInstance = instance;
    }

    QList<CUsbHostController> HostControllers() const
    {
        std::lock_guard lock(m_mutex);
        return m_controllers;
    }
    void SetHostControllers(const QList<CUsbHostController>& controllers)
    {
        std::lock_guard lock(m_mutex);
        m_controllers = controllers;
    }

private:
    mutable std::mutex m_mutex;
    HidOpener* m_pOpener;
    QString m_strPhoticPath;
    QString m_strPhoticInstance;
    QString m_strDeviceInstance;
    QList<CUsbHostController> m_controllers;
};
