#include "platform/CHidDevice.h"

bool CHidDevice::Open(const QString& path, int bufferCount)
{
    Close();
    if (!OpenStream(path, bufferCount))
        return false;
    StartRead();
    return IsOpen();
}

void CHidDevice::Close()
{
    CloseStream();
    m_nAvailable = 0;
    m_nNext = 0;
}

bool CHidDevice::Write(const BYTE* payload)
{
    if (!HasDescriptor())
        return false;
    if (WriteReport(payload))
        return true;
    // The amplifier counts as disconnected.
    ClearOpenFlag();
    return false;
}

void CHidDevice::StartRead()
{
    if (!HasDescriptor())
        return;
    m_nAvailable = 0;
    m_nNext = 0;
    Pump();
}

int CHidDevice::WaitReports()
{
    if (!HasDescriptor())
        return 0;
    if (m_nAvailable > 0)
        return m_nAvailable;
    const bool reading = Pump();
    m_nAvailable = TakeBatch();
    if (m_nAvailable == 0 && reading) {
        WaitReadable(kWaitMs);
        Pump();
        m_nAvailable = TakeBatch();
    } else if (m_nAvailable == 0) {
        // A lost device has nothing more to give; the wait keeps a caller
        // that does not look at the open flag from spinning.
        WaitInterrupted(kWaitMs);
    }
    m_nNext = 0;
    return m_nAvailable;
}

const BYTE* CHidDevice::NextReport()
{
    if (m_nAvailable == 0)
        WaitReports();
    if (m_nNext < m_nAvailable)
        return Batch() + std::size_t(m_nNext++) * kReportSize;
    if (m_nAvailable > 0)
        StartRead();
    return nullptr;
}
