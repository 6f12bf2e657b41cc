#pragma once
// One simulated USB HID device, at the device's end of the connections the
// host opens to it. Each open of its node gives the host one end of a
// socket pair of sequenced packets, which keeps report boundaries as a
// hidraw node does, so the real device I/O code runs against it.
//
// Driven by the test itself (Send, TakeWritten: nothing runs by itself),
// or by a thread of its own (Run) that calls OnTick at a steady pace and
// OnOutput for each report the host writes. Faults: silence, reports of
// any size and content, a device that stops reading, and unplugging.

#include "platform/WinTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class SimHidDevice
{
public:
    static constexpr int kReportSize = 64;

    SimHidDevice(WORD vendor, WORD product, QString name);
    virtual ~SimHidDevice();
    SimHidDevice(const SimHidDevice&) = delete;
    SimHidDevice& operator=(const SimHidDevice&) = delete;

    WORD Vendor() const { return m_nVendor; }
    WORD Product() const { return m_nProduct; }
    const QString& Name() const { return m_strName; }

    /// A new connection, as an open of the device node gives: the host's
    /// end, non-blocking, which the host closes. -1 (ENODEV) once
    /// unplugged.
    int Connect();
    /// Connections the host has not closed.
    int ConnectionCount();
    /// Connections made in all.
    int ConnectsMade() const;

    /// Sends \a bytes as one input report to every connection (a report
    /// has kReportSize bytes; any other size tests the host). A connection
    /// whose queue is full misses it, as a hidraw client does. The number
    /// of connections reached; 0 while silent.
    int Send(QByteArrayView bytes);
    /// Bytes sent that the host has not read yet, over every connection.
    int QueuedForHost();
    /// The output reports the host wrote (report id, then the payload),
    /// oldest first, since the last call.
    QList<QByteArray> TakeWritten();

    /// While silent nothing is sent.
    void SetSilent(bool silent);
    /// While not reading, what the host writes stays queued until the
    /// host's writes find no room and time out.
    void SetReading(bool reading);
    /// Unplugged: every connection closes and no new one opens, until the
    /// device is plugged in again.
    void Unplug();
    void PlugIn();

    /// Runs the device on its own thread: OnTick every \a tick (none when
    /// it is 0), OnOutput for each report the host writes. A device that
    /// overrides them stops the thread in its own destructor.
    void Run(std::chrono::milliseconds tick);
    /// Ends the thread; the device stays plugged.
    void StopRunning();

protected:
    /// A report the host wrote; kept for TakeWritten unless overridden.
    virtual void OnOutput(const QByteArray& report);
    /// The device's own pace, on its thread.
    virtual void OnTick() {}

private:
    // Reads what the host wrote, without waiting, and hands it to
    // OnOutput; drops the connections the host closed.
    void ReadOutputs();
    void ThreadMain(std::chrono::milliseconds tick);
    void Wake();

    const WORD m_nVendor;
    const WORD m_nProduct;
    const QString m_strName;
    mutable std::mutex m_mutex; // the members below
    std::vector<int> m_connections; // the device's ends
    QList<QByteArray> m_written;
    bool m_bSilent = false;
    bool m_bReading = true;
    bool m_bPlugged = true;
    int m_nConnects = 0;
    bool m_bStop = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};
